// Linux has no Windows version, and its memory needs no making room.
#include "platform/process.h"

namespace tallowin::platform {

std::optional<std::int32_t> windowsMajorVersion() { return std::nullopt; }
bool commitAndRelease(std::uint64_t) { return true; }

}  // namespace tallowin::platform
