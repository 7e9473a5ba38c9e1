#pragma once
// The FAT deep scan: finds the folders the directory walk cannot reach (a parent entry
// overwritten, a volume formatted over) by reading the whole data area in large sequential
// pieces and taking every cluster that starts with a "." entry naming that cluster and a ".."
// entry naming the root or a cluster of the volume for the first cluster of a folder. A folder larger
// than one cluster is followed along its chain when the FAT still holds it, else into the
// free clusters of entries that continue it. In a folder the live tree reaches, the deleted
// files are recorded; in one it does not reach, every file is, whatever its first byte: after
// a format or with a deleted folder, all of them are lost. Each find's path is rebuilt through
// the ".." links.
#include "engine/fat/fat_state.h"
#include "engine/scan_context.h"

namespace tallowin {

// Runs the whole deep scan of the FAT volume of `ctx` and clears ScanActive when it ends,
// whether it ran to the end or was stopped (what it met before the stop is still recorded).
// The live tree is read first, through the FAT, to learn which folders and clusters are in use.
void FATFind2(ScanContext& ctx, FatState& fat, Sender sender);

}  // namespace tallowin
