#pragma once
// Reads one find of a FAT scan out of the volume: along its cluster chain when the FAT still
// holds one that fits the size, else as one contiguous run from its first cluster (a deleted
// file's chain is freed). The volume is only read.
#include <cstddef>
#include <string_view>

#include "engine/fat/fat_state.h"
#include "engine/find.h"
#include "engine/volume/data_plan.h"
#include "engine/volume/volume_state.h"

namespace tallowin {

// The bytes of a FAT find as the restore and the preview read them. Size or first cluster 0,
// or a cluster below the data area, give a refused plan; a chain shorter than the size gives a
// plan that says so.
[[nodiscard]] DataPlan planFatFind(const TVolumeState& v, const FatState& fat, const Find& find);

// Writes the find into the save folder of `names` under `listedName`. Restored only when every
// byte of the size came from a successful read; a failed read, the volume's end, a chain
// shorter than the size, a stopped run or a refused write leave the partial file under its
// "(incomplete)" name and give Incomplete; a refused plan gives NotWritten and creates nothing.
[[nodiscard]] RestoreResult RestoreFileFAT(ReadContext& ctx, const FatState& fat, const Find& find, RestoreNames& names,
                                           std::string_view listedName, std::size_t rowIndex);

}  // namespace tallowin
