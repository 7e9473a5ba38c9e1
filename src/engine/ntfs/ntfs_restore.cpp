#include "engine/ntfs/ntfs_restore.h"

#include <algorithm>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_layout.h"
#include "engine/ntfs/run_list.h"
#include "engine/volume/volume_state.h"

namespace tallowin {

namespace {

std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b)
{
    return (b != 0 && a > UINT64_MAX / b) ? UINT64_MAX : a * b;
}

// Walks the runs of a stream cluster by cluster range, from the start of the file on.
class RunCursor {
public:
    explicit RunCursor(const std::vector<DataRun>& runs) : runs_(runs) {}

    // The next piece of at most `clusters` clusters: a part of one run. False when the runs end.
    bool next(std::uint64_t clusters, DataRun& piece)
    {
        while (index_ < runs_.size() && used_ == runs_[index_].length) {
            ++index_;
            used_ = 0;
        }
        if (index_ == runs_.size() || clusters == 0)
            return false;
        const auto& run = runs_[index_];
        piece.hole = run.hole;
        piece.firstCluster = run.hole ? 0 : run.firstCluster + used_;
        piece.length = std::min(clusters, run.length - used_);
        used_ += piece.length;
        return true;
    }

private:
    const std::vector<DataRun>& runs_;
    std::size_t index_ = 0;
    std::uint64_t used_ = 0;
};

// Bytes of the stream read from its runs: up to the initialized size, the rest are zeros.
std::uint64_t readableBytes(const DataStream& s) { return std::min(s.initialized, s.size); }

std::uint64_t unitClustersOf(const DataStream& s, std::uint64_t bytesPerCluster)
{
    if (s.compressionUnit == 0 || s.compressionUnit > 16)
        return 0;
    const std::uint64_t clusters = std::uint64_t {1} << s.compressionUnit;
    return saturatingProduct(clusters, bytesPerCluster) > kLargestCompressionUnitBytes ? 0 : clusters;
}

// Whether every run lies inside the volume and, all together, they hold no more clusters than
// the volume has.
bool runsInsideVolume(const DataStream& s, std::uint64_t clusterCount)
{
    std::uint64_t clusters = 0;
    for (const auto& run : s.runs) {
        if (run.hole)
            continue;
        if (run.firstCluster > clusterCount || run.length > clusterCount - run.firstCluster
            || run.length > clusterCount - clusters)
            return false;
        clusters += run.length;
    }
    return true;
}

// NTFS numbers a file's clusters in 32 bits; only a sparse or compressed file has holes, so any
// other maps no more clusters than its volume has.
constexpr std::uint64_t kMostClustersOfAFile = std::uint64_t {1} << 32;

bool plausibleExtent(const DataStream& s, std::uint64_t mappedClusters, std::uint64_t clusterCount)
{
    if (mappedClusters > kMostClustersOfAFile)
        return false;
    const bool holesExpected = (s.flags & (ntfs_layout::attr::kFlagSparse | ntfs_layout::attr::kFlagCompressionMask)) != 0;
    return holesExpected || mappedClusters <= clusterCount;
}

std::uint64_t byteOfCluster(const TVolumeState& v, std::uint64_t cluster)
{
    return ClusterToSectorNTFS(v, cluster) * v.BytesPerSector;  // inside the volume: no overflow
}

}  // namespace

