#include "engine/ntfs/ntfs_deep_scan.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/ntfs/cluster_claims.h"
#include "engine/ntfs/file_record.h"
#include "engine/ntfs/file_record_set.h"
#include "engine/ntfs/ntfs_finds.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_layout.h"
#include "engine/volume/volume_state.h"

namespace tallowin {

using namespace ntfs_layout;

namespace {

// The record size taken when LocateMFT found none: what every NTFS version writes.
constexpr std::uint32_t kDefaultRecordSize = 1024;
// Bytes per read while streaming a region: whole records, about a mebibyte.
constexpr std::uint64_t kPieceBytes = 1ull << 20;
constexpr int kBarPixelsPerPercent = 5;
// Every this many examined records the count is shown.
constexpr std::uint64_t kScannedCadence = 10;

// A run of clusters that begin with file records: [first, end).
struct Region {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

class DeepScan {
public:
    DeepScan(ScanContext& ctx, NtfsState& ntfs, Sender sender)
        : ctx_(ctx),
          ntfs_(ntfs),
          sender_(sender),
          finds_(ctx, sender, NtfsFindRules {FindOrigin::DeepMftRecord, false, false}, ctx.volume.state.BytesPerCluster)
    {
    }

    void run();

private:
    void beginStep(const DeepScanStepText& step);
    void showPercent(std::uint64_t done, std::uint64_t total);

    // Step 1.
    [[nodiscard]] std::vector<Region> findRegions();
    [[nodiscard]] bool beginsWithRecord(std::uint64_t cluster);
    [[nodiscard]] bool insideRecords(std::uint64_t cluster);
    [[nodiscard]] Region widen(std::uint64_t hit, std::uint64_t step);
    [[nodiscard]] Region grow(Region known);
    // Step 2: every record of the regions once.
    [[nodiscard]] bool streamRegions(const std::vector<Region>& regions);
    void take(std::span<std::byte> record, std::uint64_t offset, std::uint64_t volumeByte);
    void takeSet(const FileRecordSet& set, std::uint64_t offset, std::uint64_t volumeByte);
    // Step 3: the records whose attributes spread over extension records.
    [[nodiscard]] bool takeSpread();
    [[nodiscard]] bool insideCurrentMft(std::uint64_t volumeByte) const;

    ScanContext& ctx_;
    NtfsState& ntfs_;
    Sender sender_;
    std::uint64_t recordSize_ = kDefaultRecordSize;
    std::vector<std::byte> cluster_;
    int shownPercent_ = -1;

