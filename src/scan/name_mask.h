#pragma once
// File-name masks: "*" any run, "?" one character, [abc], [a-c] and [!x] sets; the whole
// name must match, without regard to letter case. "," and ";" are ordinary characters.
#include <string>
#include <string_view>

namespace tallowin {

inline constexpr std::string_view kAllFiles = "*.*";

[[nodiscard]] bool MatchesMask(std::string_view name, std::string_view mask);

// Case folding used by the store's keys and the mask: ASCII and the common European letters.
[[nodiscard]] std::u32string foldCase(std::string_view utf8);
// The same folding, kept as UTF-8: the form keys are compared in.
[[nodiscard]] std::string foldKey(std::string_view utf8);
[[nodiscard]] std::u32string decodeUtf8(std::string_view utf8);
[[nodiscard]] std::string encodeUtf8(std::u32string_view text);
[[nodiscard]] char32_t foldChar(char32_t c);

}  // namespace tallowin
