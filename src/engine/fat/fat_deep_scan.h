#pragma once
// The FAT deep scan: finds the folders the directory walk cannot reach (a parent entry
// overwritten, a volume formatted over) by reading the whole data area in large sequential
// pieces and taking every cluster that starts with the "." and ".." entries for the first
// cluster of a folder. Each such folder's deleted files are recorded under the path its ".."
// links rebuild. The FAT itself is not needed.
#include "engine/fat/fat_state.h"
#include "engine/scan_context.h"

namespace tallowin {

// Runs the whole deep scan of the FAT volume of `ctx` and clears ScanActive when it ends,
// whether it ran to the end or was stopped.
void FATFind2(ScanContext& ctx, FatState& fat, Sender sender);

}  // namespace tallowin
