#pragma once
// A walk of a FAT volume's folder tree from the root that learns which clusters are whose
// before a scan records its finds: the chains of live files and folders are claimed as in use,
// and the deleted entries are noted, so that the clusters can be shared out among them
// (fat_claims.h) whatever order the finds come in.
#include "engine/fat/fat_cluster_bits.h"
#include "engine/fat/fat_state.h"
#include "engine/scan_context.h"

namespace tallowin {

// Reads every folder the tree reaches once. With `throughDeleted` the deleted folders are
// walked too (every entry in one counts as deleted, whatever its first byte: deleting a folder
// marks only its own entry); otherwise only the live tree is. `liveFolders` gets the first
// cluster of every live folder reached. `liveFiles`, when given, gets every cluster of each live
// file whose chain is whole: exactly as many clusters as its size needs, ending in an end mark,
// within the table and crossing no cluster given to another before. Those clusters hold that
// file's bytes, so nothing deleted can be found in them. False when the run was stopped.
[[nodiscard]] bool surveyFatTree(ScanContext& ctx, FatState& fat, bool throughDeleted, ClusterBits& liveFolders,
                                 ClusterBits* liveFiles = nullptr);

}  // namespace tallowin
