/*
 * Walks the folder tree breadth first from the root, reading each folder's entries once. Live
 * chains are claimed and deleted entries noted into fat.claims. Live folders' first clusters go to
 * liveFolders, and markWholeChain optionally fills liveFiles.
 */
#include "engine/fat/fat_tree_survey.h"

#include <vector>

#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_claims.h"
#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_find.h"
#include "engine/fat/fat_folder_reader.h"
#include "engine/fat/fat_geometry.h"
#include "engine/volume/volume_state.h"

namespace tallowin {
namespace {

constexpr std::uint32_t kFirstDataCluster = 2;
constexpr std::uint32_t kFat32RootCluster = 2;

// Marks the chain of a live file of `size` bytes from `first` in `liveFiles` when it is whole
// (see surveyFatTree); leaves the map as it was otherwise.
void markWholeChain(const TVolumeState& v, const FatState& fat, std::uint32_t first, std::uint64_t size, ClusterBits& liveFiles,
                    const ClusterBits& liveFolders)
{
    const bool fat32 = v.FsKind == kFsFat32;
    const std::uint64_t clusterBytes = v.BytesPerCluster;
    if (size == 0 || clusterBytes == 0 || first < kFirstDataCluster)
        return;
    // These are the clusters the size needs, rounded up: 5000 bytes in 4096-byte clusters need 2.
    const std::uint64_t needed = (size + clusterBytes - 1) / clusterBytes;
    if (needed > liveFiles.size())
        return;
    // Marked as it is walked, so that a chain running into itself ends the walk at once.
    std::vector<std::uint32_t> chain;
    // The lambda resets only the clusters this call set, so files marked earlier keep theirs.
    const auto undo = [&] {
        for (const auto c : chain)
            liveFiles.reset(c);
    };
    std::uint32_t at = first;
    for (;;) {
        // The chain is not whole if it reaches a cluster already marked (by an earlier file, or by
        // this chain looping back), a live folder's first cluster, a free cluster, or one past the
        // table.
        if (at >= liveFiles.size() || liveFiles.test(at) || liveFolders.test(at) || clusterIsFree(fat, fat32, at))
            return undo();
        chain.push_back(at);
        liveFiles.set(at);
        const auto next = nextCluster(fat, fat32, at);
        if (!next)
            break;  // an end mark (a bad-cluster mark would be one too: either ends the file)
        // Reaching the needed count while a next cluster is still linked means the chain is longer
        // than the size.
        if (chain.size() == needed)
            return undo();  // longer than the size says
        at = *next;
    }
    // An end mark reached before the needed count means the chain is shorter than the size.
    if (chain.size() != needed)
        undo();
}

}  // namespace

bool surveyFatTree(ScanContext& ctx, FatState& fat, bool throughDeleted, ClusterBits& liveFolders, ClusterBits* liveFiles)
{
    const auto& v = ctx.volume.state;
    const bool fat32 = v.FsKind == kFsFat32;
    // This is the latest year plausibleFatFind accepts in a deleted entry's date.
    const int latestYear = currentYear() + 1;
    const std::uint64_t entries = fatEntryCount(fat);
    liveFolders.resize(entries);
    if (liveFiles)
        liveFiles->resize(entries);
    // This map keeps a folder cluster reached from several entries, or through a loop of folders,
    // from being read twice.
    ClusterBits queued(entries);
    std::vector<FatFolderRef> queue {FatFolderRef {0, true, false}};
    // No entry names a FAT32 root, so its chain is claimed and marked live here.
    if (!hasFixedRoot(v)) {
        claimLiveChain(v, fat, kFat32RootCluster);
        liveFolders.set(kFat32RootCluster);
    }
    std::vector<std::byte> buffer;
    for (std::size_t next = 0; next < queue.size(); ++next) {
        // The entry is copied, since push_back below may move the queue's storage.
        const FatFolderRef place = queue[next];
        const auto clusters = readableFolderClusters(v, fat, place);
        auto stream = openFolder(ctx.volume, fat, place, clusters, buffer);
        FatLongName longName;
        while (const auto entry = stream.next()) {
            if (!ctx.pumpAndCheck())
                return false;
            // Long-name parts gather until the short entry they belong to, and are dropped after
            // it.
            if (entry->isLongName()) {
                longName.add(*entry);
                continue;
            }
            const auto name = fatEntryName(*entry, longName);
            longName.clear();
            if (namesNothing(name))
                continue;
            const auto cluster = entry->firstCluster(fat32);
            const bool deleted = entry->isDeleted() || place.deleted;
            if (entry->isDirectory()) {
                // Out-of-range first clusters are skipped, which also keeps the bit maps' indices
                // in range.
                if (cluster < kFirstDataCluster || cluster >= entries)
                    continue;
                if (deleted) {
                    noteDeletedEntry(fat, cluster, 0, true);
                } else {
                    claimLiveChain(v, fat, cluster);
                    liveFolders.set(cluster);
                }
                // Deleted folders are walked only with throughDeleted, and their entries then
                // count as deleted through place.
                if ((throughDeleted || !deleted) && !queued.test(cluster)) {
                    queued.set(cluster);
                    queue.push_back({cluster, false, deleted});
                }
            } else if (!deleted) {
                claimLiveChain(v, fat, cluster);
                if (liveFiles)
                    markWholeChain(v, fat, cluster, entry->size(), *liveFiles, liveFolders);
            } else if (plausibleFatFind(*entry, cluster, v.ClusterCount, latestYear)) {
                noteDeletedEntry(fat, cluster, entry->size(), false);
            }
        }
    }
    return true;
}

}  // namespace tallowin
