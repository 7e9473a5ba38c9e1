#pragma once
// The files lying in the recycle-bin folders of a drive, listed through the system and added
// to the results as finds that need no raw reading.
#include <string_view>

#include "engine/scan_context.h"

namespace tallowin {

// Lists `folder` ("E:\$RECYCLE.BIN\") and its sub-folders depth first. Does nothing when
// ScanActive is clear or the folder cannot be listed.
void ScanRecycleBin(ScanContext& ctx, Sender sender, std::string_view folder);

}  // namespace tallowin
