#include "engine/fat/fat_deep_scan.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_claims.h"
#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_dir_path.h"
#include "engine/fat/fat_find.h"
#include "engine/fat/fat_folder_reader.h"
#include "engine/fat/fat_geometry.h"
#include "engine/fat/fat_tree_survey.h"
#include "engine/volume/volume_state.h"
#include "engine/volume_files.h"

namespace tallowin {
namespace {

// The data area goes by in pieces of this size (a whole number of clusters): large enough for
// one sequential pass at the pace of a plain copy, small enough to stay in the processor's
// cache between the read and the test of its clusters (larger pieces measured slower).
constexpr std::uint64_t kPieceBytes = std::uint64_t {256} << 10;
constexpr std::uint32_t kFirstDataCluster = 2;
constexpr std::uint32_t kFat32RootCluster = 2;
constexpr std::uint64_t kShowScannedEvery = 10;
constexpr std::uint64_t kShowFoundEvery = 10;
constexpr std::uint64_t kFullPercent = 100;
constexpr int kBarPixelsPerPercent = 5;
constexpr char kSeparator = '\\';
constexpr auto kDot = std::byte {'.'};
constexpr std::uint8_t kE5StandIn = 0x05;
constexpr std::uint8_t kReservedAttributes = 0xC0;
constexpr std::uint8_t kCaseFlags = 0x18;  // the only bits of byte 12 a short entry carries
constexpr std::uint8_t kLastLongPart = 0x40;
constexpr std::uint8_t kLongPartNumber = 0x1F;
constexpr std::uint8_t kMostLongParts = 20;  // 255 characters, 13 to a part

// Whether a cluster starts as the first cluster of a folder does. Three bytes decide for
// nearly every cluster of file data; a candidate must then hold real "." and ".." entries,
// so that a file beginning with "..." is not read as a folder.
bool startsFolder(ByteSpan cluster)
{
    if (cluster.size() < 2 * kFatDirEntryBytes)
        return false;
    if (cluster[0] != kDot || cluster[kFatDirEntryBytes] != kDot || cluster[kFatDirEntryBytes + 1] != kDot)
        return false;
    return FatDirEntry(cluster.first(kFatDirEntryBytes)).isDotEntry() &&
           FatDirEntry(cluster.subspan(kFatDirEntryBytes, kFatDirEntryBytes)).isDotDotEntry();
}

bool shortNameByteAllowed(std::uint8_t b)
{
    constexpr std::string_view kForbidden = "\"*+,./:;<=>?[\\]|";
    return b >= 0x20 && kForbidden.find(static_cast<char>(b)) == std::string_view::npos;
}

// Whether a 32-byte entry is one a file system writes: a long-name part with its fixed zero
// fields, or a short entry with allowed name bytes, defined attribute and case bits, a cluster
// inside the table and a plausible stamp. A deleted entry lacks only its first byte.
bool wellFormed(const FatDirEntry& entry, bool fat32, std::uint64_t entries, int latestYear)
{
    const ByteSpan b = entry.bytes();
    if (entry.isLongName()) {
        if (u8(b, 12) != 0 || u16(b, 26) != 0)
            return false;
        const std::uint8_t sequence = entry.firstByte();
        return entry.isDeleted() ||
               ((sequence & ~(kLastLongPart | kLongPartNumber)) == 0 && (sequence & kLongPartNumber) != 0 &&
                (sequence & kLongPartNumber) <= kMostLongParts);
    }
    if ((entry.attributes() & kReservedAttributes) != 0 || (u8(b, 12) & ~kCaseFlags) != 0)
        return false;
    const std::uint8_t first = entry.firstByte();
    if (!(entry.isDeleted() || first == kE5StandIn || (shortNameByteAllowed(first) && first != ' ')))
        return false;
    for (std::size_t i = 1; i < 11; ++i)
        if (!shortNameByteAllowed(u8(b, i)))
            return false;
    if (entry.firstCluster(fat32) >= entries || (entry.isDirectory() && entry.size() != 0))
        return false;
    return plausibleFatStamp(entry.writeDate(), entry.writeTime(), latestYear);
}

// Whether a cluster can be a further cluster of a folder: well-formed entries from its start
// up to an end mark or its end, none of them a "." or ".." entry.
bool continuesFolder(ByteSpan cluster, bool fat32, std::uint64_t entries, int latestYear)
{
    for (std::uint64_t at = 0; at + kFatDirEntryBytes <= cluster.size(); at += kFatDirEntryBytes) {
        const FatDirEntry entry(cluster.subspan(at, kFatDirEntryBytes));
        if (entry.isEnd())
            return at != 0;
        if (entry.isDotEntry() || entry.isDotDotEntry() || !wellFormed(entry, fat32, entries, latestYear))
            return false;
    }
    return true;
}

// Whole percent of `done` out of `total`, rounded to the nearest.
int percentOf(std::uint64_t done, std::uint64_t total)
{
    return static_cast<int>((2 * kFullPercent * done + total) / (2 * total));
}

// What the linking of a folder's clusters needs of one cluster of entries.
struct DirCluster {
    std::uint32_t cluster = 0;
    std::uint32_t parent = 0;     // a folder's first cluster: its ".." entry
    bool full = false;            // no end mark: the folder goes on past it
    std::uint32_t firstFile = 0;  // the first cluster of the first file or folder it names; 0: none
    std::uint32_t lastEnd = 0;    // the last cluster of the last file or folder it names; 0: none
};

// One folder the deep scan found: its clusters in order and whether the live tree reaches it.
struct Folder {
    std::uint32_t parent = 0;
    std::vector<std::uint32_t> clusters;
    bool live = false;
};

class DeepScanner {
public:
    DeepScanner(ScanContext& ctx, FatState& fat, Sender sender)
        : ctx_(ctx),
          fat_(fat),
          sender_(sender),
          fat32_(ctx.volume.state.FsKind == kFsFat32),
          latestYear_(currentYear() + 1),
          paths_(ctx, fat)
    {
    }

