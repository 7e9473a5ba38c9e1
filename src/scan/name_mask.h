#pragma once
// File-name masks: "*" any run, "?" one character, [abc], [a-c] and [!x] sets; the whole
// name must match, without regard to letter case. A mask may be a list of masks separated by
// commas or semicolons ("*.doc, *.txt;*.jpg"), as the advanced scan's hint shows: blanks around
// an item are ignored, and a name matches the list when it matches any item. A comma or a
// semicolon inside a set ("[,;]") belongs to the set, so a name holding one can still be named.
#include <string>
#include <string_view>
#include <vector>

#include "engine/volume/text_fold.h"

namespace tallowin {

inline constexpr std::string_view kAllFiles = "*.*";

[[nodiscard]] bool MatchesMask(std::string_view name, std::string_view mask);

// The items of a mask list, blanks around them taken off and empty items left out.
[[nodiscard]] std::vector<std::string_view> maskItems(std::string_view mask);

}  // namespace tallowin
