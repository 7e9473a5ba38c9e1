#pragma once
// Reads one NTFS find out of the volume: its file record is read again from the volume, and
// its data taken from the record itself (resident) or from the extents its run list names.
#include <cstddef>
#include <string_view>

#include "engine/find.h"
#include "engine/ntfs/ntfs_state.h"
#include "engine/volume/data_plan.h"

namespace tallowin {

// The bytes of an NTFS find (its locator is the byte offset of its file record in the MFT
// image that the scan read, whose extents `ntfs` keeps). Refused when the record cannot be read
// or holds no data, or when its run list points outside the volume or adds up to more clusters
// than the volume has: such a list is corrupt as a whole, and nothing is read.
[[nodiscard]] DataPlan planNtfsFind(VolumeAccess& volume, const NtfsState& ntfs, const Find& find);

// Writes the find into the save folder of `names` under `listedName`. Restored: exactly the
// file's size was read and written. Incomplete (kept under its "(incomplete)" name): a read
// failed (that piece is written as zeros, so later bytes keep their offsets), the run list
// ended early, the drive went away, the run was stopped or the save folder refused the bytes.
// NotWritten: nothing to copy, or the target could not be created; no file is left.
[[nodiscard]] RestoreResult RestoreFileNTFS(ReadContext& ctx, const NtfsState& ntfs, const Find& find,
                                            RestoreNames& names, std::string_view listedName, std::size_t rowIndex);

}  // namespace tallowin
