#include "engine/fat/fat_dir_scan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_claims.h"
#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_find.h"
#include "engine/fat/fat_folder_reader.h"
#include "engine/fat/fat_geometry.h"
#include "engine/fat/fat_tree_survey.h"
#include "engine/volume/text_fold.h"
#include "engine/volume/volume_state.h"
#include "engine/volume_files.h"

namespace tallowin {
namespace {

constexpr char kSeparator = '\\';
constexpr std::size_t kDrivePartLength = 2;  // "E:"
// Deeper listings only come from a mount whose folder links loop.
constexpr std::size_t kDeepestListing = 1024;
constexpr std::uint64_t kShowScannedEvery = 10;
constexpr std::uint64_t kShowFoundEvery = 50;
constexpr std::uint32_t kFirstDataCluster = 2;

std::string withSeparator(std::string_view folder)
{
    std::string dir(folder);
    if (dir.empty() || dir.back() != kSeparator)
        dir.push_back(kSeparator);
    return dir;
}

// "E:\Docs\Old\" -> Docs, Old; a drive root has none.
std::vector<std::string_view> componentsOf(std::string_view dir)
{
    std::vector<std::string_view> parts;
    std::string_view rest = dir.size() > kDrivePartLength ? dir.substr(kDrivePartLength) : std::string_view {};
    while (!rest.empty()) {
        const auto cut = rest.find(kSeparator);
        const auto part = rest.substr(0, cut);
        if (!part.empty())
            parts.push_back(part);
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    return parts;
}

std::string folded(std::string_view text)
{
    return encodeUtf8(foldCase(text));
}

using FolderId = FatDirScanMemo::FolderId;

// The folder `name` (case-folded) in `parent`, made when it is new.
FolderId childOf(FatDirScanMemo& memo, FolderId parent, std::string_view foldedName)
{
    std::string key(reinterpret_cast<const char*>(&parent), sizeof parent);
    key.append(foldedName);
    const auto [it, added] = memo.children.try_emplace(std::move(key), static_cast<FolderId>(memo.folders.size()));
    if (added)
        memo.folders.emplace_back();
    return it->second;
}

// The folder a volume path names, made with its parents when new; only its components count,
// the drive part is the root.
FolderId folderOf(FatDirScanMemo& memo, const std::vector<std::string_view>& parts, std::size_t depth)
{
    FolderId id = FatDirScanMemo::kRoot;
    for (std::size_t i = 0; i < depth; ++i)
        id = childOf(memo, id, folded(parts[i]));
    return id;
}

void beginScan(FatState& fat)
{
    auto& memo = fat.dirScan;
    memo.active = true;
    memo.rootRead = false;
    memo.latestYear = currentYear() + 1;
    memo.clusterRead.assign(fatEntryCount(fat), false);
    memo.indexedDirs = 0;
    memo.folders.assign(1, {});
    memo.children.clear();
    memo.lastDir.clear();
    memo.lastIds.clear();
    beginClaims(fat);
}

// Marks the DirList entries added since the last call (by the listing or the driver) as listed.
void markListed(FatState& fat)
{
    auto& memo = fat.dirScan;
    if (memo.indexedDirs > fat.DirList.size()) {
        for (auto& folder : memo.folders)
            folder.listed = false;
        memo.indexedDirs = 0;
    }
    for (; memo.indexedDirs < fat.DirList.size(); ++memo.indexedDirs) {
        const auto dir = withSeparator(fat.DirList[memo.indexedDirs]);
        const auto parts = componentsOf(dir);
        memo.folders[folderOf(memo, parts, parts.size())].listed = true;
    }
}

void addPlace(std::vector<FatFolderRef>& places, const FatFolderRef& place)
{
    for (auto& known : places) {
        if (known.cluster == place.cluster) {
            known.deleted = known.deleted && place.deleted;  // a live entry's chain is the one to read
            return;
        }
    }
    places.push_back(place);
}

class FolderScanner {
public:
    FolderScanner(ScanContext& ctx, FatState& fat)
        : ctx_(ctx), fat_(fat), memo_(fat.dirScan), fat32_(ctx.volume.state.FsKind == kFsFat32)
    {
    }

    // Every on-disk folder the path leads to; empty when there is none or the run stopped.
    // The walk goes down from the root one component at a time and searches a parent only for
    // a folder no earlier walk or scan has met. The components this path shares with the last
    // one located are not looked up again: the driver hands folders over parent first, so a
    // folder at depth d costs the length of its path, not d look-ups of every prefix.
    std::vector<FatFolderRef> locate(std::string_view dir, const std::vector<std::string_view>& parts, FolderId& id)
    {
        const std::size_t common =
            dir.starts_with(memo_.lastDir)
                ? memo_.lastDir.size()
                : static_cast<std::size_t>(std::mismatch(dir.begin(), dir.end(), memo_.lastDir.begin(), memo_.lastDir.end()).first -
                                           dir.begin());
        std::vector<FolderId> ids;
        ids.reserve(parts.size());
        for (const auto part : parts) {
            const auto end = static_cast<std::size_t>(part.data() - dir.data()) + part.size();
            if (ids.size() < memo_.lastIds.size() && end < common) {
                ids.push_back(memo_.lastIds[ids.size()]);
                continue;
            }
            ids.push_back(childOf(memo_, ids.empty() ? FatDirScanMemo::kRoot : ids.back(), folded(part)));
        }
        memo_.lastDir.assign(dir);
        memo_.lastIds = ids;

        static const std::vector<FatFolderRef> kRootPlace {FatFolderRef {0, true, false}};
        const std::vector<FatFolderRef>* places = &kRootPlace;
        id = FatDirScanMemo::kRoot;
        for (std::size_t j = 0; j < ids.size(); ++j) {
            auto* slot = &memo_.folders[ids[j]];
            if (slot->places.empty() && !slot->searched) {
                const auto wanted = folded(parts[j]);
                std::vector<FatFolderRef> found;
                for (const auto& place : *places)
                    if (!searchIn(place, wanted, found))
                        return {};
                slot = &memo_.folders[ids[j]];
                for (const auto& f : found)
                    addPlace(slot->places, f);
                slot->searched = true;
            }
            if (slot->places.empty())
                return {};
            places = &slot->places;
            id = ids[j];
        }
        return *places;
    }

    // Reads one on-disk folder found under `dir`; false when the run was stopped. Every file
    // of a deleted folder is a deleted file, whatever its first byte: deleting a folder marks
    // only its own entry.
    bool scan(Sender sender, const std::string& dir, FolderId id, const FatFolderRef& place)
    {
        auto stream = open(place, true);
        FatLongName longName;
        while (const auto entry = stream.next()) {
            if (!ctx_.pumpAndCheck())
                return false;
            if (entry->isLongName()) {
                longName.add(*entry);
                continue;
            }
            const auto scanned = ctx_.finds.scanned();
            if (sender == Sender::AdvancedScan && scanned % kShowScannedEvery == 0)
                ctx_.progress.scanned(sender, scanned);
            const auto name = fatEntryName(*entry, longName);
            longName.clear();
            if (namesNothing(name))
                continue;
            if (entry->isDirectory()) {
                noteFolder(dir, id, name, *entry, place.deleted);
                continue;
            }
            if (!(entry->isDeleted() || place.deleted) || !ctx_.finds.wants(name))
                continue;
            const auto cluster = entry->firstCluster(fat32_);
            if (!plausibleFatFind(*entry, cluster, ctx_.volume.state.ClusterCount, memo_.latestYear))
                continue;
            recordFatFind(ctx_, fat_, FindOrigin::FatEntry, sender, kShowFoundEvery, dir, name, *entry, cluster);
        }
        return true;
    }

private:
    [[nodiscard]] bool validCluster(std::uint32_t cluster) const
    {
        return cluster >= kFirstDataCluster && cluster < memo_.clusterRead.size();
    }

    // A stream over the folder's entries. With `claim`, clusters read before in this scan are
    // left out, and the rest are marked read.
    FatEntryStream open(const FatFolderRef& place, bool claim)
    {
        auto clusters = readableFolderClusters(ctx_.volume.state, fat_, place);
        if (claim) {
            const auto firstRead = std::find_if(clusters.begin(), clusters.end(), [&](std::uint32_t c) {
                return c >= memo_.clusterRead.size() || memo_.clusterRead[c];
            });
            clusters.erase(firstRead, clusters.end());
            for (const auto c : clusters)
                memo_.clusterRead[c] = true;
        }
        return openFolder(ctx_.volume, fat_, place, clusters, memo_.buffer);
    }

    bool searchIn(const FatFolderRef& place, const std::string& wanted, std::vector<FatFolderRef>& found)
    {
        auto stream = open(place, false);
        FatLongName longName;
        while (const auto entry = stream.next()) {
            if (!ctx_.pumpAndCheck())
                return false;
            if (entry->isLongName()) {
                longName.add(*entry);
                continue;
            }
            const auto name = fatEntryName(*entry, longName);
            longName.clear();
            const auto cluster = entry->firstCluster(fat32_);
            if (!entry->isDirectory() || namesNothing(name) || !validCluster(cluster))
                continue;
            if (folded(fatPathComponent(name)) == wanted)
                addPlace(found, {cluster, false, entry->isDeleted() || place.deleted});
        }
        return true;
    }

    // A folder met in the folder `id` at `dir`: a place to read it from, and a DirList entry
    // when it has none yet. A folder in a deleted folder is deleted with it.
    void noteFolder(const std::string& dir, FolderId id, std::string_view name, const FatDirEntry& entry, bool inDeleted)
    {
        const auto cluster = entry.firstCluster(fat32_);
        if (!validCluster(cluster))
            return;  // no cluster to read it from
        const auto component = fatPathComponent(name);
        const auto child = childOf(memo_, id, folded(component));
        auto& slot = memo_.folders[child];
        addPlace(slot.places, {cluster, false, entry.isDeleted() || inDeleted});
        if (!slot.listed) {
            fat_.DirList.push_back(dir + component + kSeparator);
            slot.listed = true;
            memo_.indexedDirs = fat_.DirList.size();
        }
    }

    ScanContext& ctx_;
    FatState& fat_;
    FatDirScanMemo& memo_;
    bool fat32_;
};

void listTree(ScanContext& ctx, FatState& fat, const std::string& dir, std::size_t depth)
{
    if (!ctx.ScanActive.load() || depth >= kDeepestListing)
        return;
    const auto entries = ctx.files.list(dir);
    if (!entries)
        return;
    for (const auto& entry : *entries) {
        if (!ctx.pumpAndCheck())
            return;
        if (!entry.isDirectory || entry.name == "." || entry.name == "..")
            continue;
        auto path = dir + entry.name + kSeparator;
        fat.DirList.push_back(path);
        listTree(ctx, fat, path, depth + 1);
    }
}

}  // namespace

void ScanDir(ScanContext& ctx, FatState& fat, std::string_view folder)
{
    const auto dir = withSeparator(folder);
    if (componentsOf(dir).empty())
        beginScan(fat);
    listTree(ctx, fat, dir, 0);
}

void FATFind1(ScanContext& ctx, FatState& fat, Sender sender, std::string_view folder)
{
    if (!ctx.ScanActive.load())
        return;
    ctx.progress.step(sender, ScanStep::ReadFolders);
    const auto dir = withSeparator(folder);
    const auto parts = componentsOf(dir);
    auto& memo = fat.dirScan;
    if (!memo.active || (parts.empty() && memo.rootRead) || memo.clusterRead.size() != fatEntryCount(fat))
        beginScan(fat);
    markListed(fat);

    FolderScanner scanner(ctx, fat);
    if (!fat.claims.settled) {
        ClusterBits liveFolders;
        if (!surveyFatTree(ctx, fat, true, liveFolders))
            return;
        settleClaims(ctx.volume.state, fat, lastDataCluster(ctx.volume, fat.geometry));
    }
    std::vector<FatFolderRef> places;
    FolderId id = FatDirScanMemo::kRoot;
    if (parts.empty()) {
        memo.rootRead = true;
        places.push_back({0, true, false});
    } else {
        places = scanner.locate(dir, parts, id);
    }
    for (const auto& place : places)
        if (!scanner.scan(sender, dir, id, place))
            return;
}

}  // namespace tallowin
