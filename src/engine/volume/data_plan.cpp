/*
 * Builds and follows the plan of a find's bytes. Engines append volume ranges, holes, record-held
 * bytes and compressed units in file order, with neighbours merged. copyPlan walks the pieces into
 * a restore target, looking at Stop and the drive between steps, putting zeros where sectors
 * cannot be read and keeping the first problem. restoreFromPlan wraps it with the target's
 * creation and finishing. readPlanBytes walks the same pieces into memory, ignoring failed reads
 * and stopping only at its limits or the device's end.
 */
#include "engine/volume/data_plan.h"

#include <algorithm>

#include "engine/ntfs/lznt1.h"
#include "engine/volume/volume_state.h"

namespace tallowin {
namespace {

// Reads a compression unit's stored bytes and decodes them into `unit` (its size); false when a
// read fails, the volume ends first or the bytes do not decode. `stored` is scratch space.
bool decodeUnit(VolumeAccess& volume, const DataPiece& piece, std::uint64_t deviceBytes, std::vector<std::byte>& stored,
                std::vector<std::byte>& unit)
{
    // For a compressed piece, `offset` holds the unit's decoded size and `sources` the volume
    // ranges its stored bytes lie in; those ranges are read back to back into `stored`.
    std::uint64_t total = 0;
    for (const auto& r : piece.sources)
        total += r.length;
    stored.resize(static_cast<std::size_t>(total));
    unit.resize(static_cast<std::size_t>(piece.offset));
    bool ok = true;
    std::uint64_t at = 0;
    for (const auto& r : piece.sources) {
        const auto part = std::span<std::byte>(stored).subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(r.length));
        // A source that leaves a device of known size, or whose read fails, marks the unit as bad,
        // but the remaining sources are still read and the decoder still runs over what is there.
        if ((deviceBytes != 0 && (r.offset > deviceBytes || r.length > deviceBytes - r.offset)) || !volume.ReadBytes(r.offset, part))
            ok = false;
        at += r.length;
    }
    const auto decoded = decompressLznt1(stored, unit);
    return ok && decoded.ok;
}

// Bytes of [offset, offset + length) that lie on the device; all of them when its size is unknown.
std::uint64_t presentBytes(std::uint64_t deviceBytes, std::uint64_t offset, std::uint64_t length)
{
    if (deviceBytes == 0)
        return length;
    // Example: on a 1000-byte device, offset 900 with length 200 gives 100, and offset 1000 or
    // beyond gives 0.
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
        // Example: (4096, 4096) then (8192, 4096) becomes one piece of 8192 bytes from 4096. A
        // piece that does not start where the last one ends, or that follows a hole, starts a new
        // piece.
        pieces.back().length += length;
        return;
    }
    pieces.push_back({DataPiece::Kind::Volume, offset, length, {}, {}});
}

void DataPlan::addZeros(std::uint64_t length)
{
    if (length == 0)
        return;
    if (!pieces.empty() && pieces.back().kind == DataPiece::Kind::Zeros) {
        pieces.back().length += length;
        return;
    }
    pieces.push_back({DataPiece::Kind::Zeros, 0, length, {}, {}});
}

void DataPlan::addBytes(std::span<const std::byte> bytes)
{
    if (bytes.empty())
        return;
    pieces.push_back({DataPiece::Kind::Bytes, 0, bytes.size(), {bytes.begin(), bytes.end()}, {}});
}

