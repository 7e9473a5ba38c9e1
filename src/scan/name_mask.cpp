#include "scan/name_mask.h"

#include <vector>

#include "engine/volume/text_fold.h"

namespace tallowin {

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