    void run()
    {
        const auto& v = ctx_.volume.state;
        const std::uint64_t clusterBytes = v.BytesPerCluster;
        beginClaims(fat_);
        fat_.dirScan.active = false;  // a directory scan after this one starts afresh
        if (clusterBytes < 2 * kFatDirEntryBytes || clusterBytes != v.SectorPerCluster * v.BytesPerSector)
            return;
        last_ = lastDataCluster(ctx_.volume, fat_.geometry);
        entries_ = fatEntryCount(fat_);
        // The live tree first: what it reaches is in use, and its folders' live files are not lost.
        if (!surveyFatTree(ctx_, fat_, false, liveFolders_, &liveFiles_))
            return;
        // A folder is read whatever else claims its cluster (two entries sharing one is damage).
        for (auto c = liveFolders_.nextSet(0, liveFolders_.size()); c < liveFolders_.size(); c = liveFolders_.nextSet(c + 1, liveFolders_.size()))
            liveFiles_.reset(c);
        if (last_ >= kFirstDataCluster)
            pass(clusterBytes);
        // A stop during the pass keeps what the pass met: those folders are still listed.
        linkFolders();
        collectClaims();
        settleClaims(v, fat_, last_);
        for (const auto& [start, folder] : folders_)
            report(start, folder);
    }

private:
    // Reads the data area, noting every cluster that starts a folder and every free one that
    // can continue a folder. The clusters of live files with whole chains are passed over: they
    // hold those files' bytes, and nothing deleted can lie in them. False when the run was
    // stopped.
    bool pass(std::uint64_t clusterBytes)
    {
        const std::uint64_t total = last_ - kFirstDataCluster + 1;
        const std::uint64_t perPiece = std::max<std::uint64_t>(kPieceBytes / clusterBytes, 1);
        ctx_.progress.step(sender_, ScanStep::SearchClusters);
        for (std::uint64_t done = 0; done < total;) {
            if (!ctx_.pumpAndCheck())
                return false;
            done = liveFiles_.nextClear(kFirstDataCluster + done, kFirstDataCluster + total) - kFirstDataCluster;
            if (done >= total)
                break;
            // A cluster wholly inside a hole of a sparse image is zeros: it holds no entries.
            const std::uint64_t at = clusterOffset(kFirstDataCluster + done);
            if (at >= data_.end || at < data_.begin)
                data_ = ctx_.volume.dataFrom(at);
            if (data_.begin > at && (data_.begin - at) / clusterBytes > 0) {
                done += (data_.begin - at) / clusterBytes;
                continue;
            }
            std::uint64_t limit = std::min(total, done + perPiece);
            if (data_.end != UINT64_MAX)
                limit = std::min(limit, done + (data_.end - at + clusterBytes - 1) / clusterBytes);
            const std::uint64_t runEnd = liveFiles_.nextSet(kFirstDataCluster + done, kFirstDataCluster + limit);
            const std::uint64_t count = runEnd - kFirstDataCluster - done;
            const int percent = percentOf(done + count, total);
            ctx_.progress.percent(sender_, percent, percent * kBarPixelsPerPercent);
            const auto piece = read(kFirstDataCluster + done, count, clusterBytes);
            for (std::uint64_t k = 0; k < count; ++k) {
                const auto at = static_cast<std::uint32_t>(kFirstDataCluster + done + k);
                const auto bytes = piece.subspan(k * clusterBytes, clusterBytes);
                if (startsFolder(bytes)) {
                    // A folder's "." names its own cluster: an image of a volume stored as a
                    // file holds folders that name the clusters of that image instead.
                    if (FatDirEntry(bytes.first(kFatDirEntryBytes)).firstCluster(fat32_) == at)
                        starts_.push_back(summary(at, bytes, true));
                } else if (clusterIsFree(fat_, fat32_, at) && continuesFolder(bytes, fat32_, entries_, latestYear_)) {
                    further_.push_back(summary(at, bytes, false));
                }
            }
            done += count;
        }
        // The last clusters may all be a live file's: the bar still ends full.
        ctx_.progress.percent(sender_, static_cast<int>(kFullPercent), static_cast<int>(kFullPercent) * kBarPixelsPerPercent);
        return true;
    }

