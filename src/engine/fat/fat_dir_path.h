#pragma once
// Rebuilds the folder path of a folder found by its first cluster alone, walking upward
// through the ".." links: each parent's first cluster names its subfolders, so the name of
// the child is looked up there, then the walk goes on with the parent as the child.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/fat/fat_state.h"
#include "engine/scan_context.h"

namespace tallowin {

class FatDirPaths {
public:
    FatDirPaths(ScanContext& ctx, const FatState& fat);

    // The folders from the top level down to `child`, each followed by "\" ("Docs\Old\"),
    // for the folder at cluster `child` whose ".." entry names `parent` (0: the root). The
    // walk ends at the root, at a parent that does not name its child, at a parent that is no
    // folder's first cluster or lies outside the volume, on a loop, after kDeepestWalk levels
    // and when the run is stopped; what it has gathered by then is the path (empty: the root).
    [[nodiscard]] std::string GetDirPath(std::uint32_t child, std::uint32_t parent);

    static constexpr std::size_t kDeepestWalk = 1024;

private:
    // What the first cluster of a folder (or the root) tells the walk.
    struct Head {
        bool valid = false;
        std::uint32_t parent = 0;  // its ".." entry
        std::vector<std::pair<std::uint32_t, std::string>> subfolders;  // first cluster, name
    };

    [[nodiscard]] bool isRoot(std::uint32_t cluster) const;
    [[nodiscard]] bool inVolume(std::uint32_t cluster) const;
    const Head& headOf(std::uint32_t folder);
    [[nodiscard]] Head readHead(std::uint32_t folder);

    ScanContext& ctx_;
    const FatState& fat_;
    bool fat32_;
    std::uint64_t lastCluster_ = 0;
    std::unordered_map<std::uint32_t, Head> heads_;  // parents read so far, by first cluster
    std::vector<std::byte> buffer_;
};

// One walk without any memory of earlier ones.
[[nodiscard]] std::string GetDirPath(ScanContext& ctx, const FatState& fat, std::uint32_t child, std::uint32_t parent);

}  // namespace tallowin
