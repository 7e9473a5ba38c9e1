/*
 * Reads an NTFS volume's geometry from its boot sector and finds the extents of its MFT.
 * ReadNTFSGeometry clears the geometry fields, reads the boot sector and applies it when
 * parseNtfsBootSector accepts it, refreshing the cache entry for the drive when that entry
 * differs. Only when parsing fails does it fall back to a cached entry whose source, boot-sector
 * hash and serial all match the sector just read. LocateMFT needs that geometry: it reads the
 * MFT's first record at MFTStart, derives the record size from its update-sequence count, applies
 * fixups, and keeps the decoded $DATA runs only as far as they stay inside both volume and device.
 */
#include "engine/ntfs/ntfs_geometry.h"

#include <algorithm>
#include <vector>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/geometry_cache.h"
#include "engine/ntfs/ntfs_layout.h"
#include "engine/ntfs/run_list.h"
#include "platform/host_path.h"

namespace tallowin {

using namespace ntfs_layout;

namespace {

bool isSectorSize(std::uint64_t bytes)
{
    // Accepts exactly 512, 1024, 2048 and 4096; the mask test is true only for powers of two.
    return bytes >= 512 && bytes <= 4096 && (bytes & (bytes - 1)) == 0;
}

// Largest cluster the engine reads: NTFS itself stops at 2 MiB.
constexpr std::uint64_t kMaxBytesPerCluster = std::uint64_t {1} << 31;

// Whether a set of geometry values hangs together: a sector size devices use, a cluster size
// in range, counts that agree with each other, an MFT cluster.
bool consistent(const NtfsBootValues& g)
{
    // ClusterCount must equal the rounded-down quotient exactly, and an MFTStart of 0 is refused,
    // which LocateMFT also treats as no MFT.
    return isSectorSize(g.BytesPerSector) && g.SectorPerCluster > 0 && g.SectorPerCluster <= kMaxBytesPerCluster
        && g.BytesPerCluster == g.SectorPerCluster * g.BytesPerSector && g.BytesPerCluster <= kMaxBytesPerCluster
        && g.ClusterCount == g.SectorCount / g.SectorPerCluster && g.MFTStart > 0;
}

void apply(const NtfsBootValues& g, VolumeAccess& volume, NtfsState& ntfs)
{
    // Only geometry, MFT start and serial are set; the record size and MFT runs are left for
    // LocateMFT.
    auto& v = volume.state;
    v.BytesPerSector = g.BytesPerSector;
    v.SectorPerCluster = g.SectorPerCluster;
    v.BytesPerCluster = g.BytesPerCluster;
    v.SectorCount = g.SectorCount;
    v.ClusterCount = g.ClusterCount;
    ntfs.MFTStart = g.MFTStart;
    ntfs.VolumeSerial = g.VolumeSerial;
}

}  // namespace

std::optional<std::uint64_t> sectorsPerClusterFromByte(std::uint8_t value)
{
    // A zero byte is read as 8 sectors per cluster.
    if (value == 0)
        return 8;
    if (value <= 0x80)  // 0x80 is a count: 128 sectors, the 64 KiB clusters of 512-byte sectors
        return value;
    // Bytes above 0x80 are negative powers of two: 0xF4 is −12 as a signed byte, giving 2^12 =
    // 4096 sectors, while 0x81 gives a shift of 127 and is refused.
    const int shift = -static_cast<int>(static_cast<std::int8_t>(value));
    if (shift > 20)  // beyond any cluster size (2^20 sectors of 512 bytes is 512 MiB)
        return std::nullopt;
    return std::uint64_t {1} << shift;
}

std::optional<NtfsBootValues> parseNtfsBootSector(ByteSpan sector)
{
    if (sector.size() < boot::kMinimumSize)
        return std::nullopt;
    NtfsBootValues g;
    g.BytesPerSector = u16(sector, boot::kBytesPerSector);
    if (!isSectorSize(g.BytesPerSector))
        return std::nullopt;
    const auto spc = sectorsPerClusterFromByte(u8(sector, boot::kSectorsPerCluster));
    if (!spc)
        return std::nullopt;
    g.SectorPerCluster = *spc;
    // At most 2^20 sectors of 4096 bytes is 2^32, so the product cannot overflow; consistent then
    // refuses anything above kMaxBytesPerCluster.
    g.BytesPerCluster = g.SectorPerCluster * g.BytesPerSector;
    g.SectorCount = u64(sector, boot::kTotalSectors);
    // A partial cluster at the end of the volume is not counted.
    g.ClusterCount = g.SectorCount / g.SectorPerCluster;
    g.MFTStart = u64(sector, boot::kMftCluster);
    g.VolumeSerial = u64(sector, boot::kVolumeSerial);
    if (!consistent(g))
        return std::nullopt;
    return g;
}

std::string bootSectorHash(ByteSpan sector)
{
    // FNV-1a, in hexadecimal.
    std::uint64_t h = 14695981039346656037ull;
    // Only the first 512 bytes are hashed, so larger sectors are identified by their start alone.
    for (std::size_t i = 0; i < std::min<std::size_t>(sector.size(), 512); ++i)
        h = (h ^ std::to_integer<std::uint8_t>(sector[i])) * 1099511628211ull;
    static constexpr char kDigits[] = "0123456789abcdef";
    // Sixteen hex digits, zero-padded, with the lowest nibble written last.
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4)
        text[static_cast<std::size_t>(i)] = kDigits[h & 0xF];
    return text;
}

