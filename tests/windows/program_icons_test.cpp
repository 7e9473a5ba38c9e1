// The file list's icons on Windows: system icons turned into plain pixels (alpha from the
// colour bitmap, else from the mask; monochrome icons), and the icon of the program that
// opens an extension, with shell32.dll's generic one for everything else. The associations
// are made in the registry, so those tests run where TALLOWIN_TEST_REAL_REGISTRY=1 says it is
// a throw-away one (the wine prefix of tools/test-windows.sh).
#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/win32/icon_pixels.h"
#include "app/win32/program_icons.h"

namespace tallowin::app::win32 {
namespace {

struct IconParts {
    const char* name;
    int width;
    int height;
    std::vector<std::uint32_t> color;  // 0xAARRGGBB rows from the top; empty: a monochrome icon
    std::vector<std::uint8_t> mask;    // 1 bit a pixel, rows padded to 16 bits (AND, then XOR when monochrome)
    std::vector<std::uint32_t> expected;
};

HICON makeIcon(const IconParts& parts)
{
    // A monochrome icon keeps its AND mask and its XOR image in one bitmap, AND rows above XOR
    // rows, so its mask is twice the icon's height.
    const int maskHeight = parts.color.empty() ? 2 * parts.height : parts.height;
    // The mask is one plane at one bit a pixel, and CreateBitmap reads its rows padded to 16 bits,
    // so a 2-pixel row takes two bytes and only the top bits count.
    const HBITMAP mask = ::CreateBitmap(parts.width, maskHeight, 1, 1, parts.mask.data());
    // When there is no colour bitmap, `hbmColor` stays null, which is what tells
    // CreateIconIndirect to build a monochrome icon from the double-height mask.
    const HBITMAP color =
        parts.color.empty() ? nullptr : ::CreateBitmap(parts.width, parts.height, 1, 32, parts.color.data());
    ICONINFO info {};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = color;
    const HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(mask);
    if (color)
        ::DeleteObject(color);
    return icon;
}

TEST(IconPixels, AlphaComesFromTheColourBitmapOrElseFromTheMask)
{
    // For mask bytes {0x40, 0, 0x80, 0}, row 0's byte 0x40 sets pixel (1,0) and row 1's byte 0x80
    // sets pixel (0,1). In the second case those two pixels come out transparent and the others
    // opaque. In the monochrome case pixel 0 has AND 0 and XOR 1, which makes it opaque white, and
    // pixel 1 has AND 1 and XOR 0, which makes it transparent.
    const IconParts cases[] = {
        {"colour with alpha: the mask is not consulted", 2, 2,
         {0x80FF0000, 0xFF00FF00, 0x00000000, 0xFF0000FF},
         {0x40, 0, 0x00, 0},
         {0x80FF0000, 0xFF00FF00, 0x00000000, 0xFF0000FF}},
        {"colour without alpha: set mask bits are transparent", 2, 2,
         {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456},
         {0x40, 0, 0x80, 0},
         {0xFFFF0000, 0x00000000, 0x00000000, 0xFF123456}},
        {"monochrome: AND above XOR", 2, 1,
         {},
         {0x40, 0, 0x80, 0},
         {0xFFFFFFFF, 0x00000000}},
    };
    for (const auto& c : cases) {
        const HICON icon = makeIcon(c);
        ASSERT_NE(icon, nullptr) << c.name;
        const auto pixels = pixelsOfIcon(icon);
        ::DestroyIcon(icon);
        ASSERT_TRUE(pixels.valid()) << c.name;
        EXPECT_EQ(pixels.width, c.width) << c.name;
        EXPECT_EQ(pixels.height, c.height) << c.name;
        EXPECT_EQ(pixels.argb, c.expected) << c.name;
    }
}

TEST(IconPixels, NoIconGivesNoPicture) { EXPECT_FALSE(pixelsOfIcon(nullptr).valid()); }

bool hasOpaquePixel(const IconPixels& pixels)
{
    // A pixel counts as opaque only when its top byte, the alpha, is exactly 0xFF.
    return std::any_of(pixels.argb.begin(), pixels.argb.end(), [](std::uint32_t p) { return (p >> 24) == 0xFF; });
}

std::wstring systemFile(const wchar_t* name)
{
    std::array<wchar_t, MAX_PATH> folder {};
    const UINT length = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    // The length the call returns excludes the terminating null, so no separator is doubled or
    // lost.
    return std::wstring(folder.data(), length) + L"\\" + name;
}

std::wstring windowsFile(const wchar_t* name)
{
    std::array<wchar_t, MAX_PATH> folder {};
    const UINT length = ::GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    return std::wstring(folder.data(), length) + L"\\" + name;
}

std::wstring thisProgram()
{
    std::array<wchar_t, MAX_PATH> path {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return std::wstring(path.data(), length);
}

IconPixels firstIconOf(const std::wstring& file)
{
    // ExtractIconW gives null when the file has no icons and the value 1 when the file is not an
    // executable, DLL or icon file; both cases mean no picture.
    const HICON icon = ::ExtractIconW(::GetModuleHandleW(nullptr), file.c_str(), 0);
    if (!icon || icon == reinterpret_cast<HICON>(1))
        return {};
    auto pixels = pixelsOfIcon(icon);
    ::DestroyIcon(icon);
    return pixels;
}

// File types written straight under HKEY_CLASSES_ROOT (wine keeps no per-user ones there); they
// live only in the throw-away registry of tools/test-windows.sh.
class Associations : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* flag = std::getenv("TALLOWIN_TEST_REAL_REGISTRY");
        // Anything other than exactly "1", including an unset variable, skips the test so that a
        // real registry is never touched.
        if (!flag || std::string(flag) != "1")
            GTEST_SKIP() << "set TALLOWIN_TEST_REAL_REGISTRY=1 in a throw-away registry to run";
    }
    void TearDown() override
    {
        // Each recorded top-level key is removed with everything under it. These are the extension
        // key and its Tallowin.Test type key.
        for (const auto& key : made_)
            ::RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    }
    // `extension` opens (verb "open" or "edit") with the program of `command`.
    void associate(const std::wstring& extension, const wchar_t* verb, const std::wstring& command)
    {
        // The type name is built from the extension, so each extension gets its own ProgID and the
        // cases do not share keys.
        const std::wstring type = L"Tallowin.Test" + extension;
        setDefault(extension, type);
        setDefault(type + L"\\shell\\" + verb + L"\\command", command);
    }

private:
    void setDefault(const std::wstring& key, const std::wstring& value)
    {
        // Only the part before the first backslash is recorded, since deleting that tree also
        // removes the shell, verb and command subkeys.
        made_.push_back(key.substr(0, key.find(L'\\')));
        // The byte count includes the terminating null character, as a REG_SZ value expects.
        const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        // A failed ASSERT here returns only from this helper. The calling test keeps running, but
        // it is marked as failed.
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value.c_str(), bytes), ERROR_SUCCESS);
    }
    std::vector<std::wstring> made_;
};