    [[nodiscard]] std::uint64_t clusterOffset(std::uint64_t cluster) const
    {
        return ClusterToSector(ctx_.volume.state, fat_.geometry, cluster) * ctx_.volume.state.BytesPerSector;
    }

    // `count` clusters from `first` on. A failed read is retried cluster by cluster, so a bad
    // sector costs only its own cluster; what still fails reads as zeros and holds no folder.
    ByteSpan read(std::uint64_t first, std::uint64_t count, std::uint64_t clusterBytes)
    {
        const auto& v = ctx_.volume.state;
        const auto& g = fat_.geometry;
        buffer_.resize(static_cast<std::size_t>(count * clusterBytes));
        const std::span<std::byte> piece(buffer_);
        if (!ctx_.volume.ReadSector(ClusterToSector(v, g, first), piece)) {
            for (std::uint64_t k = 0; k < count; ++k)
                (void)ctx_.volume.ReadSector(ClusterToSector(v, g, first + k), piece.subspan(k * clusterBytes, clusterBytes));
        }
        return piece;
    }

    DirCluster summary(std::uint32_t at, ByteSpan bytes, bool start) const
    {
        DirCluster d;
        d.cluster = at;
        d.full = true;
        if (start)
            d.parent = FatDirEntry(bytes.subspan(kFatDirEntryBytes, kFatDirEntryBytes)).firstCluster(fat32_);
        const std::uint64_t clusterBytes = ctx_.volume.state.BytesPerCluster;
        for (std::uint64_t o = 0; o + kFatDirEntryBytes <= bytes.size(); o += kFatDirEntryBytes) {
            const FatDirEntry entry(bytes.subspan(o, kFatDirEntryBytes));
            if (entry.isEnd()) {
                d.full = false;
                break;
            }
            if (entry.isLongName() || entry.isDotEntry() || entry.isDotDotEntry())
                continue;
            const std::uint32_t first = entry.firstCluster(fat32_);
            if (first < kFirstDataCluster || first >= entries_ || (!entry.isDirectory() && entry.size() == 0))
                continue;
            const std::uint64_t clusters = entry.isDirectory() ? 1 : (std::uint64_t {entry.size()} + clusterBytes - 1) / clusterBytes;
            if (d.firstFile == 0)
                d.firstFile = first;
            d.lastEnd = static_cast<std::uint32_t>(std::min<std::uint64_t>(first + clusters - 1, UINT32_MAX - 2));
        }
        return d;
    }

