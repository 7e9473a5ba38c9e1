#pragma once
// Cluster chains through the in-memory copy of the first FAT. A chain ends at an end mark, a
// free entry, a bad-cluster mark, a link outside the table or below cluster 2, and at a
// cluster it has passed already, so a damaged table can neither hang a walk nor make it grow
// without bound.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/fat/fat_state.h"

namespace tallowin {

// The chain from `start`, start first; empty when `start` has no entry in the table. A table
// of 12-bit entries (a small volume reported as FAT16) is read as such.
[[nodiscard]] std::vector<std::uint32_t> GetFAT16Chain(const FatState& fat, std::uint32_t start);
// The same with 32-bit entries, of which the low 28 bits are the link.
[[nodiscard]] std::vector<std::uint32_t> GetFAT32Chain(const FatState& fat, std::uint32_t start);

// Whether the table marks a cluster free (entry 0). A cluster outside the table is not free.
[[nodiscard]] bool clusterIsFree(const FatState& fat, bool fat32, std::uint32_t cluster);

// The link out of a cluster when its entry holds one (not free, not an end or bad mark, not
// outside the table).
[[nodiscard]] std::optional<std::uint32_t> nextCluster(const FatState& fat, bool fat32, std::uint32_t cluster);

// Consecutive clusters of a chain, merged so that each run can be read at once.
[[nodiscard]] std::vector<ClusterRun> consecutiveRuns(std::span<const std::uint32_t> chain);

}  // namespace tallowin
