/*
 * Linux answers to platform questions: folder locations from HOME and the XDG variables, free
 * memory, the local time, and listing or opening host files. Times move between Unix seconds,
 * 100-ns ticks from 1601 and OLE dates through local time. Files under a root are opened one name
 * at a time without following links, and a SIGINT handler clears a caller's flag.
 */
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ole_date.h"
#include "platform/system.h"

#ifndef TALLOWIN_DATA_DIR
#define TALLOWIN_DATA_DIR "/usr/local/share/tallowin"
#endif

namespace tallowin::platform {
namespace {

std::filesystem::path homeDir()
{
    // An unset or empty HOME falls back to the root folder.
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) : std::filesystem::path("/");
}

std::filesystem::path xdgDir(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    // Only an absolute value counts; an unset, empty or relative one gives the folder under home,
    // e.g. ~/.config.
    if (value && *value == '/')
        return value;
    return homeDir() / fallback;
}

// XDG_DESKTOP_DIR="$HOME/Desktop" in user-dirs.dirs, as xdg-user-dir reads it.
std::optional<std::filesystem::path> desktopFromUserDirs()
{
    std::ifstream in(xdgDir("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (std::getline(in, line)) {
        // Lines without the key are skipped, and so is a matching line whose value is neither
        // $HOME-based nor absolute; the first usable one wins.
        if (line.rfind(key, 0) != 0)
            continue;
        auto value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // "$HOME/Desktop" loses its quotes, then its five-character $HOME prefix becomes the home
        // folder: /home/u/Desktop.
        if (value.rfind("$HOME", 0) == 0)
            return homeDir().string() + value.substr(5);
        if (!value.empty() && value[0] == '/')
            return std::filesystem::path(value);
    }
    return std::nullopt;
}

std::string withSlash(std::string s)
{
    if (s.empty() || s.back() != '/')
        s.push_back('/');
    return s;
}

}  // namespace

std::filesystem::path executableDir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path desktopDir()
{
    if (auto fromFile = desktopFromUserDirs())
        return *fromFile;
    return homeDir() / "Desktop";
}

std::filesystem::path configDir() { return xdgDir("XDG_CONFIG_HOME", ".config") / "tallowin"; }
std::filesystem::path cacheDir() { return xdgDir("XDG_CACHE_HOME", ".cache") / "tallowin"; }
std::filesystem::path installedDataDir() { return TALLOWIN_DATA_DIR; }
std::string windowsDir() { return "/"; }
std::string programFilesDir() { return "/usr/"; }
std::string userProfileDir() { return withSlash(homeDir().string()); }

std::uint64_t availablePhysicalMemory()
{
    // Read as name, number, unit triples; MemAvailable is in kB, so 2048000 gives 2097152000
    // bytes. No such line gives 0.
    std::ifstream in("/proc/meminfo");
    std::string name, unit;
    std::uint64_t value = 0;
    while (in >> name >> value >> unit)
        if (name == "MemAvailable:")
            return value * 1024;
    return 0;
}

double nowOleDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return civilToOleDate({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec});
}

