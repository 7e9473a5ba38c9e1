#pragma once
// What each backend tells the drive table about the system's own volumes.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/drive_table.h"

namespace tallowin::platform {

// The host folder where a source's file system is mounted, if it is.
[[nodiscard]] std::optional<std::filesystem::path> findMountPoint(const std::filesystem::path& source);

// The block devices whose first sector names FAT or NTFS, and the whole disks without partition
// devices, in device-name order. Loop, RAM and zram devices are left out. The folders are the
// system's unless a test gives its own (a made-up /sys/class/block and /dev).
[[nodiscard]] std::vector<BlockDevice> listBlockDevices(const std::filesystem::path& sysClassBlock = "/sys/class/block",
                                                        const std::filesystem::path& devDir = "/dev");

// Volumes the system has already lettered (Windows drives), with their own letters.
struct SystemDrive {
    std::string drive;              // "E:"
    std::filesystem::path source;   // the device path to read it through
    DriveType type = DriveType::Fixed;
};
[[nodiscard]] std::vector<SystemDrive> listSystemDrives();

// The file-system name the system reports for a mounted source ("FAT", "FAT32", "NTFS", ...);
// empty when the system does not say (image files, and every source on Linux).
[[nodiscard]] std::optional<std::string> volumeFileSystemName(const std::filesystem::path& source);

}  // namespace tallowin::platform
