#include "engine/ntfs/ntfs_deep_scan.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/mft_scan.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_layout.h"
#include "engine/ntfs/record_fields.h"
#include "engine/volume/volume_state.h"
#include "platform/system.h"

namespace tallowin {

using namespace ntfs_layout;

namespace {

// The record size taken when LocateMFT found none: what every NTFS version writes.
constexpr std::uint32_t kDefaultRecordSize = 1024;
// Clusters per read while loading a region.
constexpr std::uint64_t kPieceClusters = 128;
// Bytes the image carries beyond its records, as the record scan's image does.
constexpr std::uint64_t kImageSlack = 1024;
constexpr int kBarPixelsPerPercent = 5;
// Every this many examined records the count is shown.
constexpr std::uint64_t kScannedCadence = 10;
// Every this many finds the total is shown.
constexpr std::uint64_t kFoundCadence = 50;
// Parent walks end after this many folders, whatever the records say.
constexpr std::uint64_t kMaxParentLevels = 1024;

// A run of clusters that begin with file records: [first, end).
struct Region {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

struct Folder {
    std::uint64_t parent = 0;
    std::string name;
};

class DeepScan {
public:
    DeepScan(ScanContext& ctx, NtfsState& ntfs, Sender sender) : ctx_(ctx), ntfs_(ntfs), sender_(sender) {}

    void run(std::optional<std::uint64_t> imageBudget);

private:
    void beginStep(const DeepScanStepText& step);
    void showPercent(std::uint64_t done, std::uint64_t total);

    // Step 1.
    [[nodiscard]] std::vector<Region> findRegions();
    [[nodiscard]] bool beginsWithRecord(std::uint64_t cluster);
    [[nodiscard]] bool insideRecords(std::uint64_t cluster);
    [[nodiscard]] Region widen(std::uint64_t hit, std::uint64_t step);
    // Step 2.
    [[nodiscard]] bool loadImage(std::vector<Region> regions, std::optional<std::uint64_t> imageBudget);
    // Steps 3 and 4: visit(offset) for every record position of the image, region by region.
    template <typename Visit>
    bool forEachRecord(Visit&& visit);
    void collectFolder(std::uint64_t offset);
    void reportFile(std::uint64_t offset);
    [[nodiscard]] const std::string& folderPath(std::uint64_t parent);

    ScanContext& ctx_;
    NtfsState& ntfs_;
    Sender sender_;
    std::uint64_t recordSize_ = kDefaultRecordSize;
    std::vector<std::byte> cluster_;
    int shownPercent_ = -1;

    std::vector<std::uint64_t> regionOffsets_;  // where each loaded region starts in the image
    std::unordered_map<std::uint64_t, Folder> folders_;