bool ReadNTFSGeometry(VolumeAccess& volume, NtfsState& ntfs, const std::filesystem::path& geometryCacheFile,
                      const std::filesystem::path& source)
{
    // Cleared first, so a failed read leaves no earlier volume's values in these fields.
    auto& v = volume.state;
    v.SectorPerCluster = 0;
    v.BytesPerCluster = 0;
    v.SectorCount = 0;
    v.ClusterCount = 0;
    ntfs.MFTStart = 0;
    ntfs.VolumeSerial = 0;

    std::vector<std::byte> bootSector;
    if (!volume.ProbeSectorSize(bootSector))
        return false;
    const ByteSpan sector(bootSector);
    // The cache is used only when both a cache file and a source are given.
    const bool cacheInPlay = !geometryCacheFile.empty() && !source.empty();
    const auto sourceText = platform::utf8FromPath(source);
    const auto hash = bootSectorHash(sector);

    // What was just read wins whenever it holds.
    if (const auto g = parseNtfsBootSector(sector)) {
        apply(*g, volume, ntfs);
        if (cacheInPlay) {
            CachedGeometry c;
            c.SectorPerCluster = g->SectorPerCluster;
            c.BytesPerCluster = g->BytesPerCluster;
            c.SectorCount = g->SectorCount;
            c.MFTStart = g->MFTStart;
            c.BytesPerSector = g->BytesPerSector;
            c.ClusterCount = g->ClusterCount;
            c.VolumeSerial = g->VolumeSerial;
            c.Source = sourceText;
            c.BootHash = hash;
            // The entry is written only when the stored one differs, and a failed write does not
            // fail the geometry read.
            if (readGeometryCache(geometryCacheFile, v.Drive) != c)
                (void)writeGeometryCache(geometryCacheFile, v.Drive, c);
        }
        return true;
    }

    if (!cacheInPlay)
        return false;
    const auto cached = readGeometryCache(geometryCacheFile, v.Drive);
    // VolumeSerial in the cache is optional: a missing one fails this comparison, so the
    // dereference below always has a value.
    if (!cached || cached->Source != sourceText || cached->BootHash != hash
        || cached->VolumeSerial != u64(sector, boot::kVolumeSerial))
        return false;
    NtfsBootValues g;
    g.BytesPerSector = static_cast<std::uint32_t>(std::min<std::uint64_t>(cached->BytesPerSector, UINT32_MAX));
    g.SectorPerCluster = cached->SectorPerCluster;
    g.BytesPerCluster = cached->BytesPerCluster;
    g.SectorCount = cached->SectorCount;
    g.ClusterCount = cached->ClusterCount;
    g.MFTStart = cached->MFTStart;
    g.VolumeSerial = *cached->VolumeSerial;
    // Cached values must pass the same checks as a freshly parsed boot sector.
    if (!consistent(g))
        return false;
    apply(g, volume, ntfs);
    return true;
}

std::uint64_t ClusterToSectorNTFS(const TVolumeState& v, std::uint64_t cluster)
{
    // Saturates at UINT64_MAX instead of wrapping; with SectorPerCluster 0, every cluster maps to
    // sector 0.
    if (v.SectorPerCluster != 0 && cluster > UINT64_MAX / v.SectorPerCluster)
        return UINT64_MAX;
    return cluster * v.SectorPerCluster;
}

