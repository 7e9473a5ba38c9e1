/*
 * Reads partition tables into windows of the partitions that can be read, and splits "path#N"
 * source texts.
 */
#include "scan/disk_drives.h"

#include "engine/volume/partition_table.h"
#include "platform/host_path.h"

namespace tallowin {

SourceName splitSourceName(const std::string& text)
{
    const auto hash = text.rfind('#');
    std::error_code ec;
    // The suffix counts only if it is one to three digits after a non-empty path and no file bears
    // the whole text: "disk.img#2" gives {"disk.img", 2}, while "a#1234" stays whole.
    if (hash == std::string::npos || hash == 0 || hash + 1 >= text.size() || hash + 4 < text.size()
        || text.find_first_not_of("0123456789", hash + 1) != std::string::npos
        || std::filesystem::exists(platform::pathFromUtf8(text), ec))
        return {text, 0};
    return {text.substr(0, hash), std::stoi(text.substr(hash + 1))};
}

std::vector<platform::VolumeWindow> readablePartitions(platform::RawVolume& disk)
{
    std::vector<platform::VolumeWindow> windows;
    const auto table = readPartitionTable(disk);
    for (const auto* p : table.readable())
        windows.push_back(windowOf(*p));
    return windows;
}

DiskSource lookAtSource(const std::filesystem::path& source)
{
    DiskSource look;
    auto disk = platform::openRawVolume(source);
    if (!disk)
        return look;
    const auto table = readPartitionTable(*disk);
    // Any partition scheme makes the source a disk, even when none of its partitions is readable.
    look.disk = table.scheme != PartitionScheme::None;
    for (const auto* p : table.readable())
        look.readable.push_back(windowOf(*p));
    return look;
}

}  // namespace tallowin
