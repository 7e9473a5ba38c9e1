#include "platform/new_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallowin::platform {

std::FILE* createNewFile(const std::filesystem::path& path, int& error)
{
    // fopen's "x" flag: create, and fail when the file exists.
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    error = errno;
    return f;
}

bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, int& error)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return false;
    // A file system that cannot rename without replacing: a second link fails on a taken name.
    if (::link(from.c_str(), to.c_str()) == 0) {
        (void)::unlink(from.c_str());
        return true;
    }
    error = errno;
    if (error == EEXIST || (error != EPERM && error != ENOTSUP && error != ENOSYS))
        return false;
    // Nor links (FAT): the name is looked at first. Only this program writes into its own
    // save folder during a run.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        error = EEXIST;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = errno;
    return false;
}

}  // namespace tallowin::platform
