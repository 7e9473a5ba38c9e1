#pragma once
// The times a restored file is given, and the folders a recovery that keeps folders makes.
// Times are in FILETIME's units everywhere: 100 ns ticks since 1601-01-01.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tallowin::platform {

inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
// 1970-01-01 00:00:00 in ticks since 1601-01-01.
inline constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;

// The times to give a file, UTC ticks; an absent one is left as the system set it.
struct FileTimes {
    std::optional<std::int64_t> modified;
    std::optional<std::int64_t> created;  // only where the system keeps a settable creation time (Windows)
    bool operator==(const FileTimes&) const = default;
};

// Ticks of a wall-clock time with no zone (what FAT stores: the clock of the machine that
// wrote the file) as UTC ticks, read in this machine's local time zone with the rules that
// zone had on that date (daylight saving included): the TZ variable on POSIX systems, the
// system's zone on Windows. Empty when the zone cannot place it.
[[nodiscard]] std::optional<std::int64_t> localTicksToUtc(std::int64_t localTicks);

// Gives the file at `path` these times, never through a symbolic link or reparse point. False
// with `error` set (the system's words) when the system refuses. A time the host cannot keep
// is left alone.
[[nodiscard]] bool setFileTimes(const std::filesystem::path& path, const FileTimes& times, std::string& error);

// What `makeFolder` met at a path.
enum class FolderMade {
    Made,       // a new folder
    Existed,    // a folder that was there already (a real one: not a link, not a reparse point)
    Taken,      // something else holds the name: a file, a symbolic link, a junction
    Failed,     // the system refused (error says why)
};
// Makes one folder (its parent must exist), never following a link that holds its name.
[[nodiscard]] FolderMade makeFolder(const std::filesystem::path& path, int& error);

}  // namespace tallowin::platform
