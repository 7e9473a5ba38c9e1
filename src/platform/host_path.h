#pragma once
// Host paths from the program's UTF-8 text and back. The char forms of std::filesystem follow
// the ANSI code page on Windows, which cannot hold every name a volume may carry; the char8_t
// forms are UTF-8 everywhere (and the same bytes on Linux).
#include <filesystem>
#include <string>
#include <string_view>

namespace tallowin::platform {

[[nodiscard]] inline std::filesystem::path pathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

[[nodiscard]] inline std::string utf8FromPath(const std::filesystem::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace tallowin::platform
