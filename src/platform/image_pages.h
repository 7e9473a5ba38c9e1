#pragma once
// Memory for images of volume structures: whole pages straight from the system, zero until
// written, so that parts of an image can be shown from the volume's own pages
// (RawVolume::mapInto) instead of being copied into fresh memory.
#include <cstddef>

namespace tallowin::platform {

// `bytes` bytes starting on a page boundary; null when the system has none left.
[[nodiscard]] void* allocateImagePages(std::size_t bytes) noexcept;
// Gives back what allocateImagePages returned for the same `bytes`, mapped parts included.
void freeImagePages(void* pages, std::size_t bytes) noexcept;
// The system's page size.
[[nodiscard]] std::size_t imagePageSize() noexcept;

}  // namespace tallowin::platform
