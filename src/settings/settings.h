#pragma once
// Folders derived at start, the settings read at start, and the helpers that turn a file
// extension into the program registered to open it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace tallowin {

struct Folders {
    std::filesystem::path ProgramDir;   // folder of the executable
    std::string WinDir;                 // with a trailing separator
    std::string ProgramFilesDir;        // with a trailing separator
    std::string UserProfileDir;         // with a trailing separator
    std::filesystem::path SaveDir;      // the default save folder until the settings say otherwise
};

struct Settings {
    std::int32_t LangIndex = 1;
    std::filesystem::path SaveDir;
    std::int32_t RecoveredCount = 0;
    bool KeepFolders = false;  // recovered files go into their original folders below SaveDir
};

// Fills the folders from the system: the executable's folder, and the desktop folder plus
// "Restored Files" as the default save folder.
[[nodiscard]] Folders InitFolders();

// Reads "Language", "SaveDir", "nRecovered" and "KeepFolders", writing the defaults of a first
// start (also "LastRun" and "ShowNote") for whatever is missing but "KeepFolders", which stays
// off until the user turns it on.
[[nodiscard]] Settings ReadSettingsAtStart(platform::Registry& reg, const Folders& folders);

// Text with %WINDIR%\, %SYSTEMROOT%\, %PROGRAMFILES%\, %PROGRAMFILES(X86)%\ and
// %USERPROFILE%\ replaced by the folders; everything else in capitals.
[[nodiscard]] std::string ExpandPathVars(std::string_view text, const Folders& folders);
// The executable named by a shell command line, or "".
[[nodiscard]] std::string CommandToExePath(std::string_view command, const Folders& folders);
// The program registered to open files of extension `ext` (".jpg"), or "" when none exists.
[[nodiscard]] std::string FindAssociatedExe(platform::Registry& reg, std::string_view ext, const Folders& folders,
                                            const std::function<bool(const std::string&)>& fileExists);

}  // namespace tallowin
