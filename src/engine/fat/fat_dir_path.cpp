#include "engine/fat/fat_dir_path.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "engine/fat/fat_chain.h"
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
// The heads read only spare reads; past this many a volume of countless folders starts afresh.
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
    std::vector<const std::string*> names;  // innermost first
    std::unordered_set<std::uint32_t> visited {child};
    std::optional<std::uint32_t> unnamed = child;  // the folder whose place the walk could not find
    for (std::size_t level = 0; level < kDeepestWalk; ++level) {
        ctx_.pump.pump();
        const bool root = isRoot(parent);
        if (!root && !inVolume(parent))
            break;
        if (!visited.insert(parent).second)
            break;
        const Head& head = headOf(root ? kRootLink : parent);
        if (!head.valid)
            break;
        const auto it = head.subfolders.find(child);
        if (it == head.subfolders.end())
            break;
        names.push_back(&it->second);
        if (root) {
            unnamed.reset();
            break;
        }
        child = parent;
        parent = head.parent;
        unnamed = child;
    }
    std::string path;
    if (unnamed)
        path.append("Folder ").append(std::to_string(*unnamed)).push_back(kSeparator);
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path.append(fatPathComponent(**it)).push_back(kSeparator);
    return path;
}

void FatDirPaths::know(std::uint32_t folder, Head head)
{
    known_.insert_or_assign(folder, std::move(head));
}

const FatDirPaths::Head& FatDirPaths::headOf(std::uint32_t folder)
{
    if (const auto it = known_.find(folder); it != known_.end())
        return it->second;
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
    // The root and a live folder are read whole along their chains; a deleted folder's chain
    // is freed, so only its first cluster is known to be its own.
    FatFolderRef ref {folder, root, false};
    auto clusters = folderClusters(v, fat_, ref);
    if (root && !hasFixedRoot(v) && clusters.empty())
        clusters = {kFat32RootCluster};
    if (!root && clusters.empty())
        clusters = {folder};
    if (!root && clusterIsFree(fat_, fat32_, folder))
        clusters.resize(1);
    ref.deleted = !root;  // a folder must start with its own "." entry
    FatEntryStream stream = openFolder(ctx_.volume, fat_, ref, clusters, buffer_);
    if (!root) {
        if (!stream.next())
            return head;  // not the first cluster of this folder
        const auto dotDot = stream.next();
        if (!dotDot || !dotDot->isDotDotEntry())
            return head;
        head.parent = dotDot->firstCluster(fat32_);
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
            head.subfolders.insert_or_assign(entry->firstCluster(fat32_), std::move(name));
    }
    return head;
}

std::string GetDirPath(ScanContext& ctx, const FatState& fat, std::uint32_t child, std::uint32_t parent)
{
    FatDirPaths paths(ctx, fat);
    return paths.GetDirPath(child, parent);
}

}  // namespace tallowin