    bool pathValid_ = false;
    std::uint64_t pathParent_ = 0;
    std::string path_;
    DateTextCache dates_;
};

void DeepScan::beginStep(const DeepScanStepText& step)
{
    std::string text(step.english);
    text += step.suffix;
    ctx_.progress.stepText(sender_, text);
    ctx_.progress.percent(sender_, 0, 0);
    shownPercent_ = 0;
}

void DeepScan::showPercent(std::uint64_t done, std::uint64_t total)
{
    const int percent = total == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(100, done * 100 / total));
    if (percent != shownPercent_) {
        shownPercent_ = percent;
        ctx_.progress.percent(sender_, percent, percent * kBarPixelsPerPercent);
    }
}

bool DeepScan::beginsWithRecord(std::uint64_t cluster)
{
    if (!ctx_.pumpAndCheck())
        return false;
    const auto& v = ctx_.volume.state;
    if (cluster >= v.ClusterCount)
        return false;
    // A read that fails may leave anything in the buffer: the signature must not survive it.
    cluster_[0] = cluster_[1] = std::byte {0};
    if (!ctx_.volume.ReadSector(ClusterToSectorNTFS(v, cluster), cluster_))
        return false;
    return hasFileSignature(cluster_);
}

// With clusters smaller than a record, only every record's first cluster begins with "FI":
// a cluster lies inside the records when one of the clusters a record back does.
bool DeepScan::insideRecords(std::uint64_t cluster)
{
    const std::uint64_t perRecord = std::max<std::uint64_t>(1, (recordSize_ + cluster_.size() - 1) / cluster_.size());
    for (std::uint64_t back = 0; back < perRecord && back <= cluster; ++back)
        if (beginsWithRecord(cluster - back))
            return true;
    return false;
}

// Halves the gaps to the samples on either side of a hit: the neighbours were probed (or lie
// beyond the volume), so the region's edges lie between them.
Region DeepScan::widen(std::uint64_t hit, std::uint64_t step)
{
    const std::uint64_t clusterCount = ctx_.volume.state.ClusterCount;
    Region region;
    const std::uint64_t low = hit >= step ? hit - step : 0;
    if (insideRecords(low)) {
        region.first = low;  // runs on below the last sample: merging joins it to that region
    } else {
        std::uint64_t outside = low, inside = hit;
        while (inside - outside > 1) {
            const std::uint64_t mid = outside + (inside - outside) / 2;
            (insideRecords(mid) ? inside : outside) = mid;
        }
        region.first = inside;
    }
    const std::uint64_t high = std::min(hit + std::min(step, UINT64_MAX - hit), clusterCount - 1);
    if (high > hit && insideRecords(high)) {
        region.end = high + 1;  // runs on: the next sample carries it further
    } else {
        std::uint64_t inside = hit, outside = std::max(high, hit + 1);
        while (outside - inside > 1) {
            const std::uint64_t mid = inside + (outside - inside) / 2;
            (insideRecords(mid) ? inside : outside) = mid;
        }
        region.end = inside + 1;
    }
    return region;
}

std::vector<Region> DeepScan::findRegions()
{
    beginStep(kNtfsDeepFindRecords);
    const std::uint64_t clusterCount = ctx_.volume.state.ClusterCount;
    // At least one cluster, so that a small volume is still searched.
    const std::uint64_t step = std::max<std::uint64_t>(1, clusterCount / kDeepSamples);
    std::vector<Region> regions;
    for (std::uint64_t i = 1; i <= kDeepSamples; ++i) {
        if (!ctx_.pumpAndCheck())
            break;
        if (i * 100 / kDeepSamples > kDeepSampledPercent)
            break;
        showPercent(i, kDeepSamples);
        const std::uint64_t sample = i * step;
        if (sample >= clusterCount)
            break;
        // A sample inside an earlier sample's region is passed over, but not the one that region
        // ran on into: only its widening finds where the records end beyond it.
        if (!regions.empty() && sample + 1 < regions.back().end)
            continue;
        if (!beginsWithRecord(sample))
            continue;
        const Region region = widen(sample, step);
        if (!ctx_.ScanActive.load(std::memory_order_relaxed))
            break;
        regions.push_back(region);
    }

    // Neighbouring samples of one long MFT give overlapping or touching regions: one each.
    std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.first < b.first; });
    std::vector<Region> merged;
    for (const auto& r : regions) {
        if (!merged.empty() && r.first <= merged.back().end)
            merged.back().end = std::max(merged.back().end, r.end);
        else
            merged.push_back(r);
    }
    return merged;
}

