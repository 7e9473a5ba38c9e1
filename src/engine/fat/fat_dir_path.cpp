#include "engine/fat/fat_dir_path.h"

#include <algorithm>
#include <limits>

#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_find.h"
#include "engine/fat/fat_folder_reader.h"
#include "engine/fat/fat_geometry.h"

namespace tallowin {
namespace {

constexpr std::uint32_t kRootLink = 0;  // what a ".." entry names the root by
constexpr std::uint32_t kFirstDataCluster = 2;
constexpr std::uint32_t kFat32RootCluster = 2;
constexpr char kSeparator = '\\';
// The heads only spare reads; past this many a volume of countless folders starts afresh.
constexpr std::size_t kMostHeadsKept = std::size_t {1} << 16;

}  // namespace

FatDirPaths::FatDirPaths(ScanContext& ctx, const FatState& fat)
    : ctx_(ctx), fat_(fat), fat32_(ctx.volume.state.FsKind == kFsFat32), lastCluster_(lastDataCluster(ctx.volume, fat.geometry))
{
}

bool FatDirPaths::isRoot(std::uint32_t cluster) const
{
    // Some systems name the root of FAT32 by its own cluster in ".." instead of 0.
    return cluster == kRootLink || (fat32_ && cluster == kFat32RootCluster);
}

bool FatDirPaths::inVolume(std::uint32_t cluster) const
{
    return cluster >= kFirstDataCluster && cluster <= lastCluster_;
}

std::string FatDirPaths::GetDirPath(std::uint32_t child, std::uint32_t parent)
{
    std::string path;
    std::vector<std::uint32_t> visited {child};
    for (std::size_t level = 0; level < kDeepestWalk; ++level) {
        if (!ctx_.pumpAndCheck())
            break;
        const bool root = isRoot(parent);
        if (!root && !inVolume(parent))
            break;
        if (std::find(visited.begin(), visited.end(), parent) != visited.end())
            break;
        visited.push_back(parent);
        const Head& head = headOf(root ? kRootLink : parent);
        if (!head.valid)
            break;
        const std::string* name = nullptr;
        for (const auto& [cluster, subfolder] : head.subfolders)
            if (cluster == child)
                name = &subfolder;  // a later entry of the same cluster is the newer one
        if (name == nullptr)
            break;
        path.insert(0, fatPathComponent(*name) + kSeparator);
        if (root)
            break;
        child = parent;
        parent = head.parent;
    }
    return path;
}

const FatDirPaths::Head& FatDirPaths::headOf(std::uint32_t folder)
{
    if (const auto it = heads_.find(folder); it != heads_.end())
        return it->second;
    if (heads_.size() >= kMostHeadsKept)
        heads_.clear();
    return heads_.emplace(folder, readHead(folder)).first->second;
}

FatDirPaths::Head FatDirPaths::readHead(std::uint32_t folder)
{
    const auto& v = ctx_.volume.state;
    Head head;
    const bool root = folder == kRootLink;
    std::vector<SectorRun> runs;
    std::optional<std::uint32_t> expectDot;
    if (root) {
        // The whole root: its first entries are folders as often as a volume label.
        const FatFolderRef ref {kRootLink, true, false};
        auto clusters = folderClusters(v, fat_, ref);
        if (!hasFixedRoot(v) && clusters.empty())
            clusters = {kFat32RootCluster};
        runs = folderSectorRuns(v, fat_, ref, clusters);
    } else {
        // Only the first cluster: a deleted parent's chain is freed.
        runs = {{ClusterToSector(v, fat_.geometry, folder), v.SectorPerCluster}};
        expectDot = folder;
    }
    FatEntryStream stream(ctx_.volume, std::move(runs), buffer_, expectDot);
    if (!root) {
        if (!stream.next())
            return head;  // not the first cluster of this folder
        const auto dotDot = stream.next();
        if (!dotDot || !dotDot->isDotDotEntry())
            return head;
        head.parent = dotDot->firstCluster(fat32_);
        if (!isRoot(head.parent) && !inVolume(head.parent))
            return head;
    }
    head.valid = true;
    FatLongName longName;
    while (const auto entry = stream.next()) {
        if (entry->isLongName()) {
            longName.add(*entry);
            continue;
        }
        auto name = fatEntryName(*entry, longName);
        longName.clear();
        if (entry->isDirectory() && !namesNothing(name))
            head.subfolders.emplace_back(entry->firstCluster(fat32_), std::move(name));
    }
    return head;
}

std::string GetDirPath(ScanContext& ctx, const FatState& fat, std::uint32_t child, std::uint32_t parent)
{
    FatDirPaths paths(ctx, fat);
    return paths.GetDirPath(child, parent);
}

}  // namespace tallowin
