#include "engine/fat/fat_dir_scan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_find.h"
#include "engine/fat/fat_folder_reader.h"
#include "engine/fat/fat_geometry.h"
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

void beginScan(FatState& fat)
{
    auto& memo = fat.dirScan;
    memo.active = true;
    memo.rootRead = false;
    memo.latestYear = currentYear() + 1;
    memo.clusterRead.assign(fatEntryCount(fat), false);
    memo.indexedDirs = 0;
    memo.folders.clear();
}

// Marks the DirList entries added since the last call (by the listing or the driver) as listed.
void markListed(FatState& fat)
{
    auto& memo = fat.dirScan;
    if (memo.indexedDirs > fat.DirList.size()) {
        for (auto& [key, folder] : memo.folders)
            folder.listed = false;
        memo.indexedDirs = 0;
    }
    for (; memo.indexedDirs < fat.DirList.size(); ++memo.indexedDirs)
        memo.folders[folded(withSeparator(fat.DirList[memo.indexedDirs]))].listed = true;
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
    std::vector<FatFolderRef> locate(std::string_view dir, const std::vector<std::string_view>& parts)
    {
        std::vector<std::string> keys(parts.size() + 1);
        keys[0] = folded(withSeparator(dir.substr(0, kDrivePartLength)));
        for (std::size_t i = 0; i < parts.size(); ++i)
            keys[i + 1] = keys[i] + folded(parts[i]) + kSeparator;

        std::size_t known = parts.size();
        for (; known > 0; --known) {
            const auto it = memo_.folders.find(keys[known]);
            if (it != memo_.folders.end() && !it->second.places.empty())
                break;
        }
        std::vector<FatFolderRef> places =
            known == 0 ? std::vector<FatFolderRef> {FatFolderRef {0, true, false}} : memo_.folders[keys[known]].places;
        for (std::size_t j = known; j < parts.size(); ++j) {
            const auto wanted = folded(parts[j]);
            std::vector<FatFolderRef> found;
            for (const auto& place : places)
                if (!searchIn(place, wanted, found))
                    return {};
            if (found.empty())
                return {};
            auto& slot = memo_.folders[keys[j + 1]];
            for (const auto& f : found)
                addPlace(slot.places, f);
            places = std::move(found);
        }
        return places;
    }

    // Reads one on-disk folder found under `dir`; false when the run was stopped.
    bool scan(Sender sender, const std::string& dir, const std::string& foldedDir, const FatFolderRef& place)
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
                noteFolder(dir, foldedDir, name, *entry);
                continue;
            }
            if (!entry->isDeleted() || !ctx_.finds.wants(name))
                continue;
            const auto cluster = entry->firstCluster(fat32_);
            if (!plausibleFatFind(*entry, cluster, ctx_.volume.state.ClusterCount, memo_.latestYear))
                continue;
            recordFatFind(ctx_, FindOrigin::FatEntry, sender, kShowFoundEvery, dir, name, *entry, cluster);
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
        const auto& v = ctx_.volume.state;
        std::vector<std::uint32_t> clusters;
        if (!(place.root && hasFixedRoot(v))) {
            clusters = folderClusters(v, fat_, place);
            // The first cluster of a deleted folder taken by another file holds none of its entries.
            if (place.deleted && !clusters.empty() && !clusterIsFree(fat_, fat32_, clusters.front()))
                clusters.clear();
            if (claim) {
                const auto firstRead = std::find_if(clusters.begin(), clusters.end(), [&](std::uint32_t c) {
                    return c >= memo_.clusterRead.size() || memo_.clusterRead[c];
                });
                clusters.erase(firstRead, clusters.end());
                for (const auto c : clusters)
                    memo_.clusterRead[c] = true;
            }
            if (clusters.empty())
                return FatEntryStream(ctx_.volume, {}, memo_.buffer);
        }
        auto runs = folderSectorRuns(v, fat_, place, clusters);
        const auto expectDot = place.deleted ? std::optional<std::uint32_t>(place.cluster) : std::nullopt;
        return FatEntryStream(ctx_.volume, std::move(runs), memo_.buffer, expectDot);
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
                addPlace(found, {cluster, false, entry->isDeleted()});
        }
        return true;
    }

    void noteFolder(const std::string& dir, const std::string& foldedDir, std::string_view name, const FatDirEntry& entry)
    {
        const auto cluster = entry.firstCluster(fat32_);
        if (!validCluster(cluster))
            return;  // no cluster to read it from
        const auto component = fatPathComponent(name);
        auto& slot = memo_.folders[foldedDir + folded(component) + kSeparator];
        addPlace(slot.places, {cluster, false, entry.isDeleted()});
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
    std::vector<FatFolderRef> places;
    if (parts.empty()) {
        memo.rootRead = true;
        places.push_back({0, true, false});
    } else {
        places = scanner.locate(dir, parts);
    }
    const auto foldedDir = folded(dir);
    for (const auto& place : places)
        if (!scanner.scan(sender, dir, foldedDir, place))
            return;
}

}  // namespace tallowin
