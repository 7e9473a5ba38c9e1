#pragma once
// The system's error codes in the errno terms the rest of the program speaks.
#include <windows.h>

namespace tallowin::platform::win32 {

// EEXIST, ENOENT, EACCES, ENOSPC, EINVAL or ENAMETOOLONG for the codes that mean those; EIO for
// every other.
[[nodiscard]] int errnoOf(DWORD code);

}  // namespace tallowin::platform::win32