bool DeepScan::loadImage(std::vector<Region> regions, std::optional<std::uint64_t> imageBudget)
{
    const auto& v = ctx_.volume.state;
    const std::uint64_t bpc = v.BytesPerCluster;
    std::uint64_t total = 0;
    for (const auto& r : regions) {
        const std::uint64_t clusters = r.end - r.first;  // a region lies inside the volume
        if (clusters > (UINT64_MAX - total) / bpc)
            break;
        total += clusters * bpc;
    }
    std::uint64_t limit = imageBudget ? *imageBudget : mftImageLimit(total, platform::availablePhysicalMemory());
    if (const auto deviceBytes = ctx_.volume.volumeSize(); deviceBytes > 0)
        limit = std::min(limit, deviceBytes);
    limit = std::min(limit, UINT64_MAX - kImageSlack);

    // Whole regions, from the first, while they fit; the first must fit or nothing is loaded.
    std::uint64_t kept = 0;
    total = 0;
    for (; kept < regions.size(); ++kept) {
        const std::uint64_t bytes = (regions[kept].end - regions[kept].first) * bpc;
        if (bytes > limit - total)
            break;
        total += bytes;
    }
    regions.resize(kept);
    ImageBuffer().swap(ntfs_.MFTBuffer);  // the last scan's image goes first
    ntfs_.MFTSize = 0;
    ntfs_.MFTRunStart.clear();
    ntfs_.MFTRunLength.clear();
    if (regions.empty())
        return false;
    for (;;) {
        try {
            ntfs_.MFTBuffer.reserve(static_cast<std::size_t>(total + kImageSlack));
            break;
        } catch (const std::exception&) {  // bad_alloc, or length_error for a size no vector holds
            if (regions.size() == 1)
                return false;
            regions.resize(1);
            total = (regions[0].end - regions[0].first) * bpc;
        }
    }

    const std::uint64_t piece = kPieceClusters * bpc;
    for (std::size_t j = 0; j < regions.size(); ++j) {
        if (!ctx_.pumpAndCheck())
            return false;
        if (regions.size() > 1)
            showPercent(j, regions.size() - 1);
        const auto& r = regions[j];
        const std::uint64_t at = ntfs_.MFTBuffer.size();
        const std::uint64_t bytes = (r.end - r.first) * bpc;
        regionOffsets_.push_back(at);
        ntfs_.MFTRunStart.push_back(r.first);
        ntfs_.MFTRunLength.push_back(r.end - r.first);
        for (std::uint64_t done = 0; done < bytes; done += piece) {
            if (!ctx_.pumpAndCheck())
                return false;
            const std::uint64_t length = std::min(piece, bytes - done);
            // Within the reserved capacity: never moves the buffer; the read fills the piece.
            ntfs_.MFTBuffer.resize(static_cast<std::size_t>(at + done + length));
            const std::span<std::byte> target(ntfs_.MFTBuffer.data() + at + done, length);
            if (!ctx_.volume.ReadSector(ClusterToSectorNTFS(v, r.first + done / bpc), target))
                std::fill(target.begin(), target.end(), std::byte {0});  // its records fail the signature test
        }
    }
    ntfs_.MFTSize = total;
    ntfs_.MFTBuffer.resize(static_cast<std::size_t>(total + kImageSlack), std::byte {0});
    return true;
}

template <typename Visit>
bool DeepScan::forEachRecord(Visit&& visit)
{
    const auto& v = ctx_.volume.state;
    for (std::size_t j = 0; j < regionOffsets_.size(); ++j) {
        const std::uint64_t first = regionOffsets_[j];
        const std::uint64_t end = first + ntfs_.MFTRunLength[j] * v.BytesPerCluster;
        // Records are counted from each region's start: a region need not hold whole records.
        for (std::uint64_t at = first; end - at >= recordSize_ && at < end; at += recordSize_) {
            if (!ctx_.pumpAndCheck())
                return false;
            showPercent(at, ntfs_.MFTSize);
            visit(at);
        }
    }
    return true;
}

void DeepScan::collectFolder(std::uint64_t offset)
{
    const std::span<std::byte> writable(ntfs_.MFTBuffer.data() + offset, recordSize_);
    if (!hasFileSignature(writable))
        return;
    (void)applyFixups(writable);  // a folder's name is taken even when its fixups are damaged
    const ByteSpan record(writable.data(), writable.size());
    const auto attrs = collectAttributes(record);
    if (!attrs || !attrs->hasIndex || attrs->fileName == 0)
        return;
    auto name = readFileName(record, attrs->fileName);
    if (!name || name->name.empty() || name->name.front() == '$')
        return;
    // An older MFT may hold a record of the same number: the first one loaded is kept.
    folders_.try_emplace(u32(record, record::kRecordNumber), Folder {name->parentRecord, std::move(name->name)});
}

const std::string& DeepScan::folderPath(std::uint64_t parent)
{
    if (pathValid_ && pathParent_ == parent)
        return path_;
    std::vector<std::string_view> names;  // innermost first
    std::string missing;
    std::unordered_set<std::uint64_t> visited;
    std::uint64_t current = parent;
    for (std::uint64_t level = 0; level < kMaxParentLevels && current != kRootDirectoryRecord; ++level) {
        if (!visited.insert(current).second)
            break;
        const auto it = folders_.find(current);
        if (it == folders_.end()) {
            // The folder's record is gone: its number stands in for it, and for all above it.
            missing = "Folder " + std::to_string(current);
            names.push_back(missing);
            break;
        }
        if (it->second.name == ".")
            break;  // a root folder under another number
        names.push_back(it->second.name);
        current = it->second.parent;
    }
    path_ = ctx_.volume.state.Drive;
    path_ += '\\';
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path_ += *it;
        path_ += '\\';
    }
    pathValid_ = true;
    pathParent_ = parent;
    return path_;
}

