/*
 * Reads volumes only at sector-aligned offsets and lengths. An in-memory volume copies from its
 * byte vector. A window volume maps each read onto a stretch of an underlying disk, cuts it at the
 * window's end and zero-fills the rest. openWindow checks that the window lies inside the disk on
 * its sector boundaries, then reads the partition's first sector to choose a sector size, which
 * may be larger than the disk's. The base copyToFile copies nothing, so callers always fall back
 * to reading and writing the bytes themselves.
 */
#include "platform/raw_volume.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tallowin::platform {

std::uint32_t sectorSizeFromBootSector(std::span<const std::byte> first)
{
    // Fewer than 13 bytes cannot hold the two-byte field at 0x0B and 0x0C.
    if (first.size() < 0x0D)
        return 512;
    // The field is little-endian: bytes 0x00 then 0x02 give 0x0200, which is 512.
    const auto value = static_cast<std::uint32_t>(std::to_integer<std::uint8_t>(first[0x0B]))
                     | static_cast<std::uint32_t>(std::to_integer<std::uint8_t>(first[0x0C])) << 8;
    switch (value) {
    case 512: case 1024: case 2048: case 4096:
        return value;
    // Every other value gives 512, zero included.
    default:
        return 512;
    }
}

std::uint64_t RawVolume::copyToFile(std::uint64_t, std::uint64_t, std::FILE*)
{
    return 0;
}

// A sector size of 0 becomes 512, so the modulo checks in readAt never divide by zero.
MemoryVolume::MemoryVolume(std::vector<std::byte> bytes, std::uint32_t sectorSize)
    : bytes_(std::move(bytes)), sectorSize_(sectorSize == 0 ? 512 : sectorSize)
{
}

bool MemoryVolume::readAt(std::uint64_t offset, std::span<std::byte> out)
{
    if (offset % sectorSize_ != 0 || out.size() % sectorSize_ != 0)
        return false;
    // At or past the end only an empty read succeeds; a read that starts inside and runs past the
    // end is the one that gets a zero tail.
    if (offset >= bytes_.size())
        return out.empty();
    // For example, 1024 bytes at offset 512 of a 1000-byte vector copy 488 bytes and zero the last
    // 536.
    const auto available = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
    std::memcpy(out.data(), bytes_.data() + offset, static_cast<std::size_t>(available));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(available), out.end(), std::byte {0});
    return true;
}

}  // namespace tallowin::platform

namespace tallowin::platform {
namespace {

class WindowVolume final : public RawVolume {
public:
    WindowVolume(std::unique_ptr<RawVolume> disk, const VolumeWindow& window, std::uint32_t sectorSize)
        : disk_(std::move(disk)), window_(window), sectorSize_(sectorSize) {}

    bool readAt(std::uint64_t offset, std::span<std::byte> out) override
    {
        // A multiple of this sector size is also a multiple of the disk's, because openWindow
        // keeps only sizes the disk's divides and the window starts on a disk sector.
        if (offset % sectorSize_ != 0 || out.size() % sectorSize_ != 0)
            return false;
        if (offset >= window_.length)
            return out.empty();
        // Only the part inside the window is asked of the disk; bytes of the disk beyond the
        // window read as zeros here.
        const auto inside = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), window_.length - offset));
        if (!disk_->readAt(window_.offset + offset, out.first(inside)))
            return false;
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(inside), out.end(), std::byte {0});
        return true;
    }

    std::uint64_t copyToFile(std::uint64_t offset, std::uint64_t bytes, std::FILE* out) override
    {
        // Returning 0 leaves the whole copy to the caller.
        if (offset >= window_.length)
            return 0;
        // The length is cut at the window's end, so the copy never takes bytes that lie after the
        // partition.
        return disk_->copyToFile(window_.offset + offset, std::min(bytes, window_.length - offset), out);
    }

    std::uint32_t logicalSectorSize() const override { return sectorSize_; }
    std::uint64_t size() const override { return window_.length; }
    std::optional<SourceIdentity> identity() const override { return disk_->identity(); }

    DataStretch dataFrom(std::uint64_t offset) override
    {
        // Past the window's end the rest is reported as possibly data, as the base class does.
        if (offset >= window_.length)
            return {offset, UINT64_MAX};
        const auto onDisk = disk_->dataFrom(window_.offset + offset);
        const auto inWindow = [&](std::uint64_t at) {
            // Disk offsets become window offsets, and UINT64_MAX keeps meaning "no end"; a disk
            // offset before the window's start clamps to 0.
            return at == UINT64_MAX ? UINT64_MAX : std::max(at, window_.offset) - window_.offset;
        };
        return {inWindow(onDisk.begin), inWindow(onDisk.end)};
    }

private:
    std::unique_ptr<RawVolume> disk_;
    VolumeWindow window_;
    std::uint32_t sectorSize_;
};

}  // namespace

std::unique_ptr<RawVolume> openWindow(std::unique_ptr<RawVolume> disk, const VolumeWindow& window)
{
    if (!disk)
        return nullptr;
    const std::uint64_t diskSector = disk->logicalSectorSize();
    // The size check subtracts instead of adding offset and length, so a huge window cannot wrap
    // around and pass.
    if (diskSector == 0 || window.length == 0 || window.offset % diskSector != 0 || window.length % diskSector != 0
        || window.offset > disk->size() || window.length > disk->size() - window.offset)
        return nullptr;
    std::vector<std::byte> first(static_cast<std::size_t>(diskSector));
    std::uint32_t sectorSize = static_cast<std::uint32_t>(diskSector);
    // When the first sector cannot be read, the disk's own sector size is kept.
    if (disk->readAt(window.offset, first)) {
        const auto own = sectorSizeFromBootSector(first);
        // The partition's sectors must still be whole sectors of the disk.
        if (own > sectorSize && own % sectorSize == 0)
            sectorSize = own;
    }
    return std::make_unique<WindowVolume>(std::move(disk), window, sectorSize);
}

}  // namespace tallowin::platform
