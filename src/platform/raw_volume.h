#pragma once
// Read-only access to a volume's bytes. The engines never see a file descriptor or a
// handle: they see this interface, which the posix and win32 backends and the in-memory
// volume of the tests implement.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tallowin::platform {

// What a source is to the system: the device and file number of an image file, the device
// number of a block device. Two opens of one path that give different identities opened two
// different things (an image replaced, a stick swapped).
struct SourceIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const SourceIdentity&) const = default;
};

// The identity of what `source` names now; empty when it is gone or the system cannot tell.
[[nodiscard]] std::optional<SourceIdentity> identifySource(const std::filesystem::path& source);

class RawVolume {
public:
    virtual ~RawVolume() = default;

    // Reads out.size() bytes at byte offset `offset`. Like a Windows volume handle, a read
    // whose offset or length is not a multiple of the logical sector size is refused.
    // A read that runs past the end succeeds with the missing tail set to zeros, as ReadFile
    // reports a short read as success; but bytes the volume had when it was opened and has lost
    // since (an image file cut short while open) fail the read. A failed read may leave `out`
    // partly written.
    [[nodiscard]] virtual bool readAt(std::uint64_t offset, std::span<std::byte> out) = 0;

    [[nodiscard]] virtual std::uint32_t logicalSectorSize() const = 0;
    [[nodiscard]] virtual std::uint64_t size() const = 0;

    // Appends up to `bytes` bytes from byte `offset` (a sector multiple) to `out` at its current
    // position, copied by the system without passing through this program. Returns how many
    // were appended: fewer when the volume ends, a read or write fails, or the system cannot
    // copy this way (0 here). The caller reads and writes the rest itself.
    [[nodiscard]] virtual std::uint64_t copyToFile(std::uint64_t offset, std::uint64_t bytes, std::FILE* out);

    // The identity of the open source, as identifySource tells it for a path; empty where the
    // system cannot tell (and for volumes in memory).
    [[nodiscard]] virtual std::optional<SourceIdentity> identity() const { return std::nullopt; }

    // The first stretch of bytes [begin, end) from byte `offset` on that may hold data: the bytes
    // from `offset` up to `begin` are a hole of a sparse image file, and read as zeros. Where
    // the system cannot tell (a device, a file system without holes), all of it may: {offset,
    // UINT64_MAX}. A scan that reads every byte can pass over the holes unread.
    struct DataStretch {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };
    [[nodiscard]] virtual DataStretch dataFrom(std::uint64_t offset) { return {offset, UINT64_MAX}; }
};

// Opens an image file or a block device for reading only. Returns null when it cannot be
// opened. The sector size of an image file is taken from its boot sector's bytes-per-sector
// field when that is 512, 1024, 2048 or 4096, else 512; a block device reports its own.
[[nodiscard]] std::unique_ptr<RawVolume> openRawVolume(const std::filesystem::path& source);

// A volume held in memory: the tests' and fuzzers' stand-in for a device.
class MemoryVolume final : public RawVolume {
public:
    explicit MemoryVolume(std::vector<std::byte> bytes, std::uint32_t sectorSize = 512);
    [[nodiscard]] bool readAt(std::uint64_t offset, std::span<std::byte> out) override;
    [[nodiscard]] std::uint32_t logicalSectorSize() const override { return sectorSize_; }
    [[nodiscard]] std::uint64_t size() const override { return bytes_.size(); }
    [[nodiscard]] std::vector<std::byte>& bytes() { return bytes_; }

private:
    std::vector<std::byte> bytes_;
    std::uint32_t sectorSize_;
};

// A stretch of a disk: one partition, read as a volume of its own.
struct VolumeWindow {
    int partition = 0;          // the partition's number on its disk, as tallowin-cli info lists it
    std::uint64_t offset = 0;   // where it starts on the disk, in bytes
    std::uint64_t length = 0;   // how long it is, in bytes
    bool operator==(const VolumeWindow&) const = default;
};

// Reads `disk` from window.offset on as a volume of window.length bytes: a read never reaches
// past the window's end (the part that would is zeros, as past a device's end), whatever the
// file system inside claims. The sector size is the disk's, or the partition's own boot sector's
// when that is larger. Null when the window does not lie inside the disk or is not on a sector
// boundary of it.
[[nodiscard]] std::unique_ptr<RawVolume> openWindow(std::unique_ptr<RawVolume> disk, const VolumeWindow& window);

// The sector size implied by a boot sector's bytes-per-sector field (offset 0x0B).
[[nodiscard]] std::uint32_t sectorSizeFromBootSector(std::span<const std::byte> first);

}  // namespace tallowin::platform