    [[nodiscard]] bool isRoot(std::uint32_t cluster) const
    {
        // Some systems name the root of FAT32 by its own cluster in ".." instead of 0.
        return cluster == 0 || (fat32_ && cluster == kFat32RootCluster);
    }

    // The cluster that continues the folder after `cur`, when a free cluster of entries does:
    // the next cluster on the volume; else the one whose files go on where the files of `cur`
    // end. Files are written one after another, and a full folder grows into the next free
    // cluster: before the next file's data (the folder's cluster sits between), after it (the
    // new file's entry is written last), or after all of them (the folder written at the end).
    std::optional<std::size_t> continuation(const DirCluster& cur)
    {
        const auto byCluster = [](const DirCluster& d, std::uint64_t c) { return d.cluster < c; };
        const auto at = [&](std::uint64_t c) -> std::optional<std::size_t> {
            const auto it = std::lower_bound(further_.begin(), further_.end(), c, byCluster);
            const auto i = static_cast<std::size_t>(it - further_.begin());
            if (it == further_.end() || it->cluster != c || claimed_[i])
                return std::nullopt;
            return i;
        };
        if (const auto next = at(std::uint64_t {cur.cluster} + 1))
            return next;
        if (cur.lastEnd == 0)
            return std::nullopt;
        const std::uint32_t follows = cur.lastEnd + 1;
        const auto between = at(follows);
        if (between && follows > cur.cluster && further_[*between].firstFile == follows + 1)
            return between;
        const auto byFirstFile = [&](const std::size_t& i, std::uint32_t first) { return further_[i].firstFile < first; };
        for (auto it = std::lower_bound(byFirstFile_.begin(), byFirstFile_.end(), follows, byFirstFile);
             it != byFirstFile_.end() && further_[*it].firstFile == follows; ++it) {
            if (further_[*it].cluster > cur.cluster && !claimed_[*it])
                return *it;
        }
        return std::nullopt;
    }

    // Gives every folder whose ".." names the root or a cluster of the volume its clusters: its
    // chain when the FAT still holds one, else its continuation cluster by cluster. A parent
    // that is no folder any more may have been written over since; the folder is still one
    // (its "." naming its own cluster is what keeps the folders of a stored image out). The
    // folders are linked from the last-made (highest first cluster) to the first, so that a
    // subfolder filled inside its parent has taken its own further clusters before the parent
    // looks.
    void linkFolders()
    {
        claimed_.assign(further_.size(), false);
        for (std::size_t i = 0; i < further_.size(); ++i)
            if (further_[i].firstFile != 0)
                byFirstFile_.push_back(i);
        std::stable_sort(byFirstFile_.begin(), byFirstFile_.end(),
                         [&](std::size_t a, std::size_t b) { return further_[a].firstFile < further_[b].firstFile; });
        for (auto it = starts_.rbegin(); it != starts_.rend(); ++it) {
            ctx_.pump.pump();
            const auto& start = *it;
            if (!isRoot(start.parent) && (start.parent < kFirstDataCluster || start.parent > last_))
                continue;  // its ".." names no cluster of this volume: not a folder of it
            Folder folder;
            folder.parent = start.parent;
            folder.live = liveFolders_.test(start.cluster);
            if (!clusterIsFree(fat_, fat32_, start.cluster)) {
                folder.clusters = fat32_ ? GetFAT32Chain(fat_, start.cluster) : GetFAT16Chain(fat_, start.cluster);
            } else {
                folder.clusters.push_back(start.cluster);
                const DirCluster* cur = &start;
                while (cur->full) {
                    const auto next = continuation(*cur);
                    if (!next)
                        break;
                    claimed_[*next] = true;
                    cur = &further_[*next];
                    folder.clusters.push_back(cur->cluster);
                }
            }
            if (folder.clusters.empty())
                folder.clusters.push_back(start.cluster);
            folders_.emplace_back(start.cluster, std::move(folder));
        }
        std::reverse(folders_.begin(), folders_.end());
        starts_.clear();
        further_.clear();
    }

    FatEntryStream open(std::uint32_t start, const Folder& folder)
    {
        return openFolder(ctx_.volume, fat_, FatFolderRef {start, false, true}, folder.clusters, streamBuffer_);
    }

