/*
 * Turns a FAT find into a DataPlan of volume byte ranges and hands it to restoreFromPlan. When the
 * FAT still holds a chain within one cluster of the size, each run of consecutive clusters becomes
 * one range; otherwise the whole size is read from the first cluster onward.
 */
#include "engine/fat/fat_restore.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_geometry.h"

namespace tallowin {
namespace {

constexpr std::uint64_t kFirstDataCluster = 2;

// The chain from the first cluster when the FAT still holds one whose length fits the size
// (at most one cluster more or less); empty otherwise.
std::vector<std::uint32_t> usableChain(const TVolumeState& v, const FatState& fat, std::uint64_t cluster,
                                       std::uint64_t size)
{
    // A file no larger than one cluster reads the same either way, so its chain is not looked up.
    if (size < v.BytesPerCluster || cluster > std::numeric_limits<std::uint32_t>::max())
        return {};
    std::vector<std::uint32_t> chain;
    // Any other FsKind, such as the floppy's 12, gets no chain and is read contiguously.
    if (v.FsKind == kFsFat16)
        chain = GetFAT16Chain(fat, static_cast<std::uint32_t>(cluster));
    else if (v.FsKind == kFsFat32)
        chain = GetFAT32Chain(fat, static_cast<std::uint32_t>(cluster));
    if (chain.size() < 2)
        return {};
    // With 4096-byte clusters and size 10000, a 3-cluster chain (12288, gap 2288) or a 2-cluster
    // one (8192, gap 1808) is kept, but a 4-cluster one (16384, gap 6384) is not.
    const std::uint64_t chainBytes = chain.size() * v.BytesPerCluster;
    const std::uint64_t gap = chainBytes > size ? chainBytes - size : size - chainBytes;
    return gap <= v.BytesPerCluster ? chain : std::vector<std::uint32_t> {};
}

// The byte offset of a cluster on the volume; the largest value when it does not fit (nothing
// is read there).
std::uint64_t clusterOffset(const TVolumeState& v, const FatState& fat, std::uint64_t cluster)
{
    const std::uint64_t sector = ClusterToSector(v, fat.geometry, cluster);
    // The max with 1 keeps the division defined when BytesPerSector is 0.
    return sector > std::numeric_limits<std::uint64_t>::max() / std::max<std::uint64_t>(v.BytesPerSector, 1)
               ? std::numeric_limits<std::uint64_t>::max()
               : sector * v.BytesPerSector;
}

}  // namespace

DataPlan planFatFind(const TVolumeState& v, const FatState& fat, const Find& find)
{
    const std::uint64_t size = find.size;
    const std::uint64_t cluster = find.locator;
    if (size == 0)
        return refusedPlan(RestoreReason::NothingToRead);
    if (cluster < kFirstDataCluster || v.BytesPerSector == 0 || v.BytesPerCluster == 0)
        return refusedPlan(RestoreReason::Unlocatable);

    DataPlan plan;
    plan.size = size;
    const auto chain = usableChain(v, fat, cluster, size);
    if (chain.empty()) {
        const std::uint64_t offset = clusterOffset(v, fat, cluster);
        // The length is clamped so that offset plus length cannot pass the largest 64-bit value.
        plan.addVolume(offset, std::min(size, std::numeric_limits<std::uint64_t>::max() - offset));
        return plan;
    }
    std::uint64_t left = size;
    for (const auto& run : consecutiveRuns(chain)) {
        if (left == 0)
            break;
        // The last run is cut to what remains of the size.
        const std::uint64_t take = std::min(left, run.count * v.BytesPerCluster);
        plan.addVolume(clusterOffset(v, fat, run.first), take);
        left -= take;
    }
    // A chain one cluster short, such as the 8192-byte case above, leaves 1808 bytes unplanned,
    // and the detail carries that count.
    if (left != 0) {
        plan.shortfall = RestoreReason::DataEnded;
        plan.shortfallDetail = std::to_string(left);
    }
    return plan;
}

RestoreResult RestoreFileFAT(ReadContext& ctx, const FatState& fat, const Find& find, RestoreNames& names,
                             std::string_view listedName, std::size_t rowIndex)
{
    return restoreFromPlan(ctx, planFatFind(ctx.volume.state, fat, find), names, listedName, rowIndex);
}

}  // namespace tallowin
