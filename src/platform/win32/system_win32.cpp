// Folders, memory, clock and host files from the Windows calls.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <io.h>
#include <cstdio>

#include "platform/ole_date.h"
#include "platform/system.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win_handle.h"

namespace tallowin::platform {
namespace {

using win32::toUtf8;
using win32::withBackslash;

// Per-user key whose Desktop value holds the desktop folder path; read by shellFoldersDesktop.
constexpr wchar_t kShellFoldersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr wchar_t kDesktopValue[] = L"Desktop";
constexpr wchar_t kProgramName[] = L"Tallowin";
constexpr std::size_t kPathBuffer = MAX_PATH;

// Current path of the shell folder named by the CSIDL, or an empty string when the system cannot
// supply it; the call expects a MAX_PATH buffer.
std::wstring shellFolder(int csidl)
{
    std::array<wchar_t, MAX_PATH> path {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path.data())))
        return {};
    return path.data();
}

std::wstring environment(const wchar_t* name)
{
    // Asked with no buffer, the call returns the length needed including the terminating zero, or
    // zero when the variable is unset.
    const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0)
        return {};
    std::wstring value(needed, L'\0');
    const DWORD written = ::GetEnvironmentVariableW(name, value.data(), needed);
    // On success the second call returns the length without the terminator: a 10-character value
    // gives needed 11 and written 10. A value that grew between the calls makes written reach
    // needed, and the result is then empty.
    value.resize(written < needed ? written : 0);
    return value;
}

// The Desktop entry of the user's shell folders, REG_SZ or REG_EXPAND_SZ; empty when missing.
std::wstring shellFoldersDesktop()
{
    win32::RegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_READ, key.receive()) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), kDesktopValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS
        || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    // One character beyond the reported size guarantees a zero at the end even when the stored
    // string lacks its terminator.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key.get(), kDesktopValue, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size)
        != ERROR_SUCCESS)
        return {};
    // Resized to the bytes actually returned, then trailing zeros dropped, so terminated and
    // unterminated values give the same text.
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0')
        value.pop_back();
    return value;
}

