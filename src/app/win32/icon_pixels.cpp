/*
 * Turns an HICON into top-down 32-bit ARGB pixels. pixelsOfIcon takes the mask and colour bitmaps
 * from GetIconInfo and holds them in Bitmap handles closed with DeleteObject. It reads each bitmap
 * through rowsOf against the screen DC, then combines them, with the mask deciding transparency
 * unless the colour bitmap carries alpha. Any failed step returns an empty IconPixels.
 */
#include "app/win32/icon_pixels.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/win32/win_handle.h"

namespace tallowin::app::win32 {
namespace {

struct BitmapTraits {
    static HBITMAP invalid() { return nullptr; }
    static void close(HBITMAP h) { ::DeleteObject(h); }
};
using Bitmap = platform::win32::UniqueHandle<HBITMAP, BitmapTraits>;

// The alpha byte and the colour bytes of a 0xAARRGGBB pixel.
constexpr std::uint32_t kOpaque = 0xFF000000;
constexpr std::uint32_t kRgb = 0x00FFFFFF;

class ScreenDc {
public:
    // The whole-screen DC, needed only as the DC argument of GetDIBits and released by the
    // destructor.
    ScreenDc() : dc_(::GetDC(nullptr)) {}
    ~ScreenDc()
    {
        if (dc_)
            ::ReleaseDC(nullptr, dc_);
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    [[nodiscard]] HDC get() const { return dc_; }

private:
    HDC dc_;
};

// The bitmap's rows from the top, as 32-bit 0xXXRRGGBB (XX: the alpha a 32-bit bitmap keeps,
// else 0).
std::optional<std::vector<std::uint32_t>> rowsOf(HDC dc, HBITMAP bitmap, int width, int height)
{
    BITMAPINFO format {};
    format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    format.bmiHeader.biWidth = width;
    // A negative height asks GetDIBits for top-down rows, so index 0 is the top-left pixel.
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Any short read, including 0 for failure, rejects the whole bitmap.
    if (::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bits.data(), &format, DIB_RGB_COLORS) != height)
        return std::nullopt;
    return bits;
}

}  // namespace

IconPixels pixelsOfIcon(HICON icon)
{
    ICONINFO info {};
    if (!icon || !::GetIconInfo(icon, &info))
        return {};
    const Bitmap color(info.hbmColor);
    const Bitmap mask(info.hbmMask);
    BITMAP shape {};
    if (!mask || ::GetObjectW(mask.get(), sizeof shape, &shape) == 0)
        return {};
    // A monochrome icon keeps its AND mask above its XOR mask, in one bitmap twice as tall.
    const int width = shape.bmWidth;
    // For example, a 32×32 monochrome icon has a 32×64 mask: height becomes 32 and the mask is
    // read with 64 rows.
    const int height = color ? shape.bmHeight : shape.bmHeight / 2;
    if (width <= 0 || height <= 0)
        return {};

    const ScreenDc dc;
    const auto maskRows = rowsOf(dc.get(), mask.get(), width, color ? height : 2 * height);
    if (!maskRows)
        return {};
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    IconPixels pixels {width, height, std::vector<std::uint32_t>(count)};
    // A set AND bit lets the background through.
    const auto shows = [&](std::size_t i) { return ((*maskRows)[i] & kRgb) == 0; };

    if (!color) {
        for (std::size_t i = 0; i < count; ++i)
            pixels.argb[i] = shows(i) ? kOpaque | ((*maskRows)[count + i] & kRgb) : 0;
        return pixels;
    }
    const auto colorRows = rowsOf(dc.get(), color.get(), width, height);
    if (!colorRows)
        return {};
    // A single non-zero alpha byte anywhere counts as alpha. Then every pixel is copied as is and
    // the mask is ignored entirely; with all alpha zero, each pixel gets 0xFF or 0 from the mask.
    const bool hasAlpha =
        std::any_of(colorRows->begin(), colorRows->end(), [](std::uint32_t p) { return (p & kOpaque) != 0; });
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = (*colorRows)[i];
        pixels.argb[i] = hasAlpha ? p : (shows(i) ? kOpaque | (p & kRgb) : 0);
    }
    return pixels;
}

}  // namespace tallowin::app::win32
