// Windows grants large pages only to privileged processes and only at allocation time; the
// MFT image keeps the normal pages there.
#include "platform/large_buffer.h"

namespace tallowin::platform {

void adviseLargePages(std::span<std::byte>) noexcept {}

}  // namespace tallowin::platform