    std::vector<Extent> currentMft_;   // the extents of the volume's MFT as it is now
    NtfsFindList finds_;
    struct Spread {
        std::uint64_t offset = 0;      // in the image
        std::uint64_t volumeByte = 0;
    };
    std::vector<Spread> spread_;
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
    std::uint64_t share = 100;
    if (total != 0)
        share = done <= UINT64_MAX / 100 ? done * 100 / total : done / (total / 100 + 1);
    const int percent = static_cast<int>(std::min<std::uint64_t>(100, share));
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

// Pushes the edges of a run of records out as far as records go on, in growing strides and
// then by halving: the records of an older MFT go on past the end of a smaller new one.
Region DeepScan::grow(Region known)
{
    const std::uint64_t clusterCount = ctx_.volume.state.ClusterCount;
    std::uint64_t inside = known.end - 1, outside = clusterCount;
    for (std::uint64_t stride = 1; inside < clusterCount - 1; stride = std::min(stride * 2, clusterCount)) {
        const std::uint64_t probe = std::min(inside + stride, clusterCount - 1);
        if (!insideRecords(probe)) {
            outside = probe;
            break;
        }
        inside = probe;
    }
    while (outside - inside > 1) {
        const std::uint64_t mid = inside + (outside - inside) / 2;
        (insideRecords(mid) ? inside : outside) = mid;
    }
    known.end = inside + 1;

    inside = known.first;
    std::uint64_t below = 0;
    bool bounded = false;
    for (std::uint64_t stride = 1; inside > 0; stride = std::min(stride * 2, clusterCount)) {
        const std::uint64_t probe = inside > stride ? inside - stride : 0;
        if (!insideRecords(probe)) {
            below = probe;
            bounded = true;
            break;
        }
        inside = probe;
    }
    while (bounded && inside - below > 1) {
        const std::uint64_t mid = below + (inside - below) / 2;
        (insideRecords(mid) ? inside : below) = mid;
    }
    known.first = inside;
    return known;
}

std::vector<Region> DeepScan::findRegions()
{
    beginStep(kNtfsDeepFindRecords);
    const auto& v = ctx_.volume.state;
    // What a boot sector claims beyond the device is not probed: those reads would all fail.
    std::uint64_t clusterCount = v.ClusterCount;
    if (const auto deviceBytes = ctx_.volume.volumeSize(); deviceBytes > 0)
        clusterCount = std::min(clusterCount, std::max<std::uint64_t>(1, deviceBytes / v.BytesPerCluster));
    const std::uint64_t step = deepSampleStep(clusterCount, v.BytesPerCluster);
    const std::uint64_t samples = (clusterCount - 1) / step;
    // The volume's own MFT is where its boot sector says, whatever the samples meet; grown at
    // both ends, it also takes in the records of an older, larger MFT at the same place.
    std::vector<Region> known;
    for (const auto& e : currentMft_) {
        if (e.clusterCount == 0 || e.firstCluster >= clusterCount || !beginsWithRecord(e.firstCluster))
            continue;
        known.push_back(grow({e.firstCluster, e.firstCluster + std::min(e.clusterCount, clusterCount - e.firstCluster)}));
    }
    auto inKnown = [&](std::uint64_t cluster) {
        return std::any_of(known.begin(), known.end(), [&](const Region& r) { return cluster >= r.first && cluster < r.end; });
    };
    std::vector<Region> regions;
    for (std::uint64_t i = 1; i <= samples; ++i) {
        if (!ctx_.pumpAndCheck())
            break;
        showPercent(i, samples);
        const std::uint64_t sample = i * step;
        // A sample inside an earlier sample's region is passed over, but not the one that region
        // ran on into: only its widening finds where the records end beyond it.
        if ((!regions.empty() && sample + 1 < regions.back().end) || inKnown(sample))
            continue;
        if (!beginsWithRecord(sample))
            continue;
        const Region region = widen(sample, step);
        if (!ctx_.ScanActive.load(std::memory_order_relaxed))
            break;
        regions.push_back(region);
    }

    regions.insert(regions.end(), known.begin(), known.end());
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

bool DeepScan::insideCurrentMft(std::uint64_t volumeByte) const
{
    const std::uint64_t cb = ctx_.volume.state.BytesPerCluster;
    const std::uint64_t cluster = volumeByte / cb;
    return std::any_of(currentMft_.begin(), currentMft_.end(), [&](const Extent& e) {
        return cluster >= e.firstCluster && cluster - e.firstCluster < e.clusterCount;
    });
}

void DeepScan::takeSet(const FileRecordSet& set, std::uint64_t offset, std::uint64_t volumeByte)
{
    if (set.isFolder()) {
        finds_.takeFolder(set);
        return;
    }
    // A live record of the current MFT is a file of the volume as it is; one outside it belongs
    // to a file system that was formatted over, and its file is lost like a deleted one.
    if (!set.inUse() || !insideCurrentMft(volumeByte))
        finds_.takeFile(set, offset);
}

void DeepScan::take(std::span<std::byte> writable, std::uint64_t offset, std::uint64_t volumeByte)
{
    if (!hasFileSignature(writable))
        return;
    const ByteSpan record(writable.data(), writable.size());
    if (std::to_integer<char>(record[2]) == 'L') {
        if (const auto scanned = ctx_.finds.scanned(); scanned % kScannedCadence == 0)
            ctx_.progress.scanned(sender_, scanned);
    }
    const std::uint64_t number = u32(record, record::kRecordNumber);
    if (u64(record, record::kBaseRecord) != 0) {
        if (ntfs_.ExtensionPlaces.size() < UINT32_MAX)
            ntfs_.ExtensionPlaces.push_back({number, offset});
        return;
    }
    // A folder's name is taken even when its fixups are damaged; a file needs them whole.
    const bool fixed = applyFixups(writable);
    const auto set = readFileRecordSet(record, number, {}, volumeClusterReader(ctx_.volume), RecordDetail::Layout,
                                       ctx_.volume.state.BytesPerCluster);
    if (!set || (!fixed && !set->isFolder()))
        return;
    if (set->hasAttributeList && !set->complete) {
        spread_.push_back({offset, volumeByte});  // read again once every extension record is known
        return;
    }
    takeSet(*set, offset, volumeByte);
}

bool DeepScan::streamRegions(const std::vector<Region>& regions)
{
    const auto& v = ctx_.volume.state;
    const std::uint64_t cb = v.BytesPerCluster;
    ntfs_.MFTRunStart.clear();
    ntfs_.MFTRunLength.clear();
    ntfs_.MFTSize = 0;
    for (const auto& r : regions) {
        ntfs_.MFTRunStart.push_back(r.first);
        ntfs_.MFTRunLength.push_back(r.end - r.first);  // a region lies inside the volume
        ntfs_.MFTSize += (r.end - r.first) * cb;
    }
    const std::uint64_t piece = std::max(recordSize_, kPieceBytes / recordSize_ * recordSize_);
    std::vector<std::byte> buffer;
    std::uint64_t regionAt = 0;  // where the region starts in the image
    for (const auto& r : regions) {
        const std::uint64_t bytes = (r.end - r.first) * cb;
        // Records are counted from each region's start: a region need not hold whole records.
        const std::uint64_t records = bytes / recordSize_;
        for (std::uint64_t done = 0; done < records * recordSize_;) {
            if (!ctx_.pumpAndCheck())
                return false;
            showPercent(regionAt + done, ntfs_.MFTSize);
            const std::uint64_t length = std::min(piece, records * recordSize_ - done);
            buffer.resize(static_cast<std::size_t>(length));
            // An unreadable piece is zero: its records fail the signature test.
            (void)ctx_.volume.ReadBytes(r.first * cb + done, buffer);
            for (std::uint64_t at = 0; at < length; at += recordSize_) {
                if (!ctx_.pumpAndCheck())
                    return false;
                take(std::span<std::byte>(buffer).subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(recordSize_)),
                     regionAt + done + at, r.first * cb + done + at);
            }
            done += length;
        }
        regionAt += bytes;
    }
    return true;
}

bool DeepScan::takeSpread()
{
    std::sort(ntfs_.ExtensionPlaces.begin(), ntfs_.ExtensionPlaces.end(),
              [](const RecordPlace& a, const RecordPlace& b) { return a.number != b.number ? a.number < b.number : a.offset < b.offset; });
    for (std::size_t i = 0; i < spread_.size(); ++i) {
        if (!ctx_.pumpAndCheck())
            return false;
        showPercent(i, spread_.size());
        if (const auto set = readImageFileSet(ctx_.volume, ntfs_, spread_[i].offset, true, RecordDetail::Layout))
            takeSet(*set, spread_[i].offset, spread_[i].volumeByte);
    }
    spread_.clear();
    return true;
}

void DeepScan::run()
{
    const auto& v = ctx_.volume.state;
    ntfs_.ExtensionPlaces.clear();
    if (v.BytesPerCluster == 0 || v.BytesPerSector == 0 || v.ClusterCount == 0)
        return;
    if (ntfs_.MFTRecordSize == 0)
        ntfs_.MFTRecordSize = kDefaultRecordSize;
    recordSize_ = ntfs_.MFTRecordSize;
    cluster_.resize(static_cast<std::size_t>(v.BytesPerCluster));

    // What the volume is now: its MFT's place and its bitmap, before the regions replace them.
    for (std::size_t i = 0; i < ntfs_.MFTRunCount(); ++i)
        currentMft_.push_back({ntfs_.MFTRunStart[i], ntfs_.MFTRunLength[i]});
    std::optional<VolumeBitmap> bitmap;
    if (!currentMft_.empty())
        if (auto stream = readBitmapStream(ctx_.volume, ntfs_))
            bitmap.emplace(ctx_.volume, std::move(*stream));

    auto regions = findRegions();
    if (!ctx_.ScanActive.load(std::memory_order_relaxed) || regions.empty())
        return;
    beginStep(kNtfsDeepReadRecords);
    if (!streamRegions(regions))
        return;
    beginStep(kNtfsDeepFindFolders);
    if (!takeSpread())
        return;
    beginStep(kNtfsDeepFindFiles);
    finds_.report(bitmap ? &*bitmap : nullptr, FolderTable::Missing::ByNumber, ntfs_);
}

}  // namespace

std::uint64_t deepSampleStep(std::uint64_t clusterCount, std::uint64_t bytesPerCluster)
{
    const std::uint64_t byBytes = bytesPerCluster == 0 ? 1 : kDeepSampleBytes / bytesPerCluster;
    return std::max<std::uint64_t>(1, std::min(byBytes, clusterCount / kDeepMinimumSamples));
}

void NTFSFind2(ScanContext& ctx, NtfsState& ntfs, Sender sender)
{
    DeepScan(ctx, ntfs, sender).run();
    ctx.ScanActive.store(false);
}

}  // namespace tallowin
