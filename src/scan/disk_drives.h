#pragma once
// Disks among the drives: a source that starts with a partition table stands for its partitions
// holding FAT or NTFS, each a drive of its own read through its window.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/raw_volume.h"

namespace tallowin {

// A source text split into the path and the partition number "#N" names; no number when a file
// of that whole name exists or the text has no "#N" ending.
struct SourceName {
    std::string path;
    int partition = 0;
};
[[nodiscard]] SourceName splitSourceName(const std::string& text);

// The windows of the disk's partitions that hold FAT or NTFS, in partition order; empty when
// the disk holds no partition table. The drive table's PartitionReader.
[[nodiscard]] std::vector<platform::VolumeWindow> readablePartitions(platform::RawVolume& disk);

// What a source given for a drive is: a volume, or a disk and the partitions of it we read.
struct DiskSource {
    bool disk = false;  // it starts with a partition table
    std::vector<platform::VolumeWindow> readable;
};
// Empty (no disk) when the source cannot be opened: the drive's probe says why.
[[nodiscard]] DiskSource lookAtSource(const std::filesystem::path& source);

}  // namespace tallowin
