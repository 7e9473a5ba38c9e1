#include "platform/new_file.h"

#include <cerrno>

namespace tallowin::platform {

std::FILE* createNewFile(const std::filesystem::path& path, int& error)
{
    // fopen's "x" flag: create, and fail when the file exists.
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    error = errno;
    return f;
}

}  // namespace tallowin::platform
