#include "platform/raw_volume.h"

#include <algorithm>
#include <cstring>

namespace tallowin::platform {

std::uint32_t sectorSizeFromBootSector(std::span<const std::byte> first)
{
    if (first.size() < 0x0D)
        return 512;
    const auto value = static_cast<std::uint32_t>(std::to_integer<std::uint8_t>(first[0x0B]))
                     | static_cast<std::uint32_t>(std::to_integer<std::uint8_t>(first[0x0C])) << 8;
    switch (value) {
    case 512: case 1024: case 2048: case 4096:
        return value;
    default:
        return 512;
    }
}

std::uint64_t RawVolume::copyToFile(std::uint64_t, std::uint64_t, std::FILE*)
{
    return 0;
}

MemoryVolume::MemoryVolume(std::vector<std::byte> bytes, std::uint32_t sectorSize)
    : bytes_(std::move(bytes)), sectorSize_(sectorSize == 0 ? 512 : sectorSize)
{
}

bool MemoryVolume::readAt(std::uint64_t offset, std::span<std::byte> out)
{
    if (offset % sectorSize_ != 0 || out.size() % sectorSize_ != 0)
        return false;
    if (offset >= bytes_.size())
        return out.empty();
    const auto available = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
    std::memcpy(out.data(), bytes_.data() + offset, static_cast<std::size_t>(available));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(available), out.end(), std::byte {0});
    return true;
}

}  // namespace tallowin::platform
