/*
 * Reads the boot sector into the volume state and TFATGeometry, then loads the whole table in
 * pieces using that geometry; ClusterToSector, lastDataCluster and fatEntryCount derive sectors
 * and counts from the same fields, so ReadFATGeometry has to run before the others. Drive A: skips
 * the boot sector fields and takes fixed floppy values instead, once the sector size has been
 * probed.
 */
#include "engine/fat/fat_geometry.h"

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

#include "engine/volume/byte_reader.h"

namespace tallowin {
namespace {

// Boot sector fields (byte offsets into sector 0).
constexpr std::uint64_t kOffSectorsPerCluster = 13;
constexpr std::uint64_t kOffReservedSectors = 14;
constexpr std::uint64_t kOffNumberOfFats = 16;
constexpr std::uint64_t kOffRootEntries = 17;
constexpr std::uint64_t kOffTotalSectors16 = 19;
constexpr std::uint64_t kOffSectorsPerFat16 = 22;
constexpr std::uint64_t kOffTotalSectors32 = 32;
constexpr std::uint64_t kOffSectorsPerFat32 = 36;

constexpr std::uint64_t kDirEntryBytes = 32;
// A FAT whose data area has fewer clusters than this packs 12-bit entries.
constexpr std::uint64_t kFat12ClusterLimit = 4085;
// FAT32 numbers clusters in 28 bits: no real table is larger than this.
constexpr std::uint64_t kLargestFatBytes = std::uint64_t {4} << 28;
// 4 MiB per read.
constexpr std::uint64_t kFatReadPieceBytes = std::uint64_t {4} << 20;

// The 1.44 MB floppy in drive A:.
constexpr std::uint64_t kFloppySectorPerCluster = 1;
constexpr std::uint64_t kFloppyReservedSectors = 1;
constexpr std::uint32_t kFloppyNumberOfFats = 2;
constexpr std::uint64_t kFloppySectorsPerFat = 9;
constexpr std::uint64_t kFloppySectorCount = 2880;
constexpr std::uint64_t kFloppyRootDirSectors = 14;

bool isFloppyDrive(std::string_view drive)
{
    // Matches a drive name starting with "A:" or "a:"; anything after it is ignored.
    return drive.size() >= 2 && (drive[0] == 'A' || drive[0] == 'a') && drive[1] == ':';
}

void setFloppyGeometry(TVolumeState& v, TFATGeometry& g)
{
    v.FsKind = kFsFat12;
    v.SectorPerCluster = kFloppySectorPerCluster;
    v.BytesPerCluster = kFloppySectorPerCluster * v.BytesPerSector;
    v.SectorCount = kFloppySectorCount;
    // With one sector per cluster the cluster count is the sector count, 2880.
    v.ClusterCount = kFloppySectorCount;
    g.ReservedSectors = kFloppyReservedSectors;
    g.NumberOfFATs = kFloppyNumberOfFats;
    g.SectorsPerFAT = kFloppySectorsPerFat;
    g.RootDirSectors = kFloppyRootDirSectors;
    // One reserved sector plus two tables of 9 sectors: the root starts at sector 19.
    g.FirstRootSector = kFloppyReservedSectors + kFloppyNumberOfFats * kFloppySectorsPerFat;
    g.FATBytes = std::uint64_t {v.BytesPerSector} * kFloppySectorsPerFat;
    g.EntryBits = 12;
}

// Whether a volume reported as FAT16 really packs 12-bit entries: decided, as FAT itself
// decides it, by the number of clusters in its data area.
std::uint8_t entryBitsOf(ByteSpan boot, const TVolumeState& v, const TFATGeometry& g)
{
    if (v.FsKind == kFsFat32)
        return 32;
    // The total comes from the 32-bit field, else the 16-bit field, else the count already held in
    // v.
    std::uint64_t total = u32(boot, kOffTotalSectors32);
    if (total == 0)
        total = u16(boot, kOffTotalSectors16);
    if (total == 0)
        total = v.SectorCount;
    const std::uint64_t rootEntries = u16(boot, kOffRootEntries);
    // Rounds up: 224 root entries of 32 bytes on 512-byte sectors take 14 sectors.
    const std::uint64_t rootSectors = (rootEntries * kDirEntryBytes + v.BytesPerSector - 1) / v.BytesPerSector;
    const std::uint64_t dataStart = g.FirstRootSector + rootSectors;
    // Total 20000, data start 33, 4 sectors per cluster: 4991 clusters, not below 4085, so 16-bit
    // entries.
    const std::uint64_t clusters = total > dataStart ? (total - dataStart) / v.SectorPerCluster : 0;
    return clusters < kFat12ClusterLimit ? 12 : 16;
}

}  // namespace

bool ReadFATGeometry(VolumeAccess& volume, FatState& fat)
{
    auto& v = volume.state;
    auto& g = fat.geometry;
    // Cleared first, so a failed read leaves zero sizes rather than those of an earlier volume.
    v.BytesPerCluster = 0;
    v.SectorPerCluster = 0;
    v.SectorCount = 0;

    std::vector<std::byte> boot;
    if (!volume.ProbeSectorSize(boot))
        return false;
    if (isFloppyDrive(v.Drive)) {
        setFloppyGeometry(v, g);
        return true;
    }
    const ByteSpan b(boot);
    const std::uint64_t sectorsPerCluster = u8(b, kOffSectorsPerCluster);
    // A zero here would divide by zero when the cluster count is computed below.
    if (sectorsPerCluster == 0)
        return false;
    const bool fat32 = v.FsKind == kFsFat32;
    v.SectorPerCluster = sectorsPerCluster;
    g.ReservedSectors = u16(b, kOffReservedSectors);
    g.NumberOfFATs = u8(b, kOffNumberOfFats);
    g.SectorsPerFAT = fat32 ? u32(b, kOffSectorsPerFat32) : u16(b, kOffSectorsPerFat16);
    v.SectorCount = u32(b, kOffTotalSectors32);
    // The root region, or FAT32's data area, starts after the reserved sectors and every copy of
    // the table.
    g.FirstRootSector = g.SectorsPerFAT * g.NumberOfFATs + g.ReservedSectors;
    if (v.SectorCount == 0) {
        // Rough upper bound from the table's size; only filters and block counts use it.
        const std::uint64_t product = std::uint64_t {v.BytesPerSector} * g.SectorsPerFAT * (fat32 ? 8 : 4);
        v.SectorCount = product > g.FirstRootSector ? product - g.FirstRootSector : 0;
    }
    // Rounds down, unlike entryBitsOf; a volume with no root entries, as FAT32 has, gets one
    // cluster's worth of sectors.
    g.RootDirSectors = std::uint64_t {u16(b, kOffRootEntries)} * kDirEntryBytes / v.BytesPerSector;
    if (g.RootDirSectors == 0)
        g.RootDirSectors = v.SectorPerCluster;
    v.BytesPerCluster = v.SectorPerCluster * v.BytesPerSector;
    // Divides every sector of the volume, reserved and table sectors included, by the cluster
    // size.
    v.ClusterCount = v.SectorCount / v.SectorPerCluster;
    g.FATBytes = std::uint64_t {v.BytesPerSector} * g.SectorsPerFAT;
    g.EntryBits = entryBitsOf(b, v, g);
    return true;
}

bool LoadFATTable(VolumeAccess& volume, FatState& fat)
{
    fat.FATTable.clear();
    const auto& g = fat.geometry;
    const std::uint64_t bytesPerSector = volume.state.BytesPerSector;
    // The table must be nonempty, at most 1 GiB and a whole number of sectors, as it is read
    // sector by sector.
    if (bytesPerSector == 0 || g.FATBytes == 0 || g.FATBytes > kLargestFatBytes || g.FATBytes % bytesPerSector != 0)
        return false;
    const std::uint64_t volumeBytes = volume.volumeSize();
    if (volumeBytes != 0) {
        // The division keeps ReservedSectors * bytesPerSector from overflowing before the table is
        // checked to fit inside the volume.
        if (g.ReservedSectors > volumeBytes / bytesPerSector)
            return false;
        const std::uint64_t start = g.ReservedSectors * bytesPerSector;
        if (g.FATBytes > volumeBytes - start)
            return false;
    }
    std::vector<std::byte> table(g.FATBytes);
    // A whole number of sectors close to 4 MiB: 8192 sectors of 512 bytes.
    const std::uint64_t piece = std::max<std::uint64_t>(kFatReadPieceBytes / bytesPerSector, 1) * bytesPerSector;
    for (std::uint64_t done = 0; done < g.FATBytes; done += piece) {
        const std::uint64_t length = std::min(piece, g.FATBytes - done);
        const std::span<std::byte> part(table.data() + done, length);
        if (!volume.ReadSector(g.ReservedSectors + done / bytesPerSector, part))
            return false;
    }
    // FATTable is set only when every piece was read; after any failure it stays empty from the
    // clear above.
    fat.FATTable = std::move(table);
    return true;
}

std::uint64_t ClusterToSector(const TVolumeState& v, const TFATGeometry& g, std::uint64_t cluster)
{
    constexpr std::uint64_t kFirstDataCluster = 2;
    // FAT12 and FAT16 data starts after the fixed root region; FAT32 data starts right after the
    // tables.
    const bool fixedRoot = v.FsKind == kFsFat12 || v.FsKind == kFsFat16;
    const std::uint64_t dataStart = g.FirstRootSector + (fixedRoot ? g.RootDirSectors : 0);
    const std::uint64_t perCluster = v.SectorPerCluster;
    if (cluster < kFirstDataCluster) {
        // Clusters 0 and 1 map to sectors before the data start, clamped at sector 0.
        const std::uint64_t back = (kFirstDataCluster - cluster) * perCluster;
        return dataStart > back ? dataStart - back : 0;
    }
    const std::uint64_t index = cluster - kFirstDataCluster;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // Saturates at the largest value instead of wrapping around.
    if (perCluster != 0 && index > (kMax - dataStart) / perCluster)
        return kMax;
    // Data start 500 with 8 sectors per cluster: cluster 2 is at sector 500, cluster 10 at 564.
    return dataStart + index * perCluster;
}

std::uint64_t lastDataCluster(VolumeAccess& volume, const TFATGeometry& g)
{
    constexpr std::uint64_t kFirstDataCluster = 2;
    const auto& v = volume.state;
    std::uint64_t sectors = v.SectorCount;
    const std::uint64_t bytes = volume.volumeSize();
    // Takes the smaller of the recorded sector count and the volume's actual size.
    if (bytes != 0 && v.BytesPerSector != 0)
        sectors = std::min(sectors, bytes / v.BytesPerSector);
    const std::uint64_t dataStart = ClusterToSector(v, g, kFirstDataCluster);
    if (v.SectorPerCluster == 0 || sectors <= dataStart || (sectors - dataStart) / v.SectorPerCluster == 0)
        return kFirstDataCluster - 1;
    // 10000 sectors, data start 500, 8 per cluster: 1187 whole clusters, so the last is cluster
    // 1188.
    return kFirstDataCluster - 1 + (sectors - dataStart) / v.SectorPerCluster;
}

std::uint64_t fatEntryCount(const FatState& fat)
{
    // EntryBits 0 counts as 16; a 6144-byte table with 12-bit entries holds 4096 entries.
    const std::uint64_t bits = fat.geometry.EntryBits == 0 ? 16 : fat.geometry.EntryBits;
    return fat.FATTable.size() * 8 / bits;
}

}  // namespace tallowin
