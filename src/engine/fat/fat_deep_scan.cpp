#include "engine/fat/fat_deep_scan.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_dir_path.h"
#include "engine/fat/fat_find.h"
#include "engine/fat/fat_geometry.h"
#include "engine/volume/volume_state.h"
#include "engine/volume_files.h"

namespace tallowin {
namespace {

// The data area goes by in pieces of this size (a whole number of clusters): large enough for
// one sequential pass at the pace of a plain copy, small enough to stay in the processor's
// cache between the read and the test of its clusters (larger pieces measured slower).
constexpr std::uint64_t kPieceBytes = std::uint64_t {256} << 10;
constexpr std::uint64_t kFirstDataCluster = 2;
constexpr std::uint64_t kShowScannedEvery = 10;
constexpr std::uint64_t kShowFoundEvery = 10;
constexpr std::uint64_t kFullPercent = 100;
constexpr int kBarPixelsPerPercent = 5;
constexpr char kSeparator = '\\';
constexpr auto kDot = std::byte {'.'};

// Whether a cluster starts as the first cluster of a folder does. Three bytes decide for
// nearly every cluster of file data; a candidate must then hold real "." and ".." entries,
// so that a file beginning with "..." is not read as a folder.
bool startsFolder(ByteSpan cluster)
{
    if (cluster.size() < 2 * kFatDirEntryBytes)
        return false;
    if (cluster[0] != kDot || cluster[kFatDirEntryBytes] != kDot || cluster[kFatDirEntryBytes + 1] != kDot)
        return false;
    return FatDirEntry(cluster.first(kFatDirEntryBytes)).isDotEntry() &&
           FatDirEntry(cluster.subspan(kFatDirEntryBytes, kFatDirEntryBytes)).isDotDotEntry();
}

// Whole percent of `done` out of `total`, rounded to the nearest.
int percentOf(std::uint64_t done, std::uint64_t total)
{
    return static_cast<int>((2 * kFullPercent * done + total) / (2 * total));
}

class DeepScanner {
public:
    DeepScanner(ScanContext& ctx, FatState& fat, Sender sender)
        : ctx_(ctx),
          fat_(fat),
          sender_(sender),
          fat32_(ctx.volume.state.FsKind == kFsFat32),
          latestYear_(currentYear() + 1),
          paths_(ctx, fat)
    {
    }

    void run()
    {
        const auto& v = ctx_.volume.state;
        const std::uint64_t clusterBytes = v.BytesPerCluster;
        if (clusterBytes < 2 * kFatDirEntryBytes || clusterBytes != v.SectorPerCluster * v.BytesPerSector)
            return;
        const std::uint64_t last = lastDataCluster(ctx_.volume, fat_.geometry);
        if (last < kFirstDataCluster)
            return;
        const std::uint64_t total = last - kFirstDataCluster + 1;
        const std::uint64_t perPiece = std::max<std::uint64_t>(kPieceBytes / clusterBytes, 1);
        ctx_.progress.step(sender_, ScanStep::SearchClusters);
        for (std::uint64_t done = 0; done < total;) {
            if (!ctx_.pumpAndCheck())
                return;
            const std::uint64_t count = std::min(perPiece, total - done);
            const int percent = percentOf(done + count, total);
            ctx_.progress.percent(sender_, percent, percent * kBarPixelsPerPercent);
            const auto piece = read(kFirstDataCluster + done, count, clusterBytes);
            for (std::uint64_t k = 0; k < count; ++k) {
                const auto cluster = piece.subspan(k * clusterBytes, clusterBytes);
                if (startsFolder(cluster) && !scanFolder(cluster))
                    return;
            }
            done += count;
        }
    }

private:
    // `count` clusters from `first` on. A failed read is retried cluster by cluster, so a bad
    // sector costs only its own cluster; what still fails reads as zeros and holds no folder.
    ByteSpan read(std::uint64_t first, std::uint64_t count, std::uint64_t clusterBytes)
    {
        const auto& v = ctx_.volume.state;
        const auto& g = fat_.geometry;
        buffer_.resize(static_cast<std::size_t>(count * clusterBytes));
        const std::span<std::byte> piece(buffer_);
        if (!ctx_.volume.ReadSector(ClusterToSector(v, g, first), piece)) {
            for (std::uint64_t k = 0; k < count; ++k)
                (void)ctx_.volume.ReadSector(ClusterToSector(v, g, first + k), piece.subspan(k * clusterBytes, clusterBytes));
        }
        return piece;
    }

    // Records the deleted files of one folder's first cluster; false when the run was stopped.
    bool scanFolder(ByteSpan cluster)
    {
        const std::uint32_t self = FatDirEntry(cluster.first(kFatDirEntryBytes)).firstCluster(fat32_);
        const std::uint32_t parent = FatDirEntry(cluster.subspan(kFatDirEntryBytes, kFatDirEntryBytes)).firstCluster(fat32_);
        std::optional<std::string> folder;  // rebuilt when the first find needs it
        FatLongName longName;
        for (std::uint64_t at = 0; at + kFatDirEntryBytes <= cluster.size(); at += kFatDirEntryBytes) {
            if (!ctx_.pumpAndCheck())
                return false;
            const FatDirEntry entry(cluster.subspan(at, kFatDirEntryBytes));
            if (entry.isEnd())
                break;
            if (entry.isLongName()) {
                longName.add(entry);
                continue;
            }
            if (entry.isDirectory()) {
                longName.clear();
                continue;
            }
            const auto name = fatEntryName(entry, longName);
            longName.clear();
            if (namesNothing(name))
                continue;
            const auto scanned = ctx_.finds.scanned();
            if (scanned % kShowScannedEvery == 0)
                ctx_.progress.scanned(sender_, scanned);
            if (!entry.isDeleted() || !ctx_.finds.wants(name))
                continue;
            const auto first = entry.firstCluster(fat32_);
            if (!plausibleFatFind(entry, first, ctx_.volume.state.ClusterCount, latestYear_))
                continue;
            if (!folder) {
                folder = ctx_.volume.state.Drive + kSeparator + paths_.GetDirPath(self, parent);
                if (!ctx_.ScanActive.load())
                    return false;  // the walk was cut short: its path would be wrong
            }
            // A name in use again in that folder is the file the user has now.
            if (ctx_.files.fileExists(*folder + name))
                continue;
            recordFatFind(ctx_, FindOrigin::FatDeepEntry, sender_, kShowFoundEvery, *folder, name, entry, first);
        }
        return true;
    }

    ScanContext& ctx_;
    FatState& fat_;
    Sender sender_;
    bool fat32_;
    int latestYear_;
    FatDirPaths paths_;
    std::vector<std::byte> buffer_;
};

}  // namespace

void FATFind2(ScanContext& ctx, FatState& fat, Sender sender)
{
    if (ctx.ScanActive.load()) {
        DeepScanner scanner(ctx, fat, sender);
        scanner.run();
    }
    // The recycle-bin step that follows a deep scan finds the run over and lists nothing.
    ctx.ScanActive.store(false);
}

}  // namespace tallowin
