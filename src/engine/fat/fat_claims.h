#pragma once
// How the clusters of a volume are shared out among the deleted files a scan met, so that a
// deleted file whose chain is gone is read from the clusters that can still be its own, and
// every find says how much of it the volume still holds.
//
// A deleted file's chain is freed, so its data can only be taken to follow its first cluster.
// Where that run meets clusters that are plainly someone else's, the file was written around
// them and its reading skips them. The clusters are settled once per scan, in this order, so
// that no restore depends on which file was restored before it:
//
//  1. Clusters allocated in the FAT now, and the first cluster of every deleted entry the
//     scan met (files and folders, and the further clusters of deleted folders the deep scan
//     linked), are nobody's to take.
//  2. A file whose own first cluster is one of those (allocated now, or shared with another
//     deleted entry) has lost at least its start: it is read the plain way and settles nothing.
//     So is a file whose chain the FAT still holds (the chain is read).
//  3. A file whose contiguous run meets a cluster of step 1 is rebuilt. What it reaches when
//     it skips only those clusters marks, in turn, as rebuilt every file whose contiguous run
//     it crosses: two files written at once interleave, and the one that started first claims
//     the clusters between the other's start and the rest of its run.
//  4. Every other file keeps its contiguous run, byte for byte as it always was, and claims it.
//  5. The rebuilt files, in ascending order of first cluster, take their first cluster and
//     then the next clusters not claimed so far; each claims what it took.
//
// A rebuilt file is a reconstruction, not a certainty: its finds say so (Recoverability::
// Rebuilt) and so does its restore (DataPlan::rebuilt).
#include <cstdint>
#include <span>
#include <vector>

#include "engine/fat/fat_state.h"
#include "engine/volume/volume_state.h"

namespace tallowin {

// Forgets the last scan's claims and makes room for the clusters of this volume's FAT.
void beginClaims(FatState& fat);

// Marks the chain from `first` as held by a live file or folder. A chain that meets a cluster
// marked already stops there: the rest was marked by whoever marked that cluster.
void claimLiveChain(const TVolumeState& v, FatState& fat, std::uint32_t first);

// Notes a deleted entry the scan met: a file (its size above 0) or a folder (size 0), or a
// further cluster of a deleted folder (as a folder entry of that cluster).
void noteDeletedEntry(FatState& fat, std::uint32_t first, std::uint32_t size, bool folder);

// Shares the clusters out among the deleted files noted, in the order above, and gives each
// its recoverability. `lastCluster`: the last cluster that lies wholly on the volume.
void settleClaims(const TVolumeState& v, FatState& fat, std::uint64_t lastCluster);

// What the last settling gave the deleted file of this first cluster and size; null when the
// last scan did not settle such a file.
[[nodiscard]] const FatSettledFile* settledFile(const FatState& fat, std::uint64_t first, std::uint64_t size);

// The clusters a rebuilt file is read from, in file order; empty for one read the plain way.
[[nodiscard]] std::span<const ClusterRun> rebuiltRuns(const FatState& fat, const FatSettledFile& file);

// The chain from `cluster` when the FAT still holds one whose length fits the size (at most
// one cluster more or less, and two clusters at least); empty otherwise.
[[nodiscard]] std::vector<std::uint32_t> fittingChain(const TVolumeState& v, const FatState& fat, std::uint64_t cluster,
                                                      std::uint64_t size);

}  // namespace tallowin
