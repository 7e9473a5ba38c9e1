#pragma once
// The quick NTFS scan: loads the master file table into MFTBuffer and lists the file records
// that are no longer in use but still hold a name and data.
#include <cstdint>

#include "engine/ntfs/ntfs_state.h"
#include "engine/scan_context.h"

namespace tallowin {

// Memory left to the rest of the system when the MFT image must be cut.
inline constexpr std::uint64_t kMemoryReserve = 200ull << 20;
// What the image may still use when even that reserve is not available.
inline constexpr std::uint64_t kMemoryFloor = 128ull << 20;
// Bytes read per request while the image loads: small enough that a piece is still in the
// cache when its deleted records are read right after it.
inline constexpr std::uint64_t kMftPieceBytes = 1ull << 20;

// Bytes of the MFT image to load: all of it while it fits in the available memory less the
// reserve; otherwise the available memory less the reserve, or the floor when there is less.
[[nodiscard]] std::uint64_t mftImageLimit(std::uint64_t mftSize, std::uint64_t availableMemory);

// Shortens the extent list to `clusters` clusters, cutting from the end of the image so that
// every record that stays keeps its offset (record number × record size).
void cutMftExtents(NtfsState& ntfs, std::uint64_t clusters);

// Needs ReadNTFSGeometry and LocateMFT to have succeeded, `ctx.ScanActive` set and the results
// store emptied. Leaves the image in MFTBuffer (its size in MFTSize): every find's locator is
// the byte offset of its record there. Deleted records are read as soon as their piece is
// loaded; the finds are made in record order once the whole image is in, since a folder's
// record may lie after its files'.
void NTFSFind1(ScanContext& ctx, NtfsState& ntfs, Sender sender);

// The same with the bytes the image may take given by the caller instead of the memory the
// system has available.
void NTFSFind1(ScanContext& ctx, NtfsState& ntfs, Sender sender, std::uint64_t imageBudget);

}  // namespace tallowin
