/*
 * Matches file names against glob masks without regard to letter case, either one mask or a list
 * of them. MatchesMask folds both texts, then runs matchesOne on the whole mask, or splits the
 * list with maskItems and accepts on the first item that matches. Two routines read a bracketed
 * set by the same rules. matchSet does so while matching folded text, and setEnd does so while
 * splitting the raw list, so a comma or semicolon inside a closed set is never taken for a
 * separator.
 */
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
        // A ']' right after '[' or '[!' is a member, not the end: "[]a]" is the set of ']' and
        // 'a'.
        if (mask[i] == U']' && !first) {
            next = i + 1;
            matched = hit != negate;
            return true;
        }
        first = false;
        // A range needs a third character that is not ']', so in "[a-]" the '-' is a plain member.
        if (i + 2 < mask.size() && mask[i + 1] == U'-' && mask[i + 2] != U']') {
            if (c >= mask[i] && c <= mask[i + 2])
                hit = true;
            i += 2;
        } else if (mask[i] == c) {
            hit = true;
        }
    }
    // With no closing ']', `next` and `matched` are left untouched and the caller compares '[' as
    // a literal.
    return false;
}

// One mask, no list: the name must match it whole.
bool matchesOne(const std::u32string& name, const std::u32string& mask)
{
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
        // This is the backtrack step: the last '*' swallows one more name character and the rest
        // of the mask is retried. For example, "ab.txt" against "*.txt" retries '.' at 'a', then
        // at 'b', then matches from the dot on.
        m = starMask + 1;
        n = ++starName;
    }
    // The name is used up, so only trailing '*'s may remain: "abc" matches "abc*" but not "abc?".
    while (m < mask.size() && mask[m] == U'*')
        ++m;
    return m == mask.size();
}

bool isSeparator(char c) { return c == ',' || c == ';'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view item)
{
    while (!item.empty() && isBlank(item.front()))
        item.remove_prefix(1);
    while (!item.empty() && isBlank(item.back()))
        item.remove_suffix(1);
    return item;
}

// Where the set opened at `open` ends (just past its "]"), by the rules the matcher reads sets
// with; npos when the "[" is an ordinary character.
std::size_t setEnd(std::string_view mask, std::size_t open)
{
    std::size_t i = open + 1;
    if (i < mask.size() && mask[i] == '!')
        ++i;
    for (bool first = true; i < mask.size(); ++i, first = false) {
        if (mask[i] == ']' && !first)
            return i + 1;
        if (i + 2 < mask.size() && mask[i + 1] == '-' && mask[i + 2] != ']')
            i += 2;
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> maskItems(std::string_view mask)
{
    std::vector<std::string_view> items;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i <= mask.size()) {
        if (i < mask.size() && mask[i] == '[') {
            // A closed set is skipped whole, so "[,;]" stays inside one item, while an unclosed
            // '[' is an ordinary character.
            if (const auto end = setEnd(mask, i); end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        if (i < mask.size() && !isSeparator(mask[i])) {
            ++i;
            continue;
        }
        // Items are views into `mask` and live only as long as the caller's text. Blank or empty
        // items, such as the middle one in "a,,b", are dropped.
        if (const auto item = trimmed(mask.substr(start, i - start)); !item.empty())
            items.push_back(item);
        start = ++i;
    }
    return items;
}

bool MatchesMask(std::string_view nameText, std::string_view maskText)
{
    const auto name = foldCase(nameText);
    // With no separator at all, the mask is matched whole and no item list is built.
    if (maskText.find_first_of(",;") == std::string_view::npos)
        return matchesOne(name, foldCase(maskText));
    for (const auto item : maskItems(maskText))
        if (matchesOne(name, foldCase(item)))
            return true;
    return false;
}

}  // namespace tallowin
