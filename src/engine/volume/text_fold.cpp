/*
 * Folds letter case one code point at a time. decodeUtf8 turns UTF-8 into code points, foldChar
 * maps each capital it knows to its small form, and encodeUtf8 writes the result back as UTF-8.
 * foldKey skips that round trip for pure ASCII text, lowering A to Z in a copy, and sends any
 * other text through foldCase and encodeUtf8.
 */
#include "engine/volume/text_fold.h"

#include "engine/volume/text.h"

namespace tallowin {

char32_t foldChar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Latin-1 capitals from 0xC0 to 0xDE, leaving out 0xD7.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
        // Latin Extended-A pairs upper/lower as even/odd, except a block that is odd/even.
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddUpper)
            return (c & 1) ? c + 1 : c;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    // Folds 80 up, so 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

std::u32string decodeUtf8(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = c;
        if (c >= 0xF0 && c < 0xF8) { cp = c & 0x07; extra = 3; }
        else if (c >= 0xE0 && c < 0xF0) { cp = c & 0x0F; extra = 2; }
        else if (c >= 0xC0 && c < 0xE0) { cp = c & 0x1F; extra = 1; }
        else if (c >= 0x80) { out.push_back(0xFFFD); ++i; continue; }
        // A sequence cut off by the end of the text yields a single U+FFFD and ends decoding.
        if (i + static_cast<std::size_t>(extra) >= s.size()) {
            out.push_back(0xFFFD);
            break;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) { ok = false; break; }
            cp = cp << 6 | (d & 0x3F);
        }
        // On a bad continuation byte only the lead byte is replaced, and the next byte is decoded
        // afresh.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += 1 + static_cast<std::size_t>(extra);
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text)
        appendUtf8(out, cp);
    return out;
}

std::u32string foldCase(std::string_view utf8)
{
    auto text = decodeUtf8(utf8);
    for (auto& c : text)
        c = foldChar(c);
    return text;
}

std::string foldKey(std::string_view utf8)
{
    std::string out(utf8);
    bool ascii = true;
    for (auto& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        if (u >= 'A' && u <= 'Z')
            c = static_cast<char>(u + 32);
    }
    // Lowering stops at the first non-ASCII byte; the partly lowered copy is then dropped and the
    // original text is folded in full.
    return ascii ? out : encodeUtf8(foldCase(utf8));
}

}  // namespace tallowin