void DeepScan::reportFile(std::uint64_t offset)
{
    const std::span<std::byte> writable(ntfs_.MFTBuffer.data() + offset, recordSize_);
    static constexpr char kSignature[] = "FIL";
    if (!std::equal(kSignature, kSignature + 3, writable.begin(), [](char c, std::byte b) { return std::byte(c) == b; }))
        return;
    if (const auto scanned = ctx_.finds.scanned(); scanned % kScannedCadence == 0)
        ctx_.progress.scanned(sender_, scanned);
    const ByteSpan record(writable.data(), writable.size());
    if ((u16(record, record::kFlags) & record::kFlagInUse) != 0 || !applyFixups(writable))
        return;
    const auto attrs = collectAttributes(record);
    if (!attrs || attrs->hasIndex || attrs->fileName == 0 || attrs->data == 0)
        return;
    auto fileName = readFileName(record, attrs->fileName);
    if (!fileName)
        return;
    std::string& name = fileName->name;
    // Names without a "." are kept: this scan is where such files are found.
    if (blankName(name) || name.front() == '$' || name.find(".tmp") != std::string::npos)
        return;
    if (!ctx_.finds.wants(name))
        return;
    bool resident = false;
    const auto size = dataAttributeSize(record, attrs->data, resident);
    if (!size || *size == 0)
        return;

    auto& file = ntfs_.MFTFile;
    if (attrs->standardInformation) {
        const auto created = creationFileTime(record, attrs->standardInformation);
        const auto date = created ? platform::fileTimeToLocalOleDate(*created) : std::nullopt;
        file.FDateTime = date ? *date : platform::nowOleDate();
    }
    // A record without standard information keeps the date of the record before it.
    file.MFTRec = u32(record, record::kRecordNumber);
    file.ParentMFTRec = static_cast<std::int64_t>(fileName->parentRecord);
    file.FName = name;
    file.FPath = folderPath(fileName->parentRecord);
    file.FSize = *size;
    file.Resident = resident;

    Find find;
    find.name = name;
    find.folder = file.FPath;
    find.date = dates_.text(file.FDateTime);
    find.size = file.FSize;
    find.origin = FindOrigin::DeepMftRecord;
    find.locator = offset;
    if (const auto counts = ctx_.finds.add(std::move(find)); counts.found % kFoundCadence == 0)
        ctx_.progress.foundTotal(sender_, counts.total);
}

void DeepScan::run(std::optional<std::uint64_t> imageBudget)
{
    const auto& v = ctx_.volume.state;
    if (v.BytesPerCluster == 0 || v.BytesPerSector == 0 || v.ClusterCount == 0)
        return;
    if (ntfs_.MFTRecordSize == 0)
        ntfs_.MFTRecordSize = kDefaultRecordSize;
    recordSize_ = ntfs_.MFTRecordSize;
    cluster_.resize(static_cast<std::size_t>(v.BytesPerCluster));

    auto regions = findRegions();
    if (!ctx_.ScanActive.load(std::memory_order_relaxed) || regions.empty())
        return;
    beginStep(kNtfsDeepReadRecords);
    if (!loadImage(std::move(regions), imageBudget))
        return;
    if (!ctx_.ScanActive.load(std::memory_order_relaxed))
        return;
    beginStep(kNtfsDeepFindFolders);
    if (!forEachRecord([this](std::uint64_t at) { collectFolder(at); }))
        return;
    beginStep(kNtfsDeepFindFiles);
    (void)forEachRecord([this](std::uint64_t at) { reportFile(at); });
}

void runDeepScan(ScanContext& ctx, NtfsState& ntfs, Sender sender, std::optional<std::uint64_t> imageBudget)
{
    DeepScan(ctx, ntfs, sender).run(imageBudget);
    ctx.ScanActive.store(false);
}

}  // namespace

void NTFSFind2(ScanContext& ctx, NtfsState& ntfs, Sender sender)
{
    runDeepScan(ctx, ntfs, sender, std::nullopt);
}

void NTFSFind2(ScanContext& ctx, NtfsState& ntfs, Sender sender, std::uint64_t imageBudget)
{
    runDeepScan(ctx, ntfs, sender, imageBudget);
}

}  // namespace tallowin
