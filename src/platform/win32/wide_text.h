#pragma once
// The program speaks UTF-8; the system's calls speak UTF-16. These convert at the border.
#include <string>
#include <string_view>

namespace tallowin::platform::win32 {

[[nodiscard]] std::wstring toWide(std::string_view utf8);
[[nodiscard]] std::string toUtf8(std::wstring_view wide);

// "abc\" stays, "abc" gains the backslash.
[[nodiscard]] std::wstring withBackslash(std::wstring path);

}  // namespace tallowin::platform::win32
