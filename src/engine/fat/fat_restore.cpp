#include "engine/fat/fat_restore.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_geometry.h"
#include "engine/volume/volume_state.h"
#include "scan/results_store.h"

namespace tallowin {
namespace {

constexpr std::uint64_t kFirstDataCluster = 2;

enum class CopyEnd { Complete, ReadFailed, VolumeEnded, DriveGone, Stopped, WriteFailed };

std::uint64_t decimal(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Copies `bytes` bytes from `sector` on, in bounded pieces.
class Copier {
public:
    Copier(ScanContext& ctx, RestoreTarget& target, bool checkDrive)
        : ctx_(ctx), target_(target), checkDrive_(checkDrive),
          bytesPerSector_(ctx.volume.state.BytesPerSector), volumeBytes_(ctx.volume.volumeSize())
    {
        piece_ = std::max<std::uint64_t>(kRestoreStepBytes / bytesPerSector_, 1) * bytesPerSector_;
    }

    CopyEnd copy(std::uint64_t sector, std::uint64_t bytes)
    {
        constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
        for (std::uint64_t done = 0; done < bytes;) {
            if (!ctx_.pumpAndCheck())
                return CopyEnd::Stopped;
            if (checkDrive_ && !ctx_.volume.driveExists(ctx_.volume.state.Drive))
                return CopyEnd::DriveGone;
            const std::uint64_t at = sector + done / bytesPerSector_;
            if (at < sector || at > kMax / bytesPerSector_)
                return CopyEnd::VolumeEnded;
            const std::uint64_t offset = at * bytesPerSector_;
            const std::uint64_t wanted = std::min(piece_, bytes - done);
            std::uint64_t present = wanted;
            if (volumeBytes_ != 0)
                present = offset < volumeBytes_ ? std::min(wanted, volumeBytes_ - offset) : 0;
            if (present == 0)
                return CopyEnd::VolumeEnded;
            const std::uint64_t before = target_.written();
            const auto end = target_.appendFromVolume(ctx_.volume, offset, present, buffer_);
            if (end == AppendEnd::ReadFailed) {
                failedSector_ = (offset + target_.written() - before) / bytesPerSector_;
                return CopyEnd::ReadFailed;
            }
            if (end == AppendEnd::WriteFailed)
                return CopyEnd::WriteFailed;
            done += present;
            if (present < wanted)
                return CopyEnd::VolumeEnded;
        }
        return CopyEnd::Complete;
    }

    [[nodiscard]] std::uint64_t failedSector() const { return failedSector_; }

private:
    ScanContext& ctx_;
    RestoreTarget& target_;
    bool checkDrive_;
    std::uint64_t bytesPerSector_;
    std::uint64_t volumeBytes_;
    std::uint64_t piece_ = 0;
    std::uint64_t failedSector_ = 0;
    std::vector<std::byte> buffer_;
};

// The chain from the first cluster when the FAT still holds one whose length fits the size
// (at most one cluster more or less); empty otherwise.
std::vector<std::uint32_t> usableChain(const TVolumeState& v, const FatState& fat, std::uint64_t cluster,
                                       std::uint64_t size)
{
    if (size < v.BytesPerCluster || cluster > std::numeric_limits<std::uint32_t>::max())
        return {};
    std::vector<std::uint32_t> chain;
    if (v.FsKind == kFsFat16)
        chain = GetFAT16Chain(fat, static_cast<std::uint32_t>(cluster));
    else if (v.FsKind == kFsFat32)
        chain = GetFAT32Chain(fat, static_cast<std::uint32_t>(cluster));
    if (chain.size() < 2)
        return {};
    const std::uint64_t chainBytes = chain.size() * v.BytesPerCluster;
    const std::uint64_t gap = chainBytes > size ? chainBytes - size : size - chainBytes;
    return gap <= v.BytesPerCluster ? chain : std::vector<std::uint32_t> {};
}

std::string describe(CopyEnd end, std::uint64_t failedSector)
{
    switch (end) {
    case CopyEnd::ReadFailed:
        return "reading sector " + std::to_string(failedSector) + " of the volume failed";
    case CopyEnd::VolumeEnded:
        return "the volume ends before the file does";
    case CopyEnd::DriveGone:
        return "the drive is no longer there";
    case CopyEnd::Stopped:
        return "the run was stopped";
    default:
        return {};
    }
}

}  // namespace

RestoreResult RestoreFileFAT(ScanContext& ctx, FatState& fat, const ResultRow& row, std::size_t rowIndex,
                             const std::filesystem::path& saveDir)
{
    RestoreResult result;
    const auto value = splitFindValue(row.value);
    const std::uint64_t size = value.size();
    const std::uint64_t cluster = decimal(value.locator);
    if (size == 0 || cluster == 0)
        return result;
    const auto& v = ctx.volume.state;
    if (cluster < kFirstDataCluster) {
        result.message = "cluster " + std::to_string(cluster) + " holds no file data";
        return result;
    }
    if (v.BytesPerSector == 0 || v.BytesPerCluster == 0) {
        result.message = "the volume's layout is not known";
        return result;
    }

    const auto chain = usableChain(v, fat, cluster, size);
    auto target = RestoreTarget::create(saveDir, row.name, rowIndex, ctx.pump);
    result.target = target.path();
    if (!target.isOpen()) {
        result.status = RestoreStatus::WriteFailed;
        result.message = target.error();
        return result;
    }

    Copier copier(ctx, target, !chain.empty());
    CopyEnd end = CopyEnd::Complete;
    std::uint64_t missing = 0;
    if (chain.empty()) {
        end = copier.copy(ClusterToSector(v, fat.geometry, cluster), size);
    } else {
        std::uint64_t left = size;
        for (const auto& run : consecutiveRuns(chain)) {
            if (left == 0)
                break;
            const std::uint64_t take = std::min(left, run.count * v.BytesPerCluster);
            end = copier.copy(ClusterToSector(v, fat.geometry, run.first), take);
            if (end != CopyEnd::Complete)
                break;
            left -= take;
        }
        missing = end == CopyEnd::Complete ? left : 0;
    }

    const bool closed = target.close();
    if (end == CopyEnd::WriteFailed || !closed) {
        result.status = RestoreStatus::WriteFailed;
        result.message = target.error();
    } else if (end != CopyEnd::Complete) {
        result.status = RestoreStatus::Incomplete;
        result.message = describe(end, copier.failedSector());
    } else if (missing != 0) {
        result.status = RestoreStatus::Incomplete;
        result.message = "the cluster chain ends " + std::to_string(missing) + " bytes before the file does";
    } else {
        result.status = RestoreStatus::Restored;
    }
    return result;
}

}  // namespace tallowin
