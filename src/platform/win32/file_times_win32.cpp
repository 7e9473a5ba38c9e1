/*
 * Sets file times and makes folders on Windows, working in FILETIME ticks (100 ns since 1601) held
 * as signed 64-bit numbers. localTicksToUtc converts a local wall-clock time to UTC through
 * SYSTEMTIME, using the time zone's rules for that date. setFileTimes writes the creation and
 * modification times through a handle on the path itself. makeFolder tells apart a folder it made,
 * a folder already there, and a name taken by something else. Failures come back as the system's
 * message text or as errno values.
 */
#include <windows.h>

#include <cerrno>

#include "platform/file_times.h"
#include "platform/win32/system_errors.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win_handle.h"

namespace tallowin::platform {
namespace {

// Splits the ticks into the two DWORD halves that FILETIME holds; callers pass only ticks that are
// not negative or that come from FileTimes.
FILETIME fileTimeOf(std::int64_t ticks)
{
    const auto value = static_cast<std::uint64_t>(ticks);
    FILETIME ft {};
    ft.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return ft;
}

std::int64_t ticksOf(const FILETIME& ft)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
}

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, which is why the address of
// the pointer is passed and LocalFree releases it. When there is no text, the result is "error "
// followed by the code.
std::string systemWords(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                         | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n != 0 && text != nullptr ? win32::toUtf8(std::wstring_view(text, n)) : std::string {};
    if (text != nullptr)
        ::LocalFree(text);
    // System messages end with a line break, which is trimmed here.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out.empty() ? "error " + std::to_string(code) : out;
}

}  // namespace

std::optional<std::int64_t> localTicksToUtc(std::int64_t localTicks)
{
    // A negative count has no FILETIME, so it is refused before conversion.
    if (localTicks < 0)
        return std::nullopt;
    const FILETIME local = fileTimeOf(localTicks);
    SYSTEMTIME wall {};
    SYSTEMTIME utc {};
    FILETIME out {};
    // The zone's rules for that date, daylight saving included, as the POSIX side's mktime.
    if (!::FileTimeToSystemTime(&local, &wall) || !::TzSpecificLocalTimeToSystemTime(nullptr, &wall, &utc)
        || !::SystemTimeToFileTime(&utc, &out))
        return std::nullopt;
    // SYSTEMTIME ends at milliseconds; the ticks below them are kept.
    return ticksOf(out) + localTicks % 10'000;
}

bool setFileTimes(const std::filesystem::path& path, const FileTimes& times, std::string& error)
{
    // With neither time given there is nothing to set, and no handle is opened.
    if (!times.modified && !times.created)
        return true;
    // The reparse point itself, never what it leads to.
    win32::FileHandle handle(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
        error = systemWords(::GetLastError());
        return false;
    }
    FILETIME created {};
    FILETIME modified {};
    // A time that is not given is passed as null below, so SetFileTime leaves it unchanged; the
    // last-access time is always left as it is.
    if (times.created)
        created = fileTimeOf(*times.created);
    if (times.modified)
        modified = fileTimeOf(*times.modified);
    if (::SetFileTime(handle.get(), times.created ? &created : nullptr, nullptr, times.modified ? &modified : nullptr))
        return true;
    error = systemWords(::GetLastError());
    return false;
}

FolderMade makeFolder(const std::filesystem::path& path, int& error)
{
    if (::CreateDirectoryW(path.c_str(), nullptr))
        return FolderMade::Made;
    const DWORD code = ::GetLastError();
    // Every failure other than "already exists" is reported as the matching errno value.
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
        error = win32::errnoOf(code);
        return FolderMade::Failed;
    }
    // EEXIST is also left in `error` when an existing folder is returned as Existed.
    error = EEXIST;
    // A junction or symbolic link to a folder carries the folder attribute too: not a folder here.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // The name exists, but its attributes cannot be read.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = win32::errnoOf(::GetLastError());
        return FolderMade::Failed;
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    // Taken means a file, a junction or a link holds the name.
    return folder ? FolderMade::Existed : FolderMade::Taken;
}

}  // namespace tallowin::platform
