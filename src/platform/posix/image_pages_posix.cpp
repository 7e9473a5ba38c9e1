/*
 * Anonymous private memory mappings hold image buffers, which are freed with the same rounded
 * length, and the system page size is reported alongside.
 */
#include "platform/image_pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace tallowin::platform {

void* allocateImagePages(std::size_t bytes) noexcept
{
    // mmap refuses a zero length, so an empty request maps one byte; freeImagePages rounds the
    // same way.
    if (bytes == 0)
        bytes = 1;
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void freeImagePages(void* pages, std::size_t bytes) noexcept
{
    if (pages)
        (void)::munmap(pages, bytes == 0 ? 1 : bytes);
}

std::size_t imagePageSize() noexcept
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

}  // namespace tallowin::platform
