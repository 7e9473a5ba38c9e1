#pragma once
// Letter case without regard to the locale: the folding that keys, folder paths and masks are
// compared in. ASCII and the common European letters (Latin-1, Latin Extended-A, Greek and
// Cyrillic capitals) fold to their small forms; every other character stays as it is.
#include <string>
#include <string_view>

namespace tallowin {

[[nodiscard]] std::u32string foldCase(std::string_view utf8);
// The same folding, kept as UTF-8: the form keys are compared in.
[[nodiscard]] std::string foldKey(std::string_view utf8);
[[nodiscard]] std::u32string decodeUtf8(std::string_view utf8);
[[nodiscard]] std::string encodeUtf8(std::u32string_view text);
[[nodiscard]] char32_t foldChar(char32_t c);

}  // namespace tallowin