DataPlan planDataStream(const DataStream& stream, const TVolumeState& v)
{
    DataPlan plan;
    plan.size = stream.size;
    if (stream.resident) {
        plan.addBytes(stream.bytes);
        if (stream.bytes.size() < stream.size) {
            plan.shortfall = RestoreReason::DataEnded;
            plan.shortfallDetail = std::to_string(stream.size - stream.bytes.size());
        }
        return plan;
    }
    const std::uint64_t cb = v.BytesPerCluster;
    if (v.BytesPerSector == 0 || cb == 0)
        return refusedPlan(RestoreReason::Unlocatable);
    if (!runsInsideVolume(stream, v.ClusterCount))
        return refusedPlan(RestoreReason::CorruptRunList);
    // The runs, holes included, map every cluster of the file. Holes cost the volume nothing, so
    // a damaged record can describe a file of any size: only a plausible one is planned, since a
    // restore writes every zero of it.
    std::uint64_t mapped = 0;
    for (const auto& run : stream.runs)
        mapped = run.length > UINT64_MAX - mapped ? UINT64_MAX : mapped + run.length;
    if (!plausibleExtent(stream, mapped, v.ClusterCount))
        return refusedPlan(RestoreReason::CorruptRunList);
    const std::uint64_t mappedBytes = saturatingProduct(mapped, cb);
    if (stream.runsComplete && stream.size > mappedBytes)
        return refusedPlan(RestoreReason::CorruptRunList);  // a size its own runs do not reach
    const std::uint64_t readable = std::min(readableBytes(stream), mappedBytes);
    RunCursor cursor(stream.runs);
    DataRun piece;
    std::uint64_t done = 0;

    if (!stream.compressed()) {
        while (done < readable && cursor.next(UINT64_MAX, piece)) {
            const std::uint64_t bytes = std::min(readable - done, saturatingProduct(piece.length, cb));
            if (piece.hole)
                plan.addZeros(bytes);
            else
                plan.addVolume(byteOfCluster(v, piece.firstCluster), bytes);
            done += bytes;
        }
    } else {
        const std::uint64_t unitClusters = unitClustersOf(stream, cb);
        if (unitClusters == 0)
            return refusedPlan(RestoreReason::CorruptRunList);  // a compression unit NTFS never writes
        const std::uint64_t unitBytes = unitClusters * cb;
        while (done < readable) {
            // One unit: its pieces in file order, and how many of its clusters lie on the volume.
            std::vector<DataRun> parts;
            std::uint64_t allocated = 0;
            std::uint64_t mapped = 0;
            while (mapped < unitClusters && cursor.next(unitClusters - mapped, piece)) {
                mapped += piece.length;
                if (!piece.hole)
                    allocated += piece.length;
                parts.push_back(piece);
            }
            const std::uint64_t want = std::min(unitBytes, readable - done);
            if (mapped < unitClusters && mapped * cb < want)
                break;  // the runs end inside the unit, before the data does
            if (allocated == 0) {
                plan.addZeros(want);
            } else if (allocated == unitClusters || mapped < unitClusters) {
                // A unit stored whole is plain data (so is a last unit whose runs stop short).
                std::uint64_t left = want;
                for (const auto& part : parts) {
                    const std::uint64_t bytes = std::min(left, part.length * cb);
                    if (part.hole)
                        plan.addZeros(bytes);
                    else
                        plan.addVolume(byteOfCluster(v, part.firstCluster), bytes);
                    left -= bytes;
                }
            } else {
                std::vector<VolumeRange> stored;
                for (const auto& part : parts) {
                    if (part.hole)
                        continue;
                    const std::uint64_t at = byteOfCluster(v, part.firstCluster);
                    if (!stored.empty() && stored.back().offset + stored.back().length == at)
                        stored.back().length += part.length * cb;
                    else
                        stored.push_back({at, part.length * cb});
                }
                plan.addCompressed(std::move(stored), unitBytes, want);
            }
            done += want;
        }
    }
    if (done < readable || stream.size > mappedBytes) {
        // The run list ends early, or a piece of it (in an extension record) is missing.
        plan.shortfall = RestoreReason::DataEnded;
        plan.shortfallDetail = std::to_string(stream.size - plan.plannedBytes());
        return plan;
    }
    plan.addZeros(stream.size - readable);
    return plan;
}

void forEachStreamCluster(const DataStream& stream, std::uint64_t bytesPerCluster,
                          const std::function<void(std::uint64_t, std::uint64_t)>& visit)
{
    if (stream.resident || bytesPerCluster == 0)
        return;
    const std::uint64_t readable = readableBytes(stream);
    std::uint64_t clusters = readable / bytesPerCluster + (readable % bytesPerCluster != 0 ? 1 : 0);
    if (stream.compressed()) {
        // A compression unit is read whole, whatever part of it the file needs.
        if (const std::uint64_t unit = unitClustersOf(stream, bytesPerCluster); unit != 0)
            clusters = (clusters + unit - 1) / unit * unit;
    }
    RunCursor cursor(stream.runs);
    DataRun piece;
    while (clusters > 0 && cursor.next(clusters, piece)) {
        clusters -= piece.length;
        if (!piece.hole)
            visit(piece.firstCluster, piece.length);
    }
}

DataPlan planNtfsFind(VolumeAccess& volume, const NtfsState& ntfs, const Find& find)
{
    if (!find.onNtfs())
        return refusedPlan(RestoreReason::Unlocatable);
    const auto set = readImageFileSet(volume, ntfs, find.locator, find.origin == FindOrigin::DeepMftRecord,
                                      RecordDetail::WithBytes);
    if (!set)
        return refusedPlan(RestoreReason::Unlocatable);
    const DataStream* stream = find.stream == 0 ? set->unnamedStream() : set->namedStream(find.stream);
    if (!stream)
        return refusedPlan(RestoreReason::NothingToRead);
    if (stream->encrypted() || (find.stream == 0 && set->encrypted()))
        return refusedPlan(RestoreReason::Encrypted);
    auto plan = planDataStream(*stream, volume.state);
    // Every byte can be read, but the scan found other files holding clusters they come from:
    // the outcome says so.
    plan.overwritten = find.state == Recoverability::Overwritten || find.state == Recoverability::PartlyOverwritten;
    return plan;
}

RestoreResult RestoreFileNTFS(ReadContext& ctx, const NtfsState& ntfs, const Find& find, RestoreNames& names,
                              std::string_view listedName, std::size_t rowIndex)
{
    return restoreFromPlan(ctx, planNtfsFind(ctx.volume, ntfs, find), names, listedName, rowIndex);
}

}  // namespace tallowin
