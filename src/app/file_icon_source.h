#pragma once
// Where the file list's icons come from on a system that keeps its own per extension (the
// icon of the program that opens such files). The picture travels as plain pixels, so the
// system's side needs no Qt and the window's side no system handles.
#include <cstdint>
#include <string_view>
#include <vector>

namespace tallowin::app {

// Rows from the top, each pixel 0xAARRGGBB with straight (not premultiplied) alpha.
struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;

    // Whether the picture has a size and exactly one value per pixel.
    [[nodiscard]] bool valid() const
    {
        return width > 0 && height > 0 &&
               argb.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
};

class FileIconSource {
public:
    FileIconSource() = default;
    virtual ~FileIconSource() = default;
    FileIconSource(const FileIconSource&) = delete;
    FileIconSource& operator=(const FileIconSource&) = delete;

    // The icon for files of `extension` (".txt", with its dot; empty for a name without
    // one). A picture that is not valid() means the system had none, not even a generic one.
    [[nodiscard]] virtual IconPixels iconFor(std::string_view extension) = 0;
};

}  // namespace tallowin::app
