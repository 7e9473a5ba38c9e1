#include "scan/name_mask.h"

#include "engine/volume/text.h"

#include <vector>

namespace tallowin {

char32_t foldChar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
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
    return ascii ? out : encodeUtf8(foldCase(utf8));
}

namespace {

// Matches one bracketed set starting after '['; sets `next` past the closing ']'.
// Returns false for `matched` when the set has no closing bracket (then '[' is literal).
bool matchSet(const std::u32string& mask, std::size_t open, char32_t c, std::size_t& next, bool& matched)
{
    std::size_t i = open + 1;
    bool negate = false;
    if (i < mask.size() && mask[i] == U'!') {
        negate = true;
        ++i;
    }
    bool hit = false;
    bool first = true;
    for (; i < mask.size(); ++i) {
        if (mask[i] == U']' && !first) {
            next = i + 1;
            matched = hit != negate;
            return true;
        }
        first = false;
        if (i + 2 < mask.size() && mask[i + 1] == U'-' && mask[i + 2] != U']') {
            if (c >= mask[i] && c <= mask[i + 2])
                hit = true;
            i += 2;
        } else if (mask[i] == c) {
            hit = true;
        }
    }
    return false;
}

}  // namespace

bool MatchesMask(std::string_view nameText, std::string_view maskText)
{
    const auto name = foldCase(nameText);
    const auto mask = foldCase(maskText);
    // Iterative matcher with one backtrack point for the last '*'.
    std::size_t n = 0, m = 0;
    std::size_t starMask = std::u32string::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size()) {
            const char32_t p = mask[m];
            if (p == U'*') {
                starMask = m++;
                starName = n;
                continue;
            }
            if (p == U'?') {
                ++m;
                ++n;
                continue;
            }
            if (p == U'[') {
                std::size_t next = 0;
                bool matched = false;
                if (matchSet(mask, m, name[n], next, matched)) {
                    if (matched) {
                        m = next;
                        ++n;
                        continue;
                    }
                } else if (name[n] == p) {
                    ++m;
                    ++n;
                    continue;
                }
            } else if (p == name[n]) {
                ++m;
                ++n;
                continue;
            }
        }
        if (starMask == std::u32string::npos)
            return false;
        m = starMask + 1;
        n = ++starName;
    }
    while (m < mask.size() && mask[m] == U'*')
        ++m;
    return m == mask.size();
}

}  // namespace tallowin
