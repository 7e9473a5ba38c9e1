#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/large_buffer.h"

namespace tallowin::platform {

void adviseLargePages(std::span<std::byte> buffer) noexcept
{
#ifdef MADV_HUGEPAGE
    // madvise wants whole pages: the advice covers the pages lying wholly inside the buffer.
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || buffer.size() < 2 * static_cast<std::size_t>(pageSize))
        return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto begin = (reinterpret_cast<std::uintptr_t>(buffer.data()) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer.data()) + buffer.size()) / page * page;
    if (end > begin)
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)buffer;
#endif
}

}  // namespace tallowin::platform
