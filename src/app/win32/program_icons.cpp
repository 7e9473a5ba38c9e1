#include "app/win32/program_icons.h"

#include <windows.h>

#include <shellapi.h>

#include <filesystem>

#include "app/win32/icon_pixels.h"
#include "platform/host_path.h"
#include "platform/win32/wide_text.h"

namespace tallowin::app::win32 {
namespace {

// ExtractIconW answers 1 for a file that is no program, library or icon file, and null for
// one without icons.
IconPixels extractedIcon(const std::wstring& file, int index)
{
    const HICON icon = ::ExtractIconW(::GetModuleHandleW(nullptr), file.c_str(), static_cast<UINT>(index));
    if (!icon || icon == reinterpret_cast<HICON>(1))
        return {};
    auto pixels = pixelsOfIcon(icon);
    ::DestroyIcon(icon);
    return pixels;
}

bool fileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(platform::pathFromUtf8(path), error);
}

}  // namespace

// The system's registry is the store on Windows: no file is named.
ProgramIcons::ProgramIcons() : registry_(std::filesystem::path {}), folders_(InitFolders()) {}

IconPixels ProgramIcons::iconFor(std::string_view extension)
{
    if (!extension.empty()) {
        const auto program = FindAssociatedExe(registry_, extension, folders_, fileExists);
        if (!program.empty())
            if (auto pixels = extractedIcon(platform::win32::toWide(program), 0); pixels.valid())
                return pixels;
    }
    return extractedIcon(L"shell32.dll", kGenericIconIndex);
}

}  // namespace tallowin::app::win32
