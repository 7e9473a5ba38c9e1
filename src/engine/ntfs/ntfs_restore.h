#pragma once
// Copies one NTFS find out of the volume into the save folder.
#include <cstddef>
#include <filesystem>

#include "engine/ntfs/ntfs_state.h"
#include "results/restore_target.h"
#include "scan/scan_control.h"

namespace tallowin {

// Restores the find of `row` (its locator is the byte offset of the file record in the
// MFTBuffer of the scan that listed it) as a new file in `saveDir`, named after `row.name`.
// Restored: exactly the file's size was read and written. Incomplete: a file was written but
// a read failed (that piece is written as zeros, so later bytes keep their offsets), the run
// list ended early, the drive went away or the run was stopped. NotWritten: nothing to copy
// (no locator, size 0, no readable extent, or extents outside the volume); no file is created.
// WriteFailed: the target could not be created or written; a partial file stays.
[[nodiscard]] RestoreResult RestoreFileNTFS(ScanContext& ctx, NtfsState& ntfs, const ResultRow& row, std::size_t rowIndex,
                                            const std::filesystem::path& saveDir);

}  // namespace tallowin
