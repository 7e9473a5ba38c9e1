#pragma once
// Folders, memory, clock and host files: the small services the program takes from the
// operating system besides volumes, drives and the registry.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_times.h"
#include "platform/raw_volume.h"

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
    bool isDirectory = false;  // a folder itself, not a link to one
    bool isRegular = false;    // a plain file itself: not a link, a pipe or a device
    std::uint64_t size = 0;
    std::uint64_t creationFileTime = 0;  // UTC FILETIME; 0 when unknown
};
// Every entry of a host folder, hidden ones included; empty when it cannot be listed.
[[nodiscard]] std::optional<std::vector<HostDirEntry>> listHostDirectory(const std::filesystem::path& dir);

// A host file opened for reading because it is a plain file itself: never through a symbolic
// link (or, on Windows, a reparse point), never a pipe or a device, whose reads could block or
// never end.
class RegularFile {
public:
    virtual ~RegularFile() = default;
    // Reads up to out.size() bytes on from where the last read ended: how many (0 at the end),
    // empty when the read fails.
    [[nodiscard]] virtual std::optional<std::size_t> read(std::span<std::byte> out) = 0;
    [[nodiscard]] virtual std::uint64_t size() const = 0;
    // Its modification time (and, on Windows, its creation time), as the file was opened.
    [[nodiscard]] virtual FileTimes times() const { return {}; }
};

// Opens `relative` (components below `root`, no "..") as a RegularFile; on POSIX systems no
// component on the way may be a symbolic link either. Null when it is anything but a plain file
// or cannot be opened.
[[nodiscard]] std::unique_ptr<RegularFile> openRegularFile(const std::filesystem::path& root,
                                                           const std::filesystem::path& relative);

// Whether `folder` (or, when it does not exist yet, the nearest folder above it that does) lies
// on a file system mounted from `source`, an image file or a device, or from the part of it
// `window` names: told by the devices the system gives the folder and the mounts of that source,
// not by the text of the mount table. A file system counts when any of its bytes lie in what the
// scan reads, however it reaches them: a partition device of the disk, a loop device over the
// image file, with or without an offset.
[[nodiscard]] bool folderIsOnSource(const std::filesystem::path& folder, const std::filesystem::path& source,
                                    const std::optional<VolumeWindow>& window = std::nullopt);

// Whether standard error is a terminal (the command line then draws a progress line).
[[nodiscard]] bool stderrIsTerminal();
// Ctrl+C clears `flag` instead of ending the process (once; a second Ctrl+C ends it).
void clearFlagOnInterrupt(std::atomic<bool>* flag);
// Whether Ctrl+C was pressed since clearFlagOnInterrupt.
[[nodiscard]] bool interruptReceived();

}  // namespace tallowin::platform
