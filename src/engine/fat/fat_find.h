#pragma once
// What every FAT scan does with a deleted file it meets: the filters its entry must pass, and
// the counting and keeping of the find.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_state.h"
#include "engine/scan_context.h"

namespace tallowin {

// Whether a deleted file's entry can stand for data worth listing: a plausible write stamp
// (years up to `latestYear`), a size above 0 and a first cluster not above `clusterCount`.
[[nodiscard]] bool plausibleFatFind(const FatDirEntry& entry, std::uint32_t cluster, std::uint64_t clusterCount,
                                    int latestYear);

// Hands one find of `folder` (a volume path ending in "\") to the scan's sink, with the
// recoverability the scan's settling gave it. The total (and, for the quick-scan panel, the
// category's count) is shown every `showFoundEvery` finds.
void recordFatFind(ScanContext& ctx, const FatState& fat, FindOrigin origin, Sender sender, std::uint64_t showFoundEvery,
                   std::string_view folder, std::string_view name, const FatDirEntry& entry, std::uint32_t cluster);

// A folder name as one path component: a "\" in a damaged long name would split the path.
[[nodiscard]] std::string fatPathComponent(std::string_view name);

}  // namespace tallowin
