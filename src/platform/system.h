#pragma once
// Folders, memory, clock and host files: the small services the program takes from the
// operating system besides volumes, drives and the registry.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tallowin::platform {

// Folder of the running executable.
[[nodiscard]] std::filesystem::path executableDir();
// The user's desktop folder (never upper-cased on a case-sensitive file system).
[[nodiscard]] std::filesystem::path desktopDir();
// Where the settings file lives, and where the program may keep caches.
[[nodiscard]] std::filesystem::path configDir();
[[nodiscard]] std::filesystem::path cacheDir();
// The installed data folder (language files, pictures, help).
[[nodiscard]] std::filesystem::path installedDataDir();
// The Windows folder, the program-files folder and the user's profile folder, as the
// program knows them (on Linux: "/", "/usr/" and $HOME), each with a trailing separator.
[[nodiscard]] std::string windowsDir();
[[nodiscard]] std::string programFilesDir();
[[nodiscard]] std::string userProfileDir();

// Physical memory available to the program now, in bytes (MemAvailable on Linux).
[[nodiscard]] std::uint64_t availablePhysicalMemory();

// Dates are OLE Automation dates: days since 30 December 1899, the fraction the time of day.
[[nodiscard]] double nowOleDate();
// A FILETIME (100 ns ticks since 1601, UTC) as a local OLE date; empty when out of range.
[[nodiscard]] std::optional<double> fileTimeToLocalOleDate(std::uint64_t fileTime);
// The date part in the system's short date format.
[[nodiscard]] std::string shortDateText(double oleDate);

struct HostDirEntry {
    std::string name;
    bool isDirectory = false;
    std::uint64_t size = 0;
    std::uint64_t creationFileTime = 0;  // UTC FILETIME; 0 when unknown
};
// Every entry of a host folder, hidden ones included; empty when it cannot be listed.
[[nodiscard]] std::optional<std::vector<HostDirEntry>> listHostDirectory(const std::filesystem::path& dir);

// CopyFileW with "fail if exists": never replaces the target.
[[nodiscard]] bool copyFileNoOverwrite(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether standard error is a terminal (the command line then draws a progress line).
[[nodiscard]] bool stderrIsTerminal();
// Ctrl+C clears `flag` instead of ending the process (once; a second Ctrl+C ends it).
void clearFlagOnInterrupt(std::atomic<bool>* flag);
// Whether Ctrl+C was pressed since clearFlagOnInterrupt.
[[nodiscard]] bool interruptReceived();

}  // namespace tallowin::platform
