// The Windows version and the commit-and-release of memory.
#include <windows.h>

#include <cstdint>

#include "platform/process.h"

namespace tallowin::platform {

std::optional<std::int32_t> windowsMajorVersion()
{
    OSVERSIONINFOW info {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!::GetVersionExW(&info))
        return std::nullopt;
    return static_cast<std::int32_t>(info.dwMajorVersion);
}

bool commitAndRelease(std::uint64_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX)
        return true;
    void* block = ::VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block)
        return false;
    ::VirtualFree(block, 0, MEM_RELEASE);
    // (SIZE_T)-1 for both limits asks the system to trim the working set as far as it can.
    ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
    return true;
}

}  // namespace tallowin::platform
