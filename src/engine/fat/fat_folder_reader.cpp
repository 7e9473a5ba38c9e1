/*
 * Turns a folder reference into the clusters holding its entries, then into sector runs, and
 * openFolder wraps those runs in a FatEntryStream. The stream reads each run in pieces of up to 1
 * MiB into a buffer owned by the caller and reused between folders, hands out one entry per call,
 * and stops for good at the end mark, a failed read, the end of the volume, or a deleted folder
 * whose first entry is not its own "." entry.
 */
#include "engine/fat/fat_folder_reader.h"

#include <algorithm>
#include <utility>

#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_geometry.h"

namespace tallowin {
namespace {

constexpr std::uint32_t kFat32RootCluster = 2;
// 1 << 20 bytes is 1 MiB per read: 2048 sectors of 512 bytes.
constexpr std::uint64_t kDirReadPieceBytes = std::uint64_t {1} << 20;

}  // namespace

bool hasFixedRoot(const TVolumeState& v)
{
    return v.FsKind != kFsFat32;
}

std::vector<std::uint32_t> folderClusters(const TVolumeState& v, const FatState& fat, const FatFolderRef& folder)
{
    if (folder.root && hasFixedRoot(v))
        return {};
    // Clusters 0 and 1 and any number at or past the table's entry count give no clusters.
    const std::uint32_t start = folder.root ? kFat32RootCluster : folder.cluster;
    if (start < kFat32RootCluster || start >= fatEntryCount(fat))
        return {};
    // The chain of a deleted folder was freed, so only its first cluster is kept.
    if (folder.deleted)
        return {start};
    return v.FsKind == kFsFat32 ? GetFAT32Chain(fat, start) : GetFAT16Chain(fat, start);
}

std::vector<std::uint32_t> readableFolderClusters(const TVolumeState& v, const FatState& fat, const FatFolderRef& folder)
{
    auto clusters = folderClusters(v, fat, folder);
    // A first cluster in use again belongs to other data, so the folder is given no clusters to
    // read.
    if (folder.deleted && !clusters.empty() && !clusterIsFree(fat, v.FsKind == kFsFat32, clusters.front()))
        clusters.clear();
    return clusters;
}

FatEntryStream openFolder(VolumeAccess& volume, const FatState& fat, const FatFolderRef& folder,
                          std::span<const std::uint32_t> clusters, std::vector<std::byte>& buffer)
{
    const auto& v = volume.state;
    const bool fixedRoot = folder.root && hasFixedRoot(v);
    // An empty run list gives a stream whose first next() returns nothing.
    if (!fixedRoot && clusters.empty())
        return FatEntryStream(volume, {}, buffer);
    auto runs = folderSectorRuns(v, fat, folder, clusters);
    // Only a deleted folder gets the "." check, against its own first cluster.
    const auto expectDot = folder.deleted ? std::optional<std::uint32_t>(folder.cluster) : std::nullopt;
    return FatEntryStream(volume, std::move(runs), buffer, expectDot);
}

std::vector<SectorRun> folderSectorRuns(const TVolumeState& v, const FatState& fat, const FatFolderRef& folder,
                                        std::span<const std::uint32_t> clusters)
{
    if (folder.root && hasFixedRoot(v))
        return {{fat.geometry.FirstRootSector, fat.geometry.RootDirSectors}};
    std::vector<SectorRun> runs;
    for (const auto& run : consecutiveRuns(clusters))
        runs.push_back({ClusterToSector(v, fat.geometry, run.first), run.count * v.SectorPerCluster});
    return runs;
}

FatEntryStream::FatEntryStream(VolumeAccess& volume, std::vector<SectorRun> runs, std::vector<std::byte>& buffer,
                               std::optional<std::uint32_t> expectDotOf)
    : volume_(volume), runs_(std::move(runs)), buffer_(buffer), expectDotOf_(expectDotOf)
{
    const std::uint64_t bytesPerSector = volume_.state.BytesPerSector;
    // volumeSectors_ stays 0 when the sector size is 0, which turns off the end-of-volume clipping
    // in fill.
    if (bytesPerSector != 0)
        volumeSectors_ = volume_.volumeSize() / bytesPerSector;
}

bool FatEntryStream::fill()
{
    const std::uint64_t bytesPerSector = volume_.state.BytesPerSector;
    if (bytesPerSector == 0)
        return false;
    // Steps past runs already read and runs of zero sectors.
    while (run_ < runs_.size() && sectorInRun_ >= runs_[run_].count) {
        ++run_;
        sectorInRun_ = 0;
    }
    if (run_ >= runs_.size())
        return false;
    const auto& run = runs_[run_];
    const std::uint64_t sector = run.sector + sectorInRun_;
    // At most the rest of the run and at most 1 MiB of sectors, but never less than one sector
    // even when a sector is larger than 1 MiB.
    std::uint64_t count = std::min(run.count - sectorInRun_, std::max<std::uint64_t>(kDirReadPieceBytes / bytesPerSector, 1));
    if (volumeSectors_ != 0) {
        // A folder that runs off the volume is damaged: what lies inside is read, then it ends.
        if (sector < run.sector || sector >= volumeSectors_)
            return false;
        // A run of 100 sectors starting 10 sectors before the volume's end reads those 10, and
        // runs_ is cut after this run so the next fill finds nothing left.
        if (count > volumeSectors_ - sector) {
            count = volumeSectors_ - sector;
            runs_.resize(run_ + 1);
            runs_[run_].count = sectorInRun_ + count;
        }
    }
    const std::size_t bytes = static_cast<std::size_t>(count * bytesPerSector);
    if (buffer_.size() < bytes)
        buffer_.resize(bytes);
    if (!volume_.ReadSector(sector, std::span<std::byte>(buffer_.data(), bytes)))
        return false;
    sectorInRun_ += count;
    filled_ = bytes;
    pos_ = 0;
    return true;
}

std::optional<FatDirEntry> FatEntryStream::next()
{
    if (done_)
        return std::nullopt;
    // Refills until a whole entry is buffered; fill resets pos_, so any bytes left over from the
    // last piece are dropped.
    while (pos_ + kFatDirEntryBytes > filled_) {
        if (!fill()) {
            done_ = true;
            return std::nullopt;
        }
    }
    const FatDirEntry entry(ByteSpan(buffer_.data() + pos_, kFatDirEntryBytes));
    pos_ += kFatDirEntryBytes;
    // first_ turns false after the first entry, so the "." check applies to that entry alone.
    const bool first = std::exchange(first_, false);
    if (entry.isEnd() || (first && expectDotOf_ && !entry.isDotEntryOf(*expectDotOf_, volume_.state.FsKind == kFsFat32))) {
        // done_ keeps later calls from reading past the end mark or a failed "." check.
        done_ = true;
        return std::nullopt;
    }
    return entry;
}

}  // namespace tallowin