bool LocateMFT(VolumeAccess& volume, NtfsState& ntfs)
{
    ntfs.MFTRunStart.clear();
    ntfs.MFTRunLength.clear();
    const auto& v = volume.state;
    // Geometry must already be applied, and MFTStart must lie inside the volume.
    if (v.BytesPerSector == 0 || ntfs.MFTStart == 0 || ntfs.MFTStart >= v.ClusterCount)
        return false;

    const auto firstSector = ClusterToSectorNTFS(v, ntfs.MFTStart);
    std::vector<std::byte> buffer(v.BytesPerSector);
    if (!volume.ReadSector(firstSector, buffer) || !hasFileSignature(buffer))
        return false;

    // Each update-sequence entry after the first guards one 512-byte block of the record.
    const std::uint64_t count = u16(ByteSpan(buffer), record::kUpdateSequenceCount);
    if (count < 2)
        return false;
    // Worked example: a count of 3 gives 2 × 512 = 1024 bytes, and 9 gives 4096; only powers of
    // two from 1024 to 65536 pass.
    const std::uint64_t recordSize = (count - 1) * record::kFixupBlock;
    if (recordSize < 1024 || recordSize > 65536 || (recordSize & (recordSize - 1)) != 0)
        return false;
    ntfs.MFTRecordSize = static_cast<std::uint32_t>(recordSize);

    // Read whole sectors: a record smaller than a sector is read with its sector.
    const std::uint64_t readSize = (recordSize + v.BytesPerSector - 1) / v.BytesPerSector * v.BytesPerSector;
    buffer.assign(readSize, std::byte {0});
    if (!volume.ReadSector(firstSector, buffer))
        return false;
    const std::span<std::byte> record0(buffer.data(), recordSize);
    if (!applyFixups(record0))
        return false;

    const ByteSpan record(record0.data(), record0.size());
    std::uint64_t dataAt = 0;
    // The walk continues only while types are below $DATA, so it stops at the first attribute of
    // type $DATA or higher, and dataAt is set only when that attribute is $DATA.
    const auto end = forEachAttribute(record, [&](std::uint32_t type, std::uint64_t at, std::uint64_t) {
        if (type == kAttrData)
            dataAt = at;
        return type < kAttrData;
    });
    if (dataAt == 0 || end == WalkEnd::Malformed)
        return false;
    // A resident $DATA has no run list to give the MFT's place.
    if (u8(record, dataAt + attr::kNonResident) == 0)
        return false;
    const std::uint64_t length = u32(record, dataAt + attr::kLength);
    const std::uint64_t runsAt = u16(record, dataAt + attr::kRunListOffset);
    if (length < attr::kNonResidentHeaderSize || runsAt >= length)
        return false;

    // The MFT lies inside the volume: a list that leaves it is damaged and is followed only up
    // to that point. A device that ends before the volume does (an image copied in part) keeps
    // the part of the MFT it holds, and the MFT is never larger than the device.
    const std::uint64_t volumeClusters = v.ClusterCount;
    // A device size of 0 is read as unknown, and then the volume's cluster count is the limit.
    std::uint64_t deviceClusters = volumeClusters;
    if (const auto deviceBytes = volume.volumeSize(); deviceBytes > 0)
        deviceClusters = std::min(deviceClusters, deviceBytes / v.BytesPerCluster);
    std::uint64_t total = 0;
    const auto runs = DecodeRunList(record.subspan(dataAt + runsAt, length - runsAt));
    for (const auto& e : runs.extents) {
        if (!extentsInsideVolume({e}, volumeClusters) || e.firstCluster >= deviceClusters)
            break;
        // A device of 1000 clusters with an extent at 900 of 200 clusters keeps 100 clusters, and
        // the check below then ends the list.
        const std::uint64_t onDevice = std::min(e.clusterCount, deviceClusters - e.firstCluster);
        if (onDevice > deviceClusters - total)
            break;
        ntfs.MFTRunStart.push_back(e.firstCluster);
        ntfs.MFTRunLength.push_back(onDevice);
        total += onDevice;
        if (onDevice < e.clusterCount)
            break;
    }
    // True may come with no extents at all, when the very first run leaves the volume or lies past
    // the device.
    return true;
}

}  // namespace tallowin
