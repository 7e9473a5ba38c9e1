/*
 * Hands out whole system pages for an image: read-write memory reserved and committed together,
 * released as one block, with the system page size reported alongside.
 */
#include <windows.h>

#include "platform/image_pages.h"

namespace tallowin::platform {

void* allocateImagePages(std::size_t bytes) noexcept
{
    // A zero request becomes one byte, which the system rounds up to a full page.
    return ::VirtualAlloc(nullptr, bytes == 0 ? 1 : bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freeImagePages(void* pages, std::size_t) noexcept
{
    if (pages)
        (void)::VirtualFree(pages, 0, MEM_RELEASE);
}

std::size_t imagePageSize() noexcept
{
    SYSTEM_INFO info {};
    ::GetSystemInfo(&info);
    return info.dwPageSize;
}

}  // namespace tallowin::platform
