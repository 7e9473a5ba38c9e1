#pragma once
// How the command line names volumes: an image file or a block device, or a drive letter
// mapped with --drive X:=PATH (or found among the block devices); a partition of a disk as
// DISK#N or with --partition N.
#include <optional>
#include <string>
#include <vector>

#include "engine/volume/partition_table.h"
#include "platform/drive_table.h"
#include "scan/disk_drives.h"

namespace tallowin::cli {

struct DriveOptions {
    std::vector<std::string> mappings;  // "X:=PATH" or "X:=DISK#N"
    bool noAutoDrives = false;
    int partition = 0;  // --partition N: the partition of the disk SOURCE names (0: none named)
};

// Why SOURCE names no drive: the exit status and the message.
struct SourceError {
    int status = 0;
    std::string message;
};

// Builds the drive table and returns the drive that SOURCE names ("" when it names none).
// A source that is a disk (a partition table, no file system of its own) names the partition
// given with #N or --partition N, or its one partition holding FAT or NTFS. `error` receives a
// usage problem (a malformed mapping, a disk of several partitions and none named) or a disk's
// refusal (no such partition, one past the disk's end, nothing readable on it).
[[nodiscard]] std::string resolveSource(const DriveOptions& options, const std::string& source,
                                        platform::DriveTable& table, SourceError& error);

// The partition table of the disk at `path`; empty when it cannot be opened or is no disk.
[[nodiscard]] std::optional<PartitionTable> diskTable(const std::string& path);

// Prints the partitions of a disk as tallowin-cli info lists them.
void printPartitions(const PartitionTable& table, std::ostream& out);

}  // namespace tallowin::cli
