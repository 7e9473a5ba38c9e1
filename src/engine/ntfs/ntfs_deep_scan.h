#pragma once
// The NTFS deep scan: samples the whole volume for clusters that begin with a file record,
// widens every hit into the region of records around it (also records of an MFT that was
// formatted over), loads the regions into MFTBuffer, collects the folder records it finds and
// lists the deleted file records with the folder paths those rebuild.
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/ntfs/ntfs_state.h"
#include "engine/scan_context.h"

namespace tallowin {

// A step text: the language catalog's section, key and English default, and the suffix the
// scan appends to whatever text the catalog gives.
struct DeepScanStepText {
    std::string_view section;
    std::string_view key;
    std::string_view english;
    std::string_view suffix;
};

inline constexpr DeepScanStepText kNtfsDeepFindRecords {"Drive", "Step1", "Find MFT records", " (1/4)"};
inline constexpr DeepScanStepText kNtfsDeepReadRecords {"Drive", "Step2", "Read MFT records", " (2/4)"};
inline constexpr DeepScanStepText kNtfsDeepFindFolders {"Drive", "Step3", "Find folders", " (3/4)"};
inline constexpr DeepScanStepText kNtfsDeepFindFiles {"Drive", "Step4", "Find files", " (4/4)"};
inline constexpr std::array kNtfsDeepSteps {kNtfsDeepFindRecords, kNtfsDeepReadRecords, kNtfsDeepFindFolders,
                                            kNtfsDeepFindFiles};

// Clusters probed across the volume; the last 5 % of the volume is not probed.
inline constexpr std::uint64_t kDeepSamples = 2000;
inline constexpr std::uint64_t kDeepSampledPercent = 95;

// Needs ReadNTFSGeometry (and, for the record size, LocateMFT: 1024 bytes are taken when it
// found none) and `ctx.ScanActive` set. Replaces the MFT extents with the regions found (merged,
// so every record is loaded and listed once) and leaves their image in MFTBuffer: every find's
// locator is the byte offset of its record there, as for the record scan. Clears ScanActive
// when it ends, whether it ran out or was stopped.
void NTFSFind2(ScanContext& ctx, NtfsState& ntfs, Sender sender);

// The same with the bytes the image may take given by the caller instead of the memory the
// system has available.
void NTFSFind2(ScanContext& ctx, NtfsState& ntfs, Sender sender, std::uint64_t imageBudget);

}  // namespace tallowin
