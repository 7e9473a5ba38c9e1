#pragma once
// Reads the entries of one on-disk folder in order: the fixed root region, or the clusters of
// a folder, merged into runs and read in large pieces. Reading ends at the end mark, at a
// failed read and where the volume ends.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_state.h"
#include "engine/volume/volume_state.h"

namespace tallowin {

struct SectorRun {
    std::uint64_t sector = 0;
    std::uint64_t count = 0;
};

// The clusters that hold a folder's entries: the chain of a live folder (a FAT32 root starts
// at cluster 2), only the first cluster of a deleted one, whose chain is freed. Empty for the
// fixed root of FAT12 and FAT16 and for a cluster the table has no entry for.
[[nodiscard]] std::vector<std::uint32_t> folderClusters(const TVolumeState& v, const FatState& fat,
                                                        const FatFolderRef& folder);
[[nodiscard]] bool hasFixedRoot(const TVolumeState& v);
// folderClusters, except that a deleted folder whose first cluster is in use by now has none:
// another file's data holds none of its entries.
[[nodiscard]] std::vector<std::uint32_t> readableFolderClusters(const TVolumeState& v, const FatState& fat,
                                                                const FatFolderRef& folder);

// The sectors of a folder: the fixed root region, or the given clusters as runs.
[[nodiscard]] std::vector<SectorRun> folderSectorRuns(const TVolumeState& v, const FatState& fat, const FatFolderRef& folder,
                                                      std::span<const std::uint32_t> clusters);

class FatEntryStream;
// A stream over a folder's entries: the fixed root region, or `clusters` (from
// readableFolderClusters, or fewer); a deleted folder must start with its "." entry.
[[nodiscard]] FatEntryStream openFolder(VolumeAccess& volume, const FatState& fat, const FatFolderRef& folder,
                                        std::span<const std::uint32_t> clusters, std::vector<std::byte>& buffer);

class FatEntryStream {
public:
    // `buffer` is reused between folders. With `expectDotOf`, the folder must start with the
    // "." entry of that cluster, else it yields nothing: the first cluster of a deleted folder
    // may belong to another file by now.
    FatEntryStream(VolumeAccess& volume, std::vector<SectorRun> runs, std::vector<std::byte>& buffer,
                   std::optional<std::uint32_t> expectDotOf = std::nullopt);

    // The next entry before the end mark; nothing when the folder is done.
    [[nodiscard]] std::optional<FatDirEntry> next();

private:
    [[nodiscard]] bool fill();

    VolumeAccess& volume_;
    std::vector<SectorRun> runs_;
    std::vector<std::byte>& buffer_;
    std::optional<std::uint32_t> expectDotOf_;
    std::size_t run_ = 0;
    std::uint64_t sectorInRun_ = 0;
    std::uint64_t volumeSectors_ = 0;  // 0 when the size is unknown
    std::size_t filled_ = 0;
    std::size_t pos_ = 0;
    bool first_ = true;
    bool done_ = false;
};

}  // namespace tallowin
