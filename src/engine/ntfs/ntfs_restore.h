#pragma once
// Reads one NTFS find out of the volume: its file record (with its extension records) is read
// again from the volume, and the find's data stream taken from the record itself (resident) or
// from the runs its run list names: clusters of the volume, holes, and compression units.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/find.h"
#include "engine/ntfs/file_record_set.h"
#include "engine/ntfs/ntfs_state.h"
#include "engine/volume/data_plan.h"
#include "engine/volume/volume_state.h"

namespace tallowin {

// Clusters per compression unit beyond this are taken as damage: NTFS uses 16.
inline constexpr std::uint64_t kLargestCompressionUnitBytes = 2u << 20;

// The bytes of a data stream: resident bytes; runs of the volume; holes and the part past the
// initialized size as zeros; compression units of 2^compressionUnit clusters, each stored whole
// (all its clusters on the volume), as a hole (none), or compressed (fewer). Refused when a run
// lies outside the volume (one run outside makes the whole list suspect), or the compression
// unit is one NTFS does not write. A run list that ends before the size leaves a shortfall.
[[nodiscard]] DataPlan planDataStream(const DataStream& stream, const TVolumeState& volume);

// Calls visit(firstCluster, count) for the clusters of the volume the plan of the stream reads,
// in file order.
void forEachStreamCluster(const DataStream& stream, std::uint64_t bytesPerCluster,
                          const std::function<void(std::uint64_t, std::uint64_t)>& visit);

// The bytes of an NTFS find (its locator is the byte offset of its file record in the image that
// the scan read, whose extents `ntfs` keeps; its stream says which data stream). Refused when the
// record cannot be read or holds no such stream, when the data is encrypted (a copy would be
// ciphertext), or when its run list points outside the volume or maps more clusters than the
// volume has: such a list is corrupt as a whole, and nothing is read.
[[nodiscard]] DataPlan planNtfsFind(VolumeAccess& volume, const NtfsState& ntfs, const Find& find);

// Writes the find into the save folder of `names` under `listedName`. Restored: exactly the
// file's size was read (and decoded) and written; when the scan found its clusters in use by
// other files, the reason says it was overwritten. Incomplete (kept under its "(incomplete)"
// name): a read failed (that piece is written as zeros, so later bytes keep their offsets), a
// compression unit did not decode, the run list ended early, the drive went away, the run was
// stopped or the save folder refused the bytes. NotWritten: nothing to copy (no record, no such
// stream, encrypted data, a corrupt run list), or the target could not be created; no file is left.
[[nodiscard]] RestoreResult RestoreFileNTFS(ReadContext& ctx, const NtfsState& ntfs, const Find& find,
                                            RestoreNames& names, std::string_view listedName, std::size_t rowIndex);

}  // namespace tallowin