// Only a to z are raised; every other character, accented letters included, stays as it is.
std::wstring upperAscii(std::wstring text)
{
    for (auto& c : text)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

CivilTime civilOf(const SYSTEMTIME& t)
{
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

// Splits the 64-bit tick count into the two 32-bit halves a FILETIME holds; ticksOf joins them
// back.
FILETIME asFileTime(std::uint64_t ticks)
{
    FILETIME ft {};
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

std::uint64_t ticksOf(const FILETIME& ft)
{
    return static_cast<std::uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

}  // namespace

std::filesystem::path executableDir()
{
    std::wstring path(kPathBuffer, L'\0');
    while (true) {
        // A return equal to the buffer size means the path was cut short, so the buffer doubles
        // (260, 520, 1040 ...) and the call repeats; zero means failure and the current directory
        // is returned.
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::filesystem::current_path();
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

std::filesystem::path desktopDir()
{
    // The Desktop entry of the shell folders, in capitals as the registry helpers give it;
    // without one, the root of the current drive.
    return std::filesystem::path(withBackslash(upperAscii(shellFoldersDesktop())));
}

// Both are the shell folder with the program's own subfolder appended; neither folder is created
// here.
std::filesystem::path configDir() { return std::filesystem::path(shellFolder(CSIDL_APPDATA)) / kProgramName; }
std::filesystem::path cacheDir() { return std::filesystem::path(shellFolder(CSIDL_LOCAL_APPDATA)) / kProgramName; }
std::filesystem::path installedDataDir() { return executableDir(); }

std::string windowsDir()
{
    std::array<wchar_t, MAX_PATH> path {};
    const UINT length = ::GetWindowsDirectoryW(path.data(), static_cast<UINT>(path.size()));
    // Zero signals failure and a length at or above the buffer size means the buffer was too
    // small; both give a bare backslash.
    if (length == 0 || length >= path.size())
        return "\\";
    return toUtf8(withBackslash(path.data()));
}

std::string programFilesDir() { return toUtf8(withBackslash(shellFolder(CSIDL_PROGRAM_FILES))); }

std::string userProfileDir()
{
    // USERPROFILE from the environment wins; the shell's profile folder is asked only when that is
    // unset or empty.
    auto profile = environment(L"USERPROFILE");
    if (profile.empty())
        profile = shellFolder(CSIDL_PROFILE);
    return toUtf8(withBackslash(profile));
}

std::uint64_t availablePhysicalMemory()
{
    MEMORYSTATUSEX status {};
    status.dwLength = sizeof status;
    return ::GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

double nowOleDate()
{
    SYSTEMTIME now {};
    ::GetLocalTime(&now);
    return civilToOleDate(civilOf(now));
}

std::optional<double> fileTimeToLocalOleDate(std::uint64_t fileTime)
{
    const FILETIME utc = asFileTime(fileTime);
    FILETIME local {};
    SYSTEMTIME parts {};
    // The UTC tick count is shifted to local time before being split into calendar parts; either
    // conversion failing gives no date.
    if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &parts))
        return std::nullopt;
    return civilToOleDate(civilOf(parts));
}

std::string shortDateText(double oleDate)
{
    // Only year, month and day reach the formatter, so the time of day in the OLE date is ignored;
    // a formatting failure yields an empty string.
    const auto c = oleDateToCivil(oleDate);
    SYSTEMTIME day {};
    day.wYear = static_cast<WORD>(c.year);
    day.wMonth = static_cast<WORD>(c.month);
    day.wDay = static_cast<WORD>(c.day);
    std::array<wchar_t, 80> text {};
    if (::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &day, nullptr, text.data(),
                         static_cast<int>(text.size())) == 0)
        return {};
    return toUtf8(text.data());
}

std::optional<std::vector<HostDirEntry>> listHostDirectory(const std::filesystem::path& dir)
{
    // Hidden and system entries are listed like every other.
    const auto pattern = withBackslash(dir.native()) + L"*";
    WIN32_FIND_DATAW found {};
    win32::FindHandle search(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                                nullptr, 0));
    if (!search)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? std::optional(std::vector<HostDirEntry> {}) : std::nullopt;
    std::vector<HostDirEntry> entries;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        HostDirEntry e;
        e.name = toUtf8(name);
        // A reparse point is marked neither directory nor regular file, whatever its directory bit
        // says.
        const bool reparse = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        e.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !reparse;
        e.isRegular = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !reparse;
        // The size is joined from its high and low halves; the creation time keeps the raw
        // FILETIME ticks.
        e.size = static_cast<std::uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
        e.creationFileTime = ticksOf(found.ftCreationTime);
        entries.push_back(std::move(e));
    } while (::FindNextFileW(search.get(), &found));
    return entries;
}

namespace {

class Win32RegularFile final : public RegularFile {
public:
    Win32RegularFile(win32::FileHandle handle, std::uint64_t size, FileTimes times)
        : handle_(std::move(handle)), size_(size), times_(times)
    {
    }
    std::optional<std::size_t> read(std::span<std::byte> out) override
    {
        DWORD got = 0;
        // Each call asks for at most 1 GiB so the count fits the 32-bit DWORD, so a larger span
        // gets a short read; success with zero bytes means end of file.
        const auto want = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
        if (!::ReadFile(handle_.get(), out.data(), want, &got, nullptr))
            return std::nullopt;
        return got;
    }
    std::uint64_t size() const override { return size_; }
    FileTimes times() const override { return times_; }

private:
    win32::FileHandle handle_;
    std::uint64_t size_;
    FileTimes times_;
};

}  // namespace

std::unique_ptr<RegularFile> openRegularFile(const std::filesystem::path& root, const std::filesystem::path& relative)
{
    // Any .. component or rooted part in the relative path is refused, so the joined path stays
    // lexically under root.
    for (const auto& part : relative)
        if (part == L".." || part.has_root_path())
            return nullptr;
    const auto path = root / relative;
    // The reparse point itself, never what it leads to.
    win32::FileHandle handle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // Only disk files pass; pipes, consoles and other devices opened by name are refused, as are
    // directories and reparse points below.
    if (!handle || ::GetFileType(handle.get()) != FILE_TYPE_DISK)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(handle.get(), &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return nullptr;
    const std::uint64_t size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    auto ticks = [](const FILETIME& ft) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
    };
    FileTimes times;
    times.modified = ticks(info.ftLastWriteTime);
    times.created = ticks(info.ftCreationTime);
    return std::make_unique<Win32RegularFile>(std::move(handle), size, times);
}

bool stderrIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

namespace {
// The one flag the console handler may touch; set before the handler is installed.
std::atomic<std::atomic<bool>*> interruptFlag {nullptr};
// Set by the first Ctrl+C or Ctrl+Break after each call to clearFlagOnInterrupt; while set, later
// ones go on to the next handler.
std::atomic<bool> interruptedOnce {false};
// Latches true on the first interrupt; nothing here ever clears it, so interruptReceived keeps
// reporting it.
std::atomic<bool> interruptSeen {false};

BOOL WINAPI onConsoleControl(DWORD event)
{
    // Close, logoff and shutdown events are passed on untouched by returning FALSE.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    // The first Ctrl+C stops the running loop; a second one ends the process as usual.
    if (interruptedOnce.exchange(true))
        return FALSE;
    interruptSeen.store(true);
    if (auto* flag = interruptFlag.load())
        flag->store(false);
    // TRUE marks the event handled, so the process keeps running and the loop can see the cleared
    // flag.
    return TRUE;
}
}  // namespace

void clearFlagOnInterrupt(std::atomic<bool>* flag)
{
    // The flag pointer is published before the handler is registered, and the once-guard is reset
    // so the next interrupt is caught again.
    interruptFlag.store(flag);
    interruptedOnce.store(false);
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool interruptReceived() { return interruptSeen.load(); }

}  // namespace tallowin::platform
