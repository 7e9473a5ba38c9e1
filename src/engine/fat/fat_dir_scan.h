#pragma once
// The FAT directory scan. The folders the system lists come first; then each folder of DirList
// is read raw, its deleted files are recorded, and every folder it names (live or deleted) joins
// DirList, so that a volume nothing is mounted from is still walked whole from its root.
#include <string_view>

#include "engine/fat/fat_state.h"
#include "engine/scan_context.h"

namespace tallowin {

// Adds every folder below `folder` (a volume path ending in "\"), at every depth, to DirList as
// the system lists it through the drive's mount point; nothing when the drive is not mounted.
// Called for a drive root, it also starts a new scan of the volume.
void ScanDir(ScanContext& ctx, FatState& fat, std::string_view folder);

// Reads one folder of DirList raw and records its deleted files. Path components compare
// without regard to letter case. Every on-disk folder is read once per scan, however many
// paths lead to it; the folder of a drive root, read a second time, starts a new scan.
void FATFind1(ScanContext& ctx, FatState& fat, Sender sender, std::string_view folder);

}  // namespace tallowin
