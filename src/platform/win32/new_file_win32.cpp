// CREATE_NEW is the system's own "fail when it exists"; the C runtime's fopen knows no "x".
#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <io.h>

#include "platform/new_file.h"
#include "platform/win32/system_errors.h"
#include "platform/win32/win_handle.h"

namespace tallowin::platform {

std::FILE* createNewFile(const std::filesystem::path& path, int& error)
{
    win32::FileHandle handle(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                           nullptr));
    if (!handle) {
        error = win32::errnoOf(::GetLastError());
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        error = EIO;
        return nullptr;
    }
    static_cast<void>(handle.release());  // the descriptor owns it now
    std::FILE* f = ::_fdopen(fd, "wb");
    if (!f) {
        ::_close(fd);
        error = EIO;
        return nullptr;
    }
    error = 0;
    return f;
}

bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, int& error)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (::MoveFileExW(from.c_str(), to.c_str(), 0))
        return true;
    error = win32::errnoOf(::GetLastError());
    return false;
}

}  // namespace tallowin::platform
