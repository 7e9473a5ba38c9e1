/*
 * Turns an NTFS find into a data plan for the shared restore path. planNtfsFind reads the find's
 * record again at its locator and decodes it. It then puts the resident bytes into the plan, or
 * maps each run-list extent to a volume byte range, capped at the file size. RestoreFileNTFS hands
 * that plan to restoreFromPlan.
 */
#include "engine/ntfs/ntfs_restore.h"

#include <algorithm>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/run_list.h"
#include "engine/volume/volume_state.h"

namespace tallowin {

DataPlan planNtfsFind(VolumeAccess& volume, const NtfsState& ntfs, const Find& find)
{
    if (!find.onNtfs())
        return refusedPlan(RestoreReason::Unlocatable);
    auto record = readImageRecord(volume, ntfs, find.locator);
    if (!record)
        return refusedPlan(RestoreReason::Unlocatable);
    const auto file = decodeFileRecord(*record);
    if (file.FSize == 0)
        return refusedPlan(RestoreReason::NothingToRead);

    DataPlan plan;
    plan.size = file.FSize;
    if (file.Resident) {
        // The length is clamped to the bytes the buffer holds, so a larger stated resident length
        // cannot read past them.
        plan.addBytes(std::span<const std::byte>(file.ResidentBuf).first(std::min<std::size_t>(file.ResidentLength, file.ResidentBuf.size())));
        return plan;
    }
    const auto& v = volume.state;
    if (file.ClusterList.empty() || v.BytesPerSector == 0 || v.BytesPerCluster == 0)
        return refusedPlan(RestoreReason::Unlocatable);
    // One extent outside the volume, or more clusters than the volume has, makes the whole list
    // suspect: nothing is read.
    if (!extentsInsideVolume(file.ClusterList, v.ClusterCount))
        return refusedPlan(RestoreReason::CorruptRunList);
    std::uint64_t clusters = 0;
    for (const auto& extent : file.ClusterList) {
        // Written as a subtraction so the running sum cannot overflow while it is checked against
        // ClusterCount.
        if (extent.clusterCount > v.ClusterCount - clusters)
            return refusedPlan(RestoreReason::CorruptRunList);
        clusters += extent.clusterCount;
    }
    std::uint64_t left = file.FSize;
    for (const auto& extent : file.ClusterList) {
        if (left == 0)
            break;  // clusters allocated beyond the data size hold nothing of the file
        // The extent that reaches the end is cut to the bytes left. With 4096-byte clusters and
        // 5000 bytes left, 5000/4096 is 1, so a 2-cluster extent gives 5000 bytes and a 1-cluster
        // extent gives 4096.
        const std::uint64_t bytes =
            extent.clusterCount > left / v.BytesPerCluster ? left : extent.clusterCount * v.BytesPerCluster;
        plan.addVolume(ClusterToSectorNTFS(v, extent.firstCluster) * v.BytesPerSector, bytes);
        left -= bytes;
    }
    // Extents that cover less than the file size still leave a plan, with the unread byte count as
    // detail.
    if (left != 0) {
        plan.shortfall = RestoreReason::DataEnded;
        plan.shortfallDetail = std::to_string(left);
    }
    return plan;
}

RestoreResult RestoreFileNTFS(ReadContext& ctx, const NtfsState& ntfs, const Find& find, RestoreNames& names,
                              std::string_view listedName, std::size_t rowIndex)
{
    return restoreFromPlan(ctx, planNtfsFind(ctx.volume, ntfs, find), names, listedName, rowIndex);
}

}  // namespace tallowin