void DataPlan::addCompressed(std::vector<VolumeRange> sources, std::uint64_t unitBytes, std::uint64_t length)
{
    if (length == 0)
        return;
    DataPiece piece;
    piece.kind = DataPiece::Kind::Compressed;
    // The unit's decoded size goes into `offset`; `length` is how many of its bytes belong to the
    // file, which can be fewer for the last unit.
    piece.offset = unitBytes;
    piece.length = length;
    piece.sources = std::move(sources);
    pieces.push_back(std::move(piece));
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
    // Only the first problem is kept: once `complete` is false, later notes change nothing.
    auto note = [&](RestoreReason why, std::string detail = {}) {
        if (result.complete) {
            result.complete = false;
            result.reason = why;
            result.detail = std::move(detail);
        }
    };
    // A failed write always overrides any earlier note and ends the copy at once.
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
    std::vector<std::byte> unit;
    std::uint64_t sinceLook = 0;  // bytes decoded since the last look at Stop and the drive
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
            // A hole can be far larger than the volume: written in steps, with a look at Stop
            // between them.
            for (std::uint64_t done = 0; done < piece.length && !ended;) {
                // The first step of a hole is written before any look, so even a stopped run
                // writes at least one step of it.
                if (done != 0 && !ctx.pumpAndCheck()) {
                    note(RestoreReason::Stopped);
                    ended = true;
                    break;
                }
                const std::uint64_t step = std::min(kRestoreStepBytes, piece.length - done);
                if (!target.writeZeros(step))
                    return writeFailed();
                done += step;
            }
            continue;
        case DataPiece::Kind::Compressed: {
            // Units are small: the looks come every few of them, as for a step of the volume.
            if (sinceLook == 0 || sinceLook >= kRestoreStepBytes) {
                sinceLook = 0;
                if (!ctx.pumpAndCheck()) {
                    note(RestoreReason::Stopped);
                    ended = true;
                    continue;
                }
                if (!volume.stillPresent()) {
                    note(RestoreReason::DriveGone, volume.state.Drive);
                    ended = true;
                    continue;
                }
            }
            sinceLook += piece.offset;
            if (!decodeUnit(volume, piece, deviceBytes, buffer, unit)) {
                // What did decode stays, the rest of the unit is zeros: later units keep their place.
                note(RestoreReason::Undecodable);
            }
            // An undecodable unit is still written, up to the file's share of it, so the units
            // after it stay at their offsets.
            if (!target.write(std::span<const std::byte>(unit).first(static_cast<std::size_t>(std::min<std::uint64_t>(piece.length, unit.size())))))
                return writeFailed();
            continue;
        }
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
                // `got` is what the target actually appended; on a failed read, that is the part
                // before the bad sector.
                const std::uint64_t got = target.written() - before;
                done += got;
                if (end == AppendEnd::ReadFailed) {
                    // What lies before the bad sector is in; from it to the end of its piece
                    // zeros stand in, so that the rest of the file keeps its place, and reading
                    // goes on with the next piece (a bad sector seldom comes alone).
                    note(RestoreReason::ReadFailed, std::to_string((offset + got) / sectorBytes));
                    // Example: with a piece size P and got = P + 100, the gap is P − 100 zeros, so
                    // reading resumes at the next piece boundary, unless fewer bytes than that
                    // remain of the step.
                    const std::uint64_t gap = std::min(kRestorePieceBytes - got % kRestorePieceBytes, present - got);
                    if (!target.writeZeros(gap))
                        return writeFailed();
                    done += gap;
                }
                continue;
            }
            // No byte of this step lies on the device, so the copy ends here. A step that lies
            // only partly on it reads that part first and ends on the next round.
            note(RestoreReason::VolumeEnded);
            ended = true;
        }
    }
    // A stopped or cut-short copy already has its reason. Otherwise a plan covering less than the
    // size is reported with the plan's own shortfall, or else with DataEnded and the missing
    // count: a size of 10000 against 8192 written gives "1808".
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
    // Checked before the target is created, so a run stopped between finds leaves no empty file.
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
    // Finishing the target decides the status from `complete`. Its own reason wins, and the copy's
    // reason is used only when finishing gave none.
    auto finished = names.finish(target, copied.complete);
    finished.rebuilt = plan.rebuilt;
    if (finished.status != RestoreStatus::Restored && finished.reason == RestoreReason::None) {
        finished.reason = copied.reason;
        finished.detail = copied.detail;
    }
    // Overwritten replaces the reason only on a successful restore, so a restored file whose
    // clusters now belong to others still says so.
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
    std::vector<std::byte> stored;
    std::vector<std::byte> unit;
    for (const auto& piece : plan.pieces) {
        if (out.size() >= maxBytes)
            break;
        const std::uint64_t room = maxBytes - out.size();
        // `take` is what this piece may add before `maxBytes` is reached; every kind of piece is
        // cut to it.
        const std::uint64_t take = std::min(room, piece.length);
        switch (piece.kind) {
        case DataPiece::Kind::Bytes:
            out.insert(out.end(), piece.bytes.begin(), piece.bytes.begin() + static_cast<std::ptrdiff_t>(take));
            break;
        case DataPiece::Kind::Zeros: out.resize(out.size() + static_cast<std::size_t>(take), std::byte {0}); break;
        case DataPiece::Kind::Compressed:
            // The post-increment check lets exactly `maxVolumePieces` compressed or volume pieces
            // through and returns at the next one. Bytes and Zeros pieces never count.
            if (volumePieces++ == maxVolumePieces)
                return out;
            (void)decodeUnit(volume, piece, deviceBytes, stored, unit);  // zeros where it fails
            out.insert(out.end(), unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(take, unit.size())));
            break;
        case DataPiece::Kind::Volume: {
            if (volumePieces++ == maxVolumePieces)
                return out;
            const std::uint64_t present = presentBytes(deviceBytes, piece.offset, take);
            const auto at = out.size();
            // The new bytes are value-initialized to zero, so a read that fails leaves zeros in
            // their place.
            out.resize(at + static_cast<std::size_t>(present));
            (void)volume.ReadBytes(piece.offset, std::span<std::byte>(out).subspan(at));  // zeros where it fails
            // Fewer present bytes than wanted means the device ended inside this piece, so nothing
            // after it is read.
            if (present < take)
                return out;
            break;
        }
        }
    }
    return out;
}

}  // namespace tallowin
