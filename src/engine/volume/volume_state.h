#pragma once
// The volume context every engine reads: which drive, its sector and cluster geometry, its
// file-system kind. `VolumeAccess` owns it together with the raw read primitive.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/raw_volume.h"

namespace tallowin {

// File-system kind codes.
enum FsKindCode : std::uint8_t { kFsNone = 0, kFsFat12 = 12, kFsFat16 = 16, kFsFat32 = 32, kFsNtfs = 64 };

struct TVolumeState {
    std::string Drive;                   // "C:"
    std::uint32_t BytesPerSector = 0;
    std::uint64_t BytesPerCluster = 0;
    std::uint64_t SectorPerCluster = 0;
    std::uint64_t SectorCount = 0;
    std::uint64_t ClusterCount = 0;
    std::uint8_t FsKind = kFsNone;
    std::int32_t WinMajorVersion = 5;
};

// Opens the source behind a drive ("E:"); null when there is none or it cannot be opened.
using VolumeOpener = std::function<std::unique_ptr<platform::RawVolume>(std::string_view drive)>;
// Whether a drive exists (DirectoryExists on "E:").
using DriveExists = std::function<bool(std::string_view drive)>;
// The file-system name the system reports for a drive (GetVolumeInformationW); empty when
// the system does not say, and detection then reads the boot sector.
using FileSystemNamer = std::function<std::optional<std::string>(std::string_view drive)>;

class VolumeAccess {
public:
    VolumeAccess(VolumeOpener opener, DriveExists exists, FileSystemNamer namer = {});

    TVolumeState state;

    // Reads buffer.size() bytes at byte offset sector × BytesPerSector of `state.Drive`.
    // A failed or short read never leaves stale bytes: what was not read is zero.
    [[nodiscard]] bool ReadSector(std::uint64_t sector, std::span<std::byte> buffer);
    // Appends up to `bytes` bytes from `sector` on to `out`, copied by the system where it can;
    // returns how many it appended (0 when it cannot copy this way).
    [[nodiscard]] std::uint64_t CopyToFile(std::uint64_t sector, std::uint64_t bytes, std::FILE* out);
    // Finds the smallest multiple of 512 (up to 4096) the device accepts as a read size,
    // leaves it in BytesPerSector and returns the first sector in `bootSector`.
    [[nodiscard]] bool ProbeSectorSize(std::vector<std::byte>& bootSector);
    // The kind code of a drive ("E:" or "E:\"); does not store it in state.FsKind.
    [[nodiscard]] std::uint8_t GetFileSystem(std::string_view drive);

    [[nodiscard]] bool driveExists(std::string_view drive) const;
    // Whether the current drive is still there (a restore looks between its steps).
    [[nodiscard]] bool stillPresent() const { return driveExists(state.Drive); }
    // Reads out.size() bytes from any byte offset: the sectors around them are read and the
    // bytes taken out. What cannot be read is zero; false when anything failed.
    [[nodiscard]] bool ReadBytes(std::uint64_t offset, std::span<std::byte> out);
    // Bytes of the volume behind the current drive; 0 when unknown.
    [[nodiscard]] std::uint64_t volumeSize();
    // The first stretch from byte `offset` on that may hold data (see RawVolume::dataFrom):
    // what lies before it reads as zeros. All of it may when nothing is open.
    [[nodiscard]] platform::RawVolume::DataStretch dataFrom(std::uint64_t offset);
    // Lets go of the open device (it is reopened by the next read).
    void close();

private:
    platform::RawVolume* current();

    VolumeOpener opener_;
    DriveExists exists_;
    FileSystemNamer namer_;
    std::unique_ptr<platform::RawVolume> volume_;
    std::string openDrive_;
};

// What tells one volume from another in its boot sector: the kind, serial number and size.
struct VolumeFingerprint {
    std::uint8_t kind = kFsNone;
    std::uint64_t serial = 0;
    std::uint64_t totalSectors = 0;
    std::uint32_t bytesPerSector = 0;
    bool operator==(const VolumeFingerprint&) const = default;
};
[[nodiscard]] VolumeFingerprint fingerprintOf(std::span<const std::byte> bootSector);

// Classifies a first sector by its file-system name fields: the OEM name for "NTFS", the
// FAT32 type field for "FAT32", the FAT12/16 type field for "FAT". Only bytes above 30 count.
[[nodiscard]] std::uint8_t fileSystemFromBootSector(std::span<const std::byte> sector);

}  // namespace tallowin