TEST_F(Associations, AnExtensionShowsTheFirstIconOfItsProgramElseTheGenericOne)
{
    const auto notepad = systemFile(L"notepad.exe");
    const auto notepadIcon = firstIconOf(notepad);
    ASSERT_TRUE(notepadIcon.valid());
    const struct {
        const wchar_t* extension;
        const wchar_t* verb;
        std::wstring command;
        bool programsIcon;
    } cases[] = {
        {L".tallowin-open", L"open", L"\"" + notepad + L"\" \"%1\"", true},
        {L".tallowin-edit", L"edit", notepad + L" %1", true},
        {L".tallowin-gone", L"open", L"\"C:\\Tallowin\\Gone\\gone.exe\" \"%1\"", false},
        {L".tallowin-noicons", L"open", L"\"" + thisProgram() + L"\" \"%1\"", false},
        {L".tallowin-noprogram", L"open", windowsFile(L"win.ini"), false},
    };
    for (const auto& c : cases)
        associate(c.extension, c.verb, c.command);

    ProgramIcons icons;
    // The empty extension serves as the reference for the generic icon that every unclaimed
    // extension must match.
    const auto generic = icons.iconFor("");
    ASSERT_TRUE(generic.valid());
    EXPECT_TRUE(hasOpaquePixel(generic));
    // If notepad's icon and the generic icon were the same, each EXPECT below would pass either
    // way.
    ASSERT_NE(generic.argb, notepadIcon.argb) << "the cases below could not tell the two apart";
    for (const auto& c : cases) {
        std::string extension;
        // The extensions here are plain ASCII, so narrowing each character keeps the text
        // unchanged.
        for (const wchar_t ch : std::wstring(c.extension))
            extension += static_cast<char>(ch);
        const auto icon = icons.iconFor(extension);
        EXPECT_EQ(icon.argb, c.programsIcon ? notepadIcon.argb : generic.argb) << extension;
    }
}

TEST(ProgramIcons, AnExtensionNoProgramClaimsShowsTheGenericIcon)
{
    ProgramIcons icons;
    const auto generic = icons.iconFor("");
    ASSERT_TRUE(generic.valid());
    EXPECT_GE(generic.width, 16);
    EXPECT_TRUE(hasOpaquePixel(generic));
    // These cover an extension with no association, a lone dot, and a name containing a backslash
    // path. Each must fall back to the generic icon.
    for (const char* extension : {".tallowin-unknown", ".", ".dll\\..\\x"})
        EXPECT_EQ(icons.iconFor(extension).argb, generic.argb) << extension;
}

}  // namespace
}  // namespace tallowin::app::win32
