#include "engine/ntfs/ntfs_restore.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/run_list.h"
#include "engine/volume/volume_state.h"
#include "scan/results_store.h"

namespace tallowin {
namespace {

std::optional<std::uint64_t> parseLocator(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value == 0)
        return std::nullopt;
    return value;
}

RestoreResult notWritten(std::string message)
{
    RestoreResult r;
    r.status = RestoreStatus::NotWritten;
    r.message = std::move(message);
    return r;
}

RestoreResult writeFailed(RestoreTarget& target, std::string message)
{
    RestoreResult r;
    r.status = RestoreStatus::WriteFailed;
    r.target = target.path();
    (void)target.close();
    r.message = std::move(message);
    return r;
}

}  // namespace

RestoreResult RestoreFileNTFS(ScanContext& ctx, NtfsState& ntfs, const ResultRow& row, std::size_t rowIndex,
                              const std::filesystem::path& saveDir)
{
    if (!ctx.ScanActive.load(std::memory_order_relaxed))
        return notWritten("The run was stopped.");
    const auto find = splitFindValue(row.value);
    if (find.recycled())
        return notWritten("Not a find of the file system.");
    const auto locator = parseLocator(find.locator);
    if (!locator)
        return notWritten("The find has no record locator.");

    DecodeFileRecord(ntfs, *locator);
    const auto& file = ntfs.MFTFile;
    if (file.FSize == 0)
        return notWritten("The record holds no data.");

    const auto& v = ctx.volume.state;
    if (!file.Resident) {
        if (file.ClusterList.empty())
            return notWritten("The record lists no data on the volume.");
        // One extent outside the volume makes the whole run list suspect: nothing is read.
        if (!extentsInsideVolume(file.ClusterList, v.ClusterCount) || v.BytesPerSector == 0 || v.BytesPerCluster == 0)
            return notWritten("The record's run list points outside the volume.");
    }

    auto target = RestoreTarget::create(saveDir, row.name, rowIndex, ctx.pump);
    if (!target.isOpen()) {
        RestoreResult r;
        r.status = RestoreStatus::WriteFailed;
        r.message = target.error();
        return r;
    }

    std::string shortfall;  // why the file came out incomplete, when it did
    if (file.Resident) {
        if (!target.write(file.ResidentBuf))
            return writeFailed(target, target.error());
    } else {
        std::vector<std::byte> buffer;
        std::uint64_t accounted = 0;  // bytes of the file the extents so far stand for
        auto stopped = [&] {
            ctx.pump.pump();
            if (ctx.ScanActive.load(std::memory_order_relaxed))
                return false;
            shortfall = "The run was stopped.";
            return true;
        };
        for (const auto& extent : file.ClusterList) {
            if (stopped())
                break;
            if (!ctx.volume.driveExists(v.Drive)) {
                shortfall = "The drive " + v.Drive + " is no longer there.";
                continue;
            }
            if (accounted >= file.FSize)
                break;  // clusters allocated beyond the data size hold nothing of the file
            const std::uint64_t left = file.FSize - accounted;
            const std::uint64_t wanted =
                extent.clusterCount > left / v.BytesPerCluster ? left : extent.clusterCount * v.BytesPerCluster;
            const std::uint64_t firstByte = ClusterToSectorNTFS(v, extent.firstCluster) * v.BytesPerSector;
            for (std::uint64_t done = 0; done < wanted;) {
                if (done > 0 && stopped())
                    break;
                const std::uint64_t bytes = std::min(kRestoreStepBytes, wanted - done);
                const std::uint64_t before = target.written();
                const auto end = target.appendFromVolume(ctx.volume, firstByte + done, bytes, buffer);
                if (end == AppendEnd::WriteFailed)
                    return writeFailed(target, target.error());
                done += target.written() - before;
                if (end == AppendEnd::ReadFailed) {
                    // A piece that cannot be read is written as zeros, so that the rest of the
                    // file keeps its place; reading goes on after it.
                    if (shortfall.empty())
                        shortfall = "Some of the data could not be read.";
                    buffer.assign(static_cast<std::size_t>(std::min(kRestorePieceBytes, wanted - done)), std::byte {0});
                    if (!target.write(buffer))
                        return writeFailed(target, target.error());
                    done += buffer.size();
                }
            }
            if (!ctx.ScanActive.load(std::memory_order_relaxed))
                break;
            accounted += wanted;
        }
        if (shortfall.empty() && target.written() < file.FSize)
            shortfall = "The record's run list ends before the file's size.";
    }

    RestoreResult result;
    result.target = target.path();
    if (!target.close()) {
        result.status = RestoreStatus::WriteFailed;
        result.message = target.error();
        return result;
    }
    if (shortfall.empty() && target.written() == file.FSize) {
        result.status = RestoreStatus::Restored;
    } else {
        result.status = RestoreStatus::Incomplete;
        result.message = shortfall.empty() ? "The file came out short." : shortfall;
    }
    return result;
}

}  // namespace tallowin
