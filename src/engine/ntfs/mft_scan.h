#pragma once
// The quick NTFS scan: streams the master file table through a small buffer, record by record
// in the order of its extents, and lists the file records that are no longer in use but still
// hold a name and data, with their named streams, their folders and how much of them the volume
// still holds.
#include <cstdint>

#include "engine/ntfs/ntfs_state.h"
#include "engine/scan_context.h"

namespace tallowin {

// Bytes read per request: a few hundred records, read again and again into one buffer.
inline constexpr std::uint64_t kMftPieceBytes = 128ull << 10;

// Needs ReadNTFSGeometry and LocateMFT to have succeeded, `ctx.ScanActive` set and the results
// store emptied. Reads every record of the MFT once and holds none of them: what the finds need
// is kept per find, the folders in a compact table. Every find's locator is the byte offset of
// its record in the MFT (record number × record size; MFTSize is the MFT's size). The finds are
// made once every record was read, since a folder's record may lie after its files', in record
// order; their state comes from $Bitmap, read once.
void NTFSFind1(ScanContext& ctx, NtfsState& ntfs, Sender sender);

}  // namespace tallowin
