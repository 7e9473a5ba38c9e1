#pragma once
// The bytes of one find as its engine would read them: pieces of the volume, holes and bytes
// held in the file record itself, in file order. The restore and the preview both follow a
// plan, so what the preview shows is what the restore would write.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan_context.h"
#include "engine/volume/restore_target.h"

namespace tallowin {

struct DataPiece {
    enum class Kind : std::uint8_t {
        Volume,  // `length` bytes of the volume from byte `offset` on
        Zeros,   // a hole of the file: `length` zeros, as the file system means them
        Bytes,   // `bytes`, kept in the file record itself
    };
    Kind kind = Kind::Volume;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::vector<std::byte> bytes;
};

struct DataPlan {
    std::uint64_t size = 0;          // the find's size: what a complete restore writes
    std::vector<DataPiece> pieces;   // in file order; their lengths add up to at most `size`
    // When the pieces add up to less than the size: why (DataEnded, with the missing bytes).
    RestoreReason shortfall = RestoreReason::None;
    std::string shortfallDetail;
    // Set when there is nothing to read: no file is written.
    RestoreReason refusal = RestoreReason::None;
    std::string refusalDetail;
    bool rebuilt = false;            // the pieces were chosen around other files: a reconstruction
    bool overwritten = false;        // its clusters belong to other files now: the outcome says so

    [[nodiscard]] std::uint64_t plannedBytes() const;
    void addVolume(std::uint64_t offset, std::uint64_t length);
    void addZeros(std::uint64_t length);
    void addBytes(std::span<const std::byte> bytes);
};

// A plan that says why nothing can be written.
[[nodiscard]] DataPlan refusedPlan(RestoreReason why, std::string detail = {});

// Writes the plan into the target. An unreadable piece of the volume is written as zeros in its
// place and the rest goes on; what lies past the device's end is not written, and a stop, a
// drive that went away or a write the save folder refuses ends the copy. Complete only when
// every planned byte was read and written and the plan covers the whole size.
struct PlanCopy {
    bool complete = true;
    RestoreReason reason = RestoreReason::None;  // the first thing that went wrong
    std::string detail;
};
[[nodiscard]] PlanCopy copyPlan(ReadContext& ctx, const DataPlan& plan, RestoreTarget& target);

// Creates the target for a plan and copies it; a refused plan, or a stopped run, creates nothing.
// The file takes its clean name only when it came out complete.
[[nodiscard]] RestoreResult restoreFromPlan(ReadContext& ctx, const DataPlan& plan, RestoreNames& names,
                                            std::string_view listedName, std::size_t rowIndex);

// The first bytes of a plan in memory: at most `maxBytes`, and from at most `maxVolumePieces`
// pieces of the volume. Unreadable sectors come back as zeros, so what follows keeps its place;
// nothing past the device's end is read.
[[nodiscard]] std::vector<std::byte> readPlanBytes(VolumeAccess& volume, const DataPlan& plan, std::uint64_t maxBytes,
                                                   std::size_t maxVolumePieces = SIZE_MAX);

}  // namespace tallowin
