#pragma once
// Rebuilds the folder path of a folder found by its first cluster alone, walking upward
// through the ".." links: each parent names its subfolders, so the name of the child is looked
// up there, then the walk goes on with the parent as the child.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/fat/fat_state.h"
#include "engine/scan_context.h"

namespace tallowin {

class FatDirPaths {
public:
    // What a folder tells the walk: its ".." entry and the folders it names, by first cluster
    // (a later entry of the same cluster is the newer one).
    struct Head {
        bool valid = false;        // a folder's first cluster: "." names it, ".." follows
        std::uint32_t parent = 0;  // its ".." entry
        std::unordered_map<std::uint32_t, std::string> subfolders;
    };

    FatDirPaths(ScanContext& ctx, const FatState& fat);

    // The folders from the top level down to `child`, each followed by "\" ("Docs\Old\"),
    // for the folder at cluster `child` whose ".." entry names `parent` (0: the root). Where
    // the walk cannot name a folder (its parent does not name it, is no folder or lies outside
    // the volume, the links loop, or kDeepestWalk levels are passed), that folder stands as
    // "Folder N\" (N: its first cluster) in front of what was gathered below it, so a path is
    // never a shorter, wrong one.
    [[nodiscard]] std::string GetDirPath(std::uint32_t child, std::uint32_t parent);

    // Makes the walk take `head` for the folder at `folder` instead of reading it (the deep
    // scan knows every folder's clusters, the FAT only those of live ones).
    void know(std::uint32_t folder, Head head);

    static constexpr std::size_t kDeepestWalk = 1024;

private:
    [[nodiscard]] bool isRoot(std::uint32_t cluster) const;
    [[nodiscard]] bool inVolume(std::uint32_t cluster) const;
    const Head& headOf(std::uint32_t folder);
    [[nodiscard]] Head readHead(std::uint32_t folder);

    ScanContext& ctx_;
    const FatState& fat_;
    bool fat32_;
    std::uint64_t lastCluster_ = 0;
    std::unordered_map<std::uint32_t, Head> known_;  // heads handed in, kept for the walk's life
    std::unordered_map<std::uint32_t, Head> heads_;  // heads read so far, by first cluster
    std::vector<std::byte> buffer_;
};

// One walk without any memory of earlier ones.
[[nodiscard]] std::string GetDirPath(ScanContext& ctx, const FatState& fat, std::uint32_t child, std::uint32_t parent);

}  // namespace tallowin
