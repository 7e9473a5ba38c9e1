#include "engine/fat/fat_restore.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_claims.h"
#include "engine/fat/fat_geometry.h"

namespace tallowin {
namespace {

constexpr std::uint64_t kFirstDataCluster = 2;

// The byte offset of a cluster on the volume; the largest value when it does not fit (nothing
// is read there).
std::uint64_t clusterOffset(const TVolumeState& v, const FatState& fat, std::uint64_t cluster)
{
    const std::uint64_t sector = ClusterToSector(v, fat.geometry, cluster);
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
    const auto chain = fittingChain(v, fat, cluster, size);
    std::vector<ClusterRun> runs;
    if (!chain.empty()) {
        runs = consecutiveRuns(chain);
    } else if (const auto* settled = settledFile(fat, cluster, size); settled != nullptr && find.onFat()) {
        const auto rebuilt = rebuiltRuns(fat, *settled);
        runs.assign(rebuilt.begin(), rebuilt.end());
        plan.rebuilt = !runs.empty();
    }
    if (runs.empty()) {
        const std::uint64_t offset = clusterOffset(v, fat, cluster);
        plan.addVolume(offset, std::min(size, std::numeric_limits<std::uint64_t>::max() - offset));
        return plan;
    }
    std::uint64_t left = size;
    for (const auto& run : runs) {
        if (left == 0)
            break;
        const std::uint64_t take = std::min(left, run.count * v.BytesPerCluster);
        plan.addVolume(clusterOffset(v, fat, run.first), take);
        left -= take;
    }
    if (left != 0) {
        // A rebuilt file short of free clusters ends the same way: its reading ran out before
        // its size (the result's rebuilt flag tells the two apart).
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