    // Every folder's names for the paths, and the deleted entries of the folders for the
    // claims: in a folder the live tree does not reach, every entry is lost.
    void collectClaims()
    {
        for (const auto& [start, folder] : folders_) {
            ctx_.pump.pump();
            FatDirPaths::Head head;
            head.valid = true;
            head.parent = folder.parent;
            if (!folder.live)
                for (const auto c : folder.clusters)
                    noteDeletedEntry(fat_, c, 0, true);
            auto stream = open(start, folder);
            FatLongName longName;
            while (const auto entry = stream.next()) {
                if (entry->isLongName()) {
                    longName.add(*entry);
                    continue;
                }
                auto name = fatEntryName(*entry, longName);
                longName.clear();
                if (namesNothing(name))
                    continue;
                const auto first = entry->firstCluster(fat32_);
                const bool lost = !folder.live || entry->isDeleted();
                if (entry->isDirectory()) {
                    if (lost)
                        noteDeletedEntry(fat_, first, 0, true);
                    head.subfolders.insert_or_assign(first, std::move(name));
                } else if (lost && plausibleFatFind(*entry, first, ctx_.volume.state.ClusterCount, latestYear_)) {
                    noteDeletedEntry(fat_, first, entry->size(), false);
                }
            }
            paths_.know(start, std::move(head));
        }
    }

    // Records the lost files of one folder.
    void report(std::uint32_t start, const Folder& folder)
    {
        std::optional<std::string> path;  // rebuilt when the first find needs it
        auto stream = open(start, folder);
        FatLongName longName;
        while (const auto entry = stream.next()) {
            ctx_.pump.pump();
            if (entry->isLongName()) {
                longName.add(*entry);
                continue;
            }
            if (entry->isDirectory()) {
                longName.clear();
                continue;
            }
            const auto name = fatEntryName(*entry, longName);
            longName.clear();
            if (namesNothing(name))
                continue;
            const auto scanned = ctx_.finds.scanned();
            if (scanned % kShowScannedEvery == 0)
                ctx_.progress.scanned(sender_, scanned);
            if ((folder.live && !entry->isDeleted()) || !ctx_.finds.wants(name))
                continue;
            const auto first = entry->firstCluster(fat32_);
            if (!plausibleFatFind(*entry, first, ctx_.volume.state.ClusterCount, latestYear_))
                continue;
            if (!path)
                path = ctx_.volume.state.Drive + kSeparator + paths_.GetDirPath(start, folder.parent);
            // A name in use again in that folder is the file the user has now.
            if (ctx_.files.fileExists(*path + name))
                continue;
            recordFatFind(ctx_, fat_, FindOrigin::FatDeepEntry, sender_, kShowFoundEvery, *path, name, *entry, first);
        }
    }

    ScanContext& ctx_;
    FatState& fat_;
    Sender sender_;
    bool fat32_;
    int latestYear_;
    FatDirPaths paths_;
    std::uint64_t last_ = 0;
    std::uint64_t entries_ = 0;
    ClusterBits liveFolders_;
    ClusterBits liveFiles_;  // the clusters of live files with whole chains: not read
    platform::RawVolume::DataStretch data_ {};  // the stretch of the volume that may hold data, last asked
    std::vector<DirCluster> starts_;   // clusters that start a folder, in volume order
    std::vector<DirCluster> further_;  // free clusters that can continue one, in volume order
    std::vector<bool> claimed_;  // further clusters given to a folder
    std::vector<std::size_t> byFirstFile_;  // further clusters that name files, by the first one's cluster
    std::vector<std::pair<std::uint32_t, Folder>> folders_;  // by first cluster
    std::vector<std::byte> buffer_;
    std::vector<std::byte> streamBuffer_;
};

}  // namespace

void FATFind2(ScanContext& ctx, FatState& fat, Sender sender)
{
    if (ctx.ScanActive.load()) {
        DeepScanner scanner(ctx, fat, sender);
        scanner.run();
    }
    // The recycle-bin step that follows a deep scan finds the run over and lists nothing.
    ctx.ScanActive.store(false);
}

}  // namespace tallowin
