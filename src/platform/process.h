#pragma once
// What the program asks of the running system besides files: its version, and room in memory.
#include <cstdint>
#include <optional>

namespace tallowin::platform {

// The major version of the running Windows (GetVersionExW); empty on other systems.
[[nodiscard]] std::optional<std::int32_t> windowsMajorVersion();

// Commits `bytes` of memory, releases it at once and trims the working set, so that the
// system makes room before a large allocation. False when the memory could not be committed;
// elsewhere nothing is done and the result is true.
[[nodiscard]] bool commitAndRelease(std::uint64_t bytes);

}  // namespace tallowin::platform