std::optional<double> fileTimeToLocalOleDate(std::uint64_t fileTime)
{
    // FileTimeToLocalFileTime refuses values with the top bit set.
    if (fileTime >= (std::uint64_t {1} << 63))
        return std::nullopt;
    constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000;
    // Subtracting the 1970 offset and dividing by 10000000 drops the fraction of a second: the
    // offset plus 15000000 gives 1 second.
    const std::int64_t seconds = (static_cast<std::int64_t>(fileTime) - kUnixEpochInFileTime) / 10000000;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local {};
    if (!localtime_r(&t, &local))
        return std::nullopt;
    // FileTimeToSystemTime covers years 1601 to 30827.
    const int year = local.tm_year + 1900;
    if (year < 1601 || year > 30827)
        return std::nullopt;
    return civilToOleDate({year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
}

std::string shortDateText(double oleDate)
{
    const auto c = oleDateToCivil(oleDate);
    std::tm tm {};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    char text[64] = {};
    // Only the date fields are set; %x is the locale's date format, and text too long for the
    // buffer gives n of 0, an empty string.
    const auto n = std::strftime(text, sizeof text, "%x", &tm);
    return std::string(text, n);
}

std::optional<std::vector<HostDirEntry>> listHostDirectory(const std::filesystem::path& dir)
{
    std::error_code ec;
    // An unreadable folder gives no list; an error partway stops and returns the entries gathered
    // so far.
    std::filesystem::directory_iterator it(dir, ec);
    if (ec)
        return std::nullopt;
    std::vector<HostDirEntry> entries;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        HostDirEntry e;
        e.name = it->path().filename().string();
        struct statx sx {};
        // A link is described as itself, neither folder nor regular file; an entry whose statx
        // fails is left out.
        if (::statx(AT_FDCWD, it->path().c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
            continue;
        e.isDirectory = S_ISDIR(sx.stx_mode);
        e.isRegular = S_ISREG(sx.stx_mode);
        e.size = sx.stx_size;
        // The birth time when the file system reports one, otherwise the modification time.
        const auto& when = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
        constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000;
        // One second after 1970 gives 116444736010000000 ticks; a result at or before 1601 is
        // stored as 0.
        const std::int64_t ticks = kUnixEpochInFileTime + when.tv_sec * 10000000 + when.tv_nsec / 100;
        e.creationFileTime = ticks > 0 ? static_cast<std::uint64_t>(ticks) : 0;
        entries.push_back(std::move(e));
    }
    return entries;
}

namespace {

// Owns one descriptor, closed on destruction, hence no copies; size and times are those seen at
// opening.
class PosixRegularFile final : public RegularFile {
public:
    PosixRegularFile(int fd, std::uint64_t size, FileTimes times) : fd_(fd), size_(size), times_(times) {}
    ~PosixRegularFile() override { ::close(fd_); }
    PosixRegularFile(const PosixRegularFile&) = delete;
    PosixRegularFile& operator=(const PosixRegularFile&) = delete;

    std::optional<std::size_t> read(std::span<std::byte> out) override
    {
        for (;;) {
            // 0 means the end of the file, and fewer bytes than asked may come back; only an
            // interrupted call is retried.
            const auto got = ::read(fd_, out.data(), out.size());
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                return std::nullopt;
        }
    }
    std::uint64_t size() const override { return size_; }
    FileTimes times() const override { return times_; }

private:
    int fd_;
    std::uint64_t size_;
    FileTimes times_;
};

}  // namespace

std::unique_ptr<RegularFile> openRegularFile(const std::filesystem::path& root, const std::filesystem::path& relative)
{
    // dir always holds the one open descriptor; each step opens the next name relative to it, then
    // closes it.
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return nullptr;
    std::vector<std::filesystem::path> parts(relative.begin(), relative.end());
    if (parts.empty()) {
        ::close(dir);
        return nullptr;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& part = parts[i];
        // Each name must be a single plain component, so the walk cannot climb above root;
        // O_NOFOLLOW refuses a link at any step.
        if (part.empty() || part == "." || part == ".." || part.has_root_path()) {
            ::close(dir);
            return nullptr;
        }
        const bool last = i + 1 == parts.size();
        // O_NONBLOCK: a pipe in the folder must not hold the open; it is refused right after.
        const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
        const int next = ::openat(dir, part.c_str(), flags);
        ::close(dir);
        if (next < 0)
            return nullptr;
        dir = next;
    }
    struct stat st {};
    if (::fstat(dir, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(dir);
        return nullptr;
    }
    const int fileFlags = ::fcntl(dir, F_GETFL);
    if (fileFlags >= 0)
        (void)::fcntl(dir, F_SETFL, fileFlags & ~O_NONBLOCK);
    FileTimes times;
    // Only the modification time is kept, as 100-ns ticks: seconds times kTicksPerSecond plus
    // nanoseconds divided by 100.
    times.modified = kUnixEpochTicks + static_cast<std::int64_t>(st.st_mtim.tv_sec) * kTicksPerSecond
                     + st.st_mtim.tv_nsec / 100;
    return std::make_unique<PosixRegularFile>(dir, static_cast<std::uint64_t>(st.st_size), times);
}

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

namespace {
// The one flag a signal handler may touch; set before the handler is installed.
std::atomic<std::atomic<bool>*> interruptFlag {nullptr};
std::atomic<bool> interruptSeen {false};

extern "C" void onInterrupt(int)
{
    // interruptSeen stays set for the rest of the run; the caller's flag is set to false.
    interruptSeen.store(true);
    if (auto* flag = interruptFlag.load())
        flag->store(false);
    // After the first SIGINT the default action returns, so a second one ends the program.
    std::signal(SIGINT, SIG_DFL);
}
}  // namespace

bool interruptReceived() { return interruptSeen.load(); }

void clearFlagOnInterrupt(std::atomic<bool>* flag)
{
    interruptFlag.store(flag);
    std::signal(SIGINT, onInterrupt);
}

}  // namespace tallowin::platform
