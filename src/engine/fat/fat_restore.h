#pragma once
// Copies one find of a FAT scan out of the volume into the save folder: along its cluster
// chain when the FAT still holds one that fits the size, else as one contiguous run from its
// first cluster (a deleted file's chain is freed). The volume is only read.
#include <cstddef>
#include <filesystem>

#include "engine/fat/fat_state.h"
#include "results/restore_target.h"
#include "scan/scan_control.h"

namespace tallowin {

// Restored only when every byte of the size came from a successful read. A failed read, the
// volume's end, a chain shorter than the size or a stopped run leave the partial file and give
// Incomplete; size or first cluster 0 give NotWritten and create nothing.
[[nodiscard]] RestoreResult RestoreFileFAT(ScanContext& ctx, FatState& fat, const ResultRow& row, std::size_t rowIndex,
                                           const std::filesystem::path& saveDir);

}  // namespace tallowin
