#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file_times.h"

namespace tallowin::platform {
namespace {

struct SplitTicks {
    std::int64_t unixSeconds = 0;
    long nanoseconds = 0;
};

// Ticks as seconds since 1970 and the nanoseconds within that second, rounded down (a time
// before 1970 too).
SplitTicks split(std::int64_t ticks)
{
    const std::int64_t sinceUnix = ticks - kUnixEpochTicks;
    std::int64_t seconds = sinceUnix / kTicksPerSecond;
    std::int64_t rest = sinceUnix % kTicksPerSecond;
    if (rest < 0) {
        rest += kTicksPerSecond;
        --seconds;
    }
    return {seconds, static_cast<long>(rest * 100)};
}

}  // namespace

std::optional<std::int64_t> localTicksToUtc(std::int64_t localTicks)
{
    const auto wall = split(localTicks);
    const auto wallSeconds = static_cast<std::time_t>(wall.unixSeconds);
    std::tm civil {};
    if (!::gmtime_r(&wallSeconds, &civil))
        return std::nullopt;
    // The zone's own rules decide whether daylight saving applied on that date.
    civil.tm_isdst = -1;
    errno = 0;
    const std::time_t utc = ::mktime(&civil);
    if (utc == static_cast<std::time_t>(-1) && errno != 0)
        return std::nullopt;
    return kUnixEpochTicks + static_cast<std::int64_t>(utc) * kTicksPerSecond + wall.nanoseconds / 100;
}

bool setFileTimes(const std::filesystem::path& path, const FileTimes& times, std::string& error)
{
    // A POSIX system keeps no creation time a program may set: only the modification time goes.
    if (!times.modified)
        return true;
    const auto when = split(*times.modified);
    struct timespec stamps[2] {};
    stamps[0].tv_nsec = UTIME_OMIT;  // the access time stays as it is
    stamps[1].tv_sec = static_cast<std::time_t>(when.unixSeconds);
    stamps[1].tv_nsec = when.nanoseconds;
    if (::utimensat(AT_FDCWD, path.c_str(), stamps, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    error = std::strerror(errno);
    return false;
}

FolderMade makeFolder(const std::filesystem::path& path, int& error)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return FolderMade::Made;
    error = errno;
    if (error != EEXIST)
        return FolderMade::Failed;
    // lstat looks at the name itself: a link to a folder is not a folder here.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        error = errno;
        return FolderMade::Failed;
    }
    return S_ISDIR(st.st_mode) ? FolderMade::Existed : FolderMade::Taken;
}

}  // namespace tallowin::platform
