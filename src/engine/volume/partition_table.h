#pragma once
// Partition tables: a source that starts with an MBR (primary, extended and logical partitions)
// or a GPT (protective MBR, headers and entries checked by their CRCs, the backup used when the
// primary is damaged) is a disk, and each of its partitions is a volume of its own, read through
// a window that bounds every read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/volume/byte_reader.h"
#include "platform/raw_volume.h"

namespace tallowin {

enum class PartitionScheme { None, Mbr, Gpt };

struct Partition {
    int number = 0;             // MBR: 1-4 primary, 5 on the logical ones in chain order; GPT: entry index + 1
    std::uint64_t start = 0;    // bytes from the start of the disk
    std::uint64_t length = 0;   // bytes
    std::string type;           // "0x07", or the GPT type's name or GUID
    bool extended = false;      // an MBR extended partition: a container, never a volume
    bool beyondDisk = false;    // the entry points past the disk's end: refused, never read
    std::uint8_t fileSystem = 0;  // kFs* of its first sector (0 when refused or unknown)
};

struct PartitionTable {
    PartitionScheme scheme = PartitionScheme::None;
    std::uint32_t sectorSize = 512;  // the size of the table's logical blocks
    bool backupHeaderUsed = false;   // GPT: the primary header or its entries were damaged
    std::vector<Partition> partitions;
    std::vector<std::string> problems;  // what was refused or repaired, a sentence each

    // The partitions holding FAT or NTFS, which are read as drives.
    [[nodiscard]] std::vector<const Partition*> readable() const;
    [[nodiscard]] const Partition* find(int number) const;
};

// Whether the sector is a FAT or NTFS boot sector: then the source is a volume, not a disk, even
// when its bytes at 0x1BE look like partition entries.
[[nodiscard]] bool isVolumeBootSector(ByteSpan sector);

// Reads the partition table of `disk`; scheme None when it has none (a volume, or unknown bytes).
// Every partition inside the disk has its file system probed through its window.
[[nodiscard]] PartitionTable readPartitionTable(platform::RawVolume& disk);

// The window a partition is read through.
[[nodiscard]] platform::VolumeWindow windowOf(const Partition& partition);

// "MBR", "GPT".
[[nodiscard]] std::string schemeName(PartitionScheme scheme);
// "FAT16", "FAT32", "NTFS" or "-".
[[nodiscard]] std::string fileSystemName(std::uint8_t kind);

// CRC-32 (IEEE 802.3), as the GPT headers and entry arrays carry it.
[[nodiscard]] std::uint32_t crc32(ByteSpan bytes, std::uint32_t crc = 0);

}  // namespace tallowin
