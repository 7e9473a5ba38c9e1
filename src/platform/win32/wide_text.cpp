/*
 * Converts text between the program's UTF-8 strings and the UTF-16 wide strings the system's calls
 * take. Each direction makes two calls: the first measures the output and the second fills it.
 * Empty input, or input the system cannot convert, gives an empty string.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace tallowin::platform::win32 {

std::wstring toWide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int length = static_cast<int>(utf8.size());
    // A null buffer with size zero makes the call return only the count needed. The explicit
    // length means no terminator is counted or written.
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (needed <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), needed);
    return out;
}

std::string toUtf8(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int length = static_cast<int>(wide.size());
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), needed, nullptr, nullptr);
    return out;
}

std::wstring withBackslash(std::wstring path)
{
    // An empty path becomes a lone backslash.
    if (path.empty() || path.back() != L'\\')
        path.push_back(L'\\');
    return path;
}

}  // namespace tallowin::platform::win32
