#include "engine/volume/data_plan.h"

#include <algorithm>

#include "engine/volume/volume_state.h"

namespace tallowin {
namespace {

// Bytes of [offset, offset + length) that lie on the device; all of them when its size is unknown.
std::uint64_t presentBytes(std::uint64_t deviceBytes, std::uint64_t offset, std::uint64_t length)
{
    if (deviceBytes == 0)
        return length;
    return offset < deviceBytes ? std::min(length, deviceBytes - offset) : 0;
}

}  // namespace

std::uint64_t DataPlan::plannedBytes() const
{
    std::uint64_t total = 0;
    for (const auto& p : pieces)
        total += p.length;
    return total;
}

void DataPlan::addVolume(std::uint64_t offset, std::uint64_t length)
{
    if (length == 0)
        return;
    // Neighbouring clusters or extents become one piece: one read, or one copy by the system.
    if (!pieces.empty() && pieces.back().kind == DataPiece::Kind::Volume
        && pieces.back().offset + pieces.back().length == offset) {
        pieces.back().length += length;
        return;
    }
    pieces.push_back({DataPiece::Kind::Volume, offset, length, {}});
}

void DataPlan::addZeros(std::uint64_t length)
{
    if (length == 0)
        return;
    if (!pieces.empty() && pieces.back().kind == DataPiece::Kind::Zeros) {
        pieces.back().length += length;
        return;
    }
    pieces.push_back({DataPiece::Kind::Zeros, 0, length, {}});
}

void DataPlan::addBytes(std::span<const std::byte> bytes)
{
    if (bytes.empty())
        return;
    pieces.push_back({DataPiece::Kind::Bytes, 0, bytes.size(), {bytes.begin(), bytes.end()}});
}

DataPlan refusedPlan(RestoreReason why, std::string detail)
{
    DataPlan plan;
    plan.refusal = why;
    plan.refusalDetail = std::move(detail);
    return plan;
}

PlanCopy copyPlan(ReadContext& ctx, const DataPlan& plan, RestoreTarget& target)
{
    PlanCopy result;
    auto note = [&](RestoreReason why, std::string detail = {}) {
        if (result.complete) {
            result.complete = false;
            result.reason = why;
            result.detail = std::move(detail);
        }
    };
    auto writeFailed = [&] {
        result.complete = false;
        result.reason = RestoreReason::WriteFailed;
        result.detail = target.error();
        return result;
    };
    auto& volume = ctx.volume;
    const std::uint64_t deviceBytes = volume.volumeSize();
    const std::uint64_t sectorBytes = std::max<std::uint64_t>(volume.state.BytesPerSector, 1);
    std::vector<std::byte> buffer;
    bool ended = false;
    for (const auto& piece : plan.pieces) {
        if (ended)
            break;
        switch (piece.kind) {
        case DataPiece::Kind::Bytes:
            if (!target.write(piece.bytes))
                return writeFailed();
            continue;
        case DataPiece::Kind::Zeros:
            if (!target.writeZeros(piece.length))
                return writeFailed();
            continue;
        case DataPiece::Kind::Volume: break;
        }
        for (std::uint64_t done = 0; done < piece.length && !ended;) {
            if (!ctx.pumpAndCheck()) {
                note(RestoreReason::Stopped);
                ended = true;
                break;
            }
            if (!volume.stillPresent()) {
                note(RestoreReason::DriveGone, volume.state.Drive);
                ended = true;
                break;
            }
            const std::uint64_t offset = piece.offset + done;
            const std::uint64_t wanted = std::min(kRestoreStepBytes, piece.length - done);
            const std::uint64_t present = presentBytes(deviceBytes, offset, wanted);
            if (present > 0) {
                const std::uint64_t before = target.written();
                const auto end = target.appendFromVolume(volume, offset, present, buffer);
                if (end == AppendEnd::WriteFailed)
                    return writeFailed();
                const std::uint64_t got = target.written() - before;
                done += got;
                if (end == AppendEnd::ReadFailed) {
                    // The piece that cannot be read is written as zeros, so that the rest of the
                    // file keeps its place; reading goes on after it.
                    note(RestoreReason::ReadFailed, std::to_string((offset + got) / sectorBytes));
                    const std::uint64_t gap = std::min(kRestorePieceBytes, present - got);
                    if (!target.writeZeros(gap))
                        return writeFailed();
                    done += gap;
                }
                continue;
            }
            note(RestoreReason::VolumeEnded);
            ended = true;
        }
    }
    if (!ended && target.written() < plan.size) {
        if (plan.shortfall != RestoreReason::None)
            note(plan.shortfall, plan.shortfallDetail);
        else
            note(RestoreReason::DataEnded, std::to_string(plan.size - target.written()));
    }
    return result;
}

RestoreResult restoreFromPlan(ReadContext& ctx, const DataPlan& plan, RestoreNames& names, std::string_view listedName,
                              std::size_t rowIndex)
{
    RestoreResult result;
    result.rebuilt = plan.rebuilt;
    if (plan.refusal != RestoreReason::None) {
        result.reason = plan.refusal;
        result.detail = plan.refusalDetail;
        return result;
    }
    if (!ctx.ScanActive.load(std::memory_order_relaxed)) {
        result.reason = RestoreReason::Stopped;
        return result;
    }
    auto target = names.begin(listedName, rowIndex);
    if (!target.isOpen()) {
        result.reason = RestoreReason::CannotCreate;
        result.detail = target.error();
        return result;
    }
    const auto copied = copyPlan(ctx, plan, target);
    auto finished = names.finish(target, copied.complete);
    finished.rebuilt = plan.rebuilt;
    if (finished.status != RestoreStatus::Restored && finished.reason == RestoreReason::None) {
        finished.reason = copied.reason;
        finished.detail = copied.detail;
    }
    if (finished.status == RestoreStatus::Restored && plan.overwritten)
        finished.reason = RestoreReason::Overwritten;
    return finished;
}

std::vector<std::byte> readPlanBytes(VolumeAccess& volume, const DataPlan& plan, std::uint64_t maxBytes,
                                     std::size_t maxVolumePieces)
{
    std::vector<std::byte> out;
    if (plan.refusal != RestoreReason::None)
        return out;
    const std::uint64_t deviceBytes = volume.volumeSize();
    std::size_t volumePieces = 0;
    for (const auto& piece : plan.pieces) {
        if (out.size() >= maxBytes)
            break;
        const std::uint64_t room = maxBytes - out.size();
        const std::uint64_t take = std::min(room, piece.length);
        switch (piece.kind) {
        case DataPiece::Kind::Bytes:
            out.insert(out.end(), piece.bytes.begin(), piece.bytes.begin() + static_cast<std::ptrdiff_t>(take));
            break;
        case DataPiece::Kind::Zeros: out.resize(out.size() + static_cast<std::size_t>(take), std::byte {0}); break;
        case DataPiece::Kind::Volume: {
            if (volumePieces++ == maxVolumePieces)
                return out;
            const std::uint64_t present = presentBytes(deviceBytes, piece.offset, take);
            const auto at = out.size();
            out.resize(at + static_cast<std::size_t>(present));
            (void)volume.ReadBytes(piece.offset, std::span<std::byte>(out).subspan(at));  // zeros where it fails
            if (present < take)
                return out;
            break;
        }
        }
    }
    return out;
}

}  // namespace tallowin
