#pragma once
// The drive letters of the program. On Windows they are the system's; elsewhere a table maps
// letters to sources (image files and block devices) so that the engines can keep speaking of
// "E:" and "E:\Docs\" as the Windows program does.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/raw_volume.h"

namespace tallowin::platform {

enum class DriveType { Removable, Fixed };

struct DriveEntry {
    std::string drive;                   // letter and colon, upper case: "E:"
    std::filesystem::path source;        // image file or block device
    DriveType type = DriveType::Fixed;
    std::optional<std::filesystem::path> mountPoint;  // pinned by the caller, else looked up
    std::optional<VolumeWindow> window;  // set when the drive is one partition of a disk

    // The source as the command line names it: "disk.img#2" for a partition.
    [[nodiscard]] std::string sourceName() const;
};

// A device the system knows but gives no letter (Linux block devices); the table letters it.
struct BlockDevice {
    std::filesystem::path device;
    DriveType type = DriveType::Fixed;
    // A whole disk the kernel made no partition devices for, whose first sector may hold a
    // partition table: its partitions are lettered, not the device.
    bool disk = false;
};

// The windows of a disk's partitions that hold FAT or NTFS, in partition order; empty when the
// disk holds no partition table. The table cannot read one itself: partition tables are the
// engine's to read, and the engine sits above this layer.
using PartitionReader = std::function<std::vector<VolumeWindow>(RawVolume& disk)>;

// Opens what a drive entry reads: its source, or the partition of it the window names.
[[nodiscard]] std::unique_ptr<RawVolume> openDriveSource(const DriveEntry& entry);

class DriveTable {
public:
    // Maps a letter to a source. False when the letter is not A..Z or is taken already.
    [[nodiscard]] bool add(std::string_view drive, const std::filesystem::path& source,
                           std::optional<std::filesystem::path> mountPoint = std::nullopt,
                           std::optional<VolumeWindow> window = std::nullopt);
    // Gives the source (or the partition of it) the first free letter from `from` on (C: unless
    // told); returns that drive ("" when full).
    std::string addWithFreeLetter(const std::filesystem::path& source, std::optional<VolumeWindow> window = std::nullopt,
                                  char from = 'C');
    // Adds the block devices whose first sector names FAT or NTFS and that this user can
    // open, lettered after the explicit ones in device-name order. A and B never. Drives the
    // system has lettered itself (Windows) keep their letters, unless a letter is taken. A whole
    // disk without partition devices has each partition `partitions` finds lettered instead
    // (none without a reader).
    void addBlockDevices(const PartitionReader& partitions = {});
    // The same for devices listed already: those already in the table (the same source, or the
    // same partition of it) are passed over.
    void addDevices(const std::vector<BlockDevice>& devices, const PartitionReader& partitions);
    // Adds the system's own drive of that letter (Windows); false when the system has none
    // that holds files, or the letter is taken.
    [[nodiscard]] bool addSystemDrive(std::string_view drive);

    [[nodiscard]] const DriveEntry* find(std::string_view drive) const;
    [[nodiscard]] const std::vector<DriveEntry>& entries() const { return entries_; }
    // GetLogicalDrives: bit 0 is A:, bit 25 is Z:.
    [[nodiscard]] std::uint32_t logicalDrives() const;

    // The host folder where the drive's file system is mounted, if it is.
    [[nodiscard]] std::optional<std::filesystem::path> mountPoint(std::string_view drive) const;
    [[nodiscard]] std::unique_ptr<RawVolume> open(std::string_view drive) const;
    // The file-system name the system reports for the drive (GetVolumeInformationW); empty
    // for image files and wherever the system does not say.
    [[nodiscard]] std::optional<std::string> fileSystemName(std::string_view drive) const;

private:
    std::vector<DriveEntry> entries_;
    // The system's mount table is read at most once a second: a scan asks for every find.
    struct MountLookup {
        std::string drive;
        std::optional<std::filesystem::path> mountPoint;
        std::chrono::steady_clock::time_point when;
    };
    mutable std::optional<MountLookup> lastMountLookup_;
};

// "E:" from "e:", "E:\", "E:\Docs" and so on; empty when the text names no drive.
[[nodiscard]] std::string normaliseDrive(std::string_view text);

// The components of a volume path below its drive ("E:\Docs\a.txt" -> Docs/a.txt); empty
// when a component would climb out ("..") or holds a host separator.
[[nodiscard]] std::optional<std::filesystem::path> volumeRelativePath(std::string_view volumePath);

// Resolves a volume path such as "E:\Docs\Old\" to the host path below the drive's mount
// point. Empty when the drive is unknown or not mounted, or a component would climb out.
[[nodiscard]] std::optional<std::filesystem::path> resolveVolumePath(const DriveTable& drives,
                                                                     std::string_view volumePath);

}  // namespace tallowin::platform
