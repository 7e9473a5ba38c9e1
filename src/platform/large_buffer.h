#pragma once
// Large in-memory images (the MFT of a volume runs to hundreds of MiB): how the system backs them.
#include <cstddef>
#include <span>

namespace tallowin::platform {

// Asks the system to back `buffer` with large pages where it offers them, before the buffer is
// first written: one page fault then maps megabytes instead of 4 KiB. Nothing changes in what
// the buffer holds; where the system has no such advice this does nothing.
void adviseLargePages(std::span<std::byte> buffer) noexcept;

}  // namespace tallowin::platform
