#pragma once
// File-name masks: "*" any run, "?" one character, [abc], [a-c] and [!x] sets; the whole
// name must match, without regard to letter case. "," and ";" are ordinary characters.
#include <string>
#include <string_view>

#include "engine/volume/text_fold.h"

namespace tallowin {

inline constexpr std::string_view kAllFiles = "*.*";

[[nodiscard]] bool MatchesMask(std::string_view name, std::string_view mask);

}  // namespace tallowin
