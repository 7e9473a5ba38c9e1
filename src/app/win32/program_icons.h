#pragma once
// The file list's icons on Windows: the first icon of the program registered to open the
// extension (FindAssociatedExe, then ExtractIconW), else icon 2 of shell32.dll, the generic
// document. The window caches them per extension.
#include "app/file_icon_source.h"
#include "platform/registry.h"
#include "settings/settings.h"

namespace tallowin::app::win32 {

inline constexpr int kGenericIconIndex = 2;

class ProgramIcons final : public FileIconSource {
public:
    ProgramIcons();
    [[nodiscard]] IconPixels iconFor(std::string_view extension) override;

private:
    platform::Registry registry_;
    Folders folders_;
};

}  // namespace tallowin::app::win32
