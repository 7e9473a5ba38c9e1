#pragma once
// The NTFS deep scan: samples the whole volume for clusters that begin with a file record,
// widens every hit into the region of records around it (also records of an MFT that was
// formatted over), streams the regions' records through a small buffer, collects the folder
// records it finds and lists the deleted file records, and the records still marked in use
// that lie outside the current MFT (the files of a volume formatted over), with the folder paths
// those rebuild.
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

// The volume is probed at least this often, and at no fewer points than kDeepMinimumSamples, so
// that an MFT of a few MiB is met wherever it lies.
inline constexpr std::uint64_t kDeepSampleBytes = 16ull << 20;
inline constexpr std::uint64_t kDeepMinimumSamples = 2048;

// The clusters between two probes of a volume: at most 16 MiB, at most a 2048th of the volume,
// at least one cluster.
[[nodiscard]] std::uint64_t deepSampleStep(std::uint64_t clusterCount, std::uint64_t bytesPerCluster);

// Needs ReadNTFSGeometry (and, for the record size and the current MFT, LocateMFT: 1024 bytes
// are taken when it found none) and `ctx.ScanActive` set. Replaces the MFT extents with the
// regions found (merged, so every record is read and listed once): every find's locator is the
// byte offset of its record in the regions laid end to end, and ExtensionPlaces tells where the
// extension records lie. States come from the current volume's $Bitmap (unknown without one).
// Clears ScanActive when it ends, whether it ran out or was stopped.
void NTFSFind2(ScanContext& ctx, NtfsState& ntfs, Sender sender);

}  // namespace tallowin
