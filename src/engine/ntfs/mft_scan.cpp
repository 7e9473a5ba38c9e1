#include "engine/ntfs/mft_scan.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_layout.h"
#include "engine/ntfs/record_fields.h"
#include "engine/volume/volume_state.h"
#include "platform/system.h"

namespace tallowin {

using namespace ntfs_layout;

namespace {

// Parent walks end after this many folders, whatever the records say.
constexpr std::uint64_t kMaxParentLevels = 1024;

// Bytes per read while loading: as much as kMftPieceBytes allows, in whole sectors.
std::uint64_t pieceBytes(const TVolumeState& v)
{
    const std::uint64_t sector = v.BytesPerSector;
    return std::max(sector, kMftPieceBytes - kMftPieceBytes % sector);
}

// A deleted file record that passed the name filters. It is read while its piece of the image
// is fresh in the cache, just after loading; the record pass turns it into a find.
struct Candidate {
    std::uint64_t number = 0;
    std::uint64_t parent = 0;
    std::uint64_t size = 0;
    bool resident = false;
    bool hasStandardInformation = false;
    std::optional<std::uint64_t> creationFileTime;  // empty when the attribute is too short
    std::string name;
};

// The record pass over a loaded image.
class RecordPass {
public:
    RecordPass(ScanContext& ctx, NtfsState& ntfs, Sender sender)
        : ctx_(ctx),
          ntfs_(ntfs),
          sender_(sender),
          recordSize_(ntfs.MFTRecordSize),
          recordCount_(ntfs.MFTSize / ntfs.MFTRecordSize),
          visited_(recordCount_, 0)
    {
    }

    // Reads the deleted file records that lie wholly in the first `bytes` of the image and were
    // not read yet.
    void selectLoaded(std::uint64_t bytes);
    void run();

private:
    enum class Outcome { Done, Stopped };
    enum class PathResult { Ok, Skip, Stopped };

    ByteSpan recordAt(std::uint64_t number) const
    {
        return {ntfs_.MFTBuffer.data() + number * recordSize_, recordSize_};
    }
    // The record with its fixups put back, in a copy: the image itself is never written, since
    // its pages may be the volume's own, mapped, and a write would copy each one.
    std::optional<ByteSpan> fixedUp(std::uint64_t number)
    {
        const auto image = recordAt(number);
        scratch_.assign(image.begin(), image.end());
        if (!applyFixups(scratch_))
            return std::nullopt;
        return ByteSpan(scratch_);
    }
    std::optional<Candidate> select(std::uint64_t number);
    Outcome report(Candidate& found);
    PathResult rebuildPath(std::uint64_t parent);
    PathResult remember(std::uint64_t parent, PathResult result)
    {
        cacheValid_ = true;
        cacheParent_ = parent;
        cacheResult_ = result;
        return result;
    }

    ScanContext& ctx_;
    NtfsState& ntfs_;
    Sender sender_;
    std::uint64_t recordSize_;
    std::uint64_t recordCount_;

    std::vector<std::byte> scratch_;     // the record being decoded, fixed up
    std::vector<Candidate> candidates_;  // in record order
    std::uint64_t selectedUpTo_ = 0;     // records below this number have been read

    // Records already visited by the current parent walk: stamped with the walk's number.
    std::vector<std::uint32_t> visited_;
    std::uint32_t walk_ = 0;
    std::vector<std::string> folders_;

    // The last rebuilt path, reused while consecutive files share their parent.
    bool cacheValid_ = false;
    std::uint64_t cacheParent_ = 0;
    PathResult cacheResult_ = PathResult::Skip;
    std::string cachePath_;

    DateTextCache dates_;
};

RecordPass::PathResult RecordPass::rebuildPath(std::uint64_t parent)
{
    if (cacheValid_ && cacheParent_ == parent)
        return cacheResult_;

    if (++walk_ == 0) {
        std::fill(visited_.begin(), visited_.end(), 0);
        walk_ = 1;
    }
    folders_.clear();
    std::uint64_t current = parent;
    for (std::uint64_t level = 0;; ++level) {
        if (!ctx_.pumpAndCheck())
            return PathResult::Stopped;
        if (current == kRootDirectoryRecord || (level > 0 && current < kRootDirectoryRecord) || level >= kMaxParentLevels)
            break;
        if (current >= recordCount_)
            return remember(parent, PathResult::Skip);  // the parent lies outside the loaded image
        if (visited_[current] == walk_)
            break;
        visited_[current] = walk_;

        // The parent is used whether in use or not; its fixups are put back when they can be.
        const auto fixed = fixedUp(current);
        const ByteSpan record = fixed ? *fixed : recordAt(current);
        const auto attrs = collectAttributes(record);
        const auto name = attrs && attrs->fileName ? readFileName(record, attrs->fileName) : std::nullopt;
        if (!name)
            return remember(parent, PathResult::Skip);
        if (attrs->hasIndex) {
            // The root calls itself "."; an empty name ends the walk the same way.
            if (name->name.empty() || name->name == ".")
                break;
            folders_.push_back(name->name);
        } else {
            folders_.emplace_back("??");  // the parent record holds a file now: an unknown folder
        }
        current = name->parentRecord;
    }

    auto& path = cachePath_;
    path = ctx_.volume.state.Drive;
    path += '\\';
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
        path += *it;
        path += '\\';
    }
    return remember(parent, PathResult::Ok);
}

std::optional<Candidate> RecordPass::select(std::uint64_t number)
{
    const auto fixed = fixedUp(number);
    if (!fixed)
        return std::nullopt;
    const ByteSpan record = *fixed;
    const auto attrs = collectAttributes(record);
    if (!attrs || attrs->hasIndex || attrs->fileName == 0 || attrs->data == 0)
        return std::nullopt;
    auto fileName = readFileName(record, attrs->fileName);
    if (!fileName)
        return std::nullopt;

    std::string& name = fileName->name;
    if (blankName(name) || name.front() == '$' || name.find('.') == std::string::npos
        || name.find(".tmp") != std::string::npos)
        return std::nullopt;
    if (!ctx_.finds.wants(name))
        return std::nullopt;

    Candidate found;
    const auto size = dataAttributeSize(record, attrs->data, found.resident);
    if (!size)
        return std::nullopt;
    found.number = number;
    found.parent = fileName->parentRecord;
    found.size = *size;
    if (attrs->standardInformation) {
        found.hasStandardInformation = true;
        found.creationFileTime = creationFileTime(record, attrs->standardInformation);
    }
    found.name = std::move(name);
    return found;
}

void RecordPass::selectLoaded(std::uint64_t bytes)
{
    const std::uint64_t end = std::min(recordCount_, bytes / recordSize_);
    for (std::uint64_t number = std::max(selectedUpTo_, kFirstUserRecord); number < end; ++number) {
        const ByteSpan record = recordAt(number);
        if (!hasFileSignature(record) || (u16(record, record::kFlags) & record::kFlagInUse) != 0)
            continue;
        if (auto found = select(number))
            candidates_.push_back(std::move(*found));
    }
    selectedUpTo_ = std::max(selectedUpTo_, end);
}

RecordPass::Outcome RecordPass::report(Candidate& found)
{
    auto& file = ntfs_.MFTFile;
    if (found.hasStandardInformation) {
        const auto date = found.creationFileTime ? platform::fileTimeToLocalOleDate(*found.creationFileTime) : std::nullopt;
        file.FDateTime = date ? *date : platform::nowOleDate();
    }
    // A record without standard information keeps the date of the record before it.

    switch (rebuildPath(found.parent)) {
    case PathResult::Stopped: return Outcome::Stopped;
    case PathResult::Skip: return Outcome::Done;
    case PathResult::Ok: break;
    }

    file.MFTRec = static_cast<std::int64_t>(found.number);
    file.ParentMFTRec = static_cast<std::int64_t>(found.parent);
    file.FName = found.name;
    file.FPath = cachePath_;
    file.FSize = found.size;
    file.Resident = found.resident;

    Find find;
    find.name = found.name;
    find.folder = file.FPath;
    find.date = dates_.text(file.FDateTime);
    find.size = file.FSize;
    find.origin = FindOrigin::MftRecord;
    find.locator = found.number * recordSize_;
    const auto counts = ctx_.finds.add(std::move(find));
    if (counts.found % 50 == 0) {
        ctx_.progress.foundTotal(sender_, counts.total);
        if (sender_ == Sender::QuickScan)
            ctx_.progress.categoryCount(counts.category, counts.categoryCount);
    }
    return Outcome::Done;
}

void RecordPass::run()
{
    selectLoaded(ntfs_.MFTSize);  // whatever the load left unread
    const std::uint64_t imageSize = ntfs_.MFTSize;
    int shownPercent = 0;
    auto next = candidates_.begin();
    for (std::uint64_t number = 1; number < recordCount_; ++number) {
        const std::uint64_t position = number * recordSize_;
        const auto scanned = ctx_.finds.scanned();
        const int percent = static_cast<int>(position * 100 / imageSize);
        if (percent != shownPercent) {  // the label and bar change only with the percentage
            shownPercent = percent;
            ctx_.progress.percent(sender_, percent, 5 * percent);
        }
        if (sender_ == Sender::AdvancedScan && scanned % 100 == 0)
            ctx_.progress.scanned(sender_, scanned);
        if (!ctx_.pumpAndCheck())
            return;
        if (next == candidates_.end() || next->number != number)
            continue;
        if (report(*next++) == Outcome::Stopped)
            return;
    }
}

// Bytes of the image the extent list describes; saturates instead of wrapping when a damaged
// list adds up to more than 64 bits hold.
std::uint64_t describedBytes(const NtfsState& ntfs, std::uint64_t bytesPerCluster)
{
    std::uint64_t clusters = 0;
    for (const auto length : ntfs.MFTRunLength)
        clusters = length > UINT64_MAX - clusters ? UINT64_MAX : clusters + length;
    return clusters > UINT64_MAX / bytesPerCluster ? UINT64_MAX : clusters * bytesPerCluster;
}

// Reserves MFTBuffer for the image within the memory budget (the caller's, or what the system
// has available), never larger than the device, and sets MFTSize; false when no memory is left
// at all. The buffer grows piece by piece while loading, each piece read into as it comes.
bool allocateImage(NtfsState& ntfs, VolumeAccess& volume, std::optional<std::uint64_t> imageBudget)
{
    const auto& v = volume.state;
    auto limit = imageBudget ? *imageBudget
                             : mftImageLimit(describedBytes(ntfs, v.BytesPerCluster), platform::availablePhysicalMemory());
    if (const auto deviceBytes = volume.volumeSize(); deviceBytes > 0)
        limit = std::min(limit, deviceBytes);
    if (describedBytes(ntfs, v.BytesPerCluster) > limit)
        cutMftExtents(ntfs, std::max<std::uint64_t>(1, limit / v.BytesPerCluster));

    ImageBuffer().swap(ntfs.MFTBuffer);  // the last scan's image goes first
    ntfs.MFTSize = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto size = describedBytes(ntfs, v.BytesPerCluster);
        try {
            // Whole pages, into which the loading maps the volume's own where it can.
            ntfs.MFTBuffer.reserve(static_cast<std::size_t>(size + 1024));
            ntfs.MFTSize = size;
            return true;
        } catch (const std::exception&) {  // bad_alloc, or length_error for a size no vector holds
            cutMftExtents(ntfs, std::max<std::uint64_t>(1, kMemoryFloor / v.BytesPerCluster));
        }
    }
    return false;
}

void loadImage(ScanContext& ctx, NtfsState& ntfs, Sender sender, RecordPass& pass)
{
    const auto& v = ctx.volume.state;
    const std::uint64_t piece = pieceBytes(v);
    std::uint64_t writeAt = 0;
    ctx.progress.step(sender, ScanStep::ReadFileTable);
    for (std::size_t i = 0; i < ntfs.MFTRunCount() && writeAt < ntfs.MFTSize; ++i) {
        const std::uint64_t extentBytes =
            std::min(ntfs.MFTRunLength[i], (ntfs.MFTSize - writeAt) / v.BytesPerCluster) * v.BytesPerCluster;
        ctx.progress.bar(Sender::QuickScan, 0);  // the quick-scan bar restarts for every extent
        if (!ctx.ScanActive.load(std::memory_order_relaxed)) {
            writeAt += extentBytes;
            continue;
        }
        const std::uint64_t firstSector = ClusterToSectorNTFS(v, ntfs.MFTRunStart[i]);
        const std::uint64_t pieces = (extentBytes + piece - 1) / piece;
        for (std::uint64_t w = 1; w <= pieces; ++w) {
            if (!ctx.pumpAndCheck())
                break;
            ctx.progress.percent(sender, static_cast<int>(w * 100 / pieces), static_cast<int>(w * 500 / pieces));
            const std::uint64_t done = (w - 1) * piece;
            const std::uint64_t bytes = std::min(piece, extentBytes - done);
            // Within the reserved capacity: never moves the buffer. The new piece is not zeroed
            // first: the volume's pages are mapped in where they can be (no copy, no fresh
            // memory), a read fills the rest and zeroes what it cannot read (those records then
            // fail the signature test).
            ntfs.MFTBuffer.resize(static_cast<std::size_t>(writeAt + done + bytes));
            const std::span<std::byte> target(ntfs.MFTBuffer.data() + writeAt + done, bytes);
            const std::uint64_t sector = firstSector + done / v.BytesPerSector;
            const std::uint64_t mapped = ctx.volume.MapSectors(sector, target);
            if (mapped < bytes)
                (void)ctx.volume.ReadSector(sector + mapped / v.BytesPerSector, target.subspan(mapped));
            pass.selectLoaded(writeAt + done + bytes);
        }
        writeAt += extentBytes;
        ntfs.MFTBuffer.resize(static_cast<std::size_t>(writeAt), std::byte {0});  // pieces left out by Stop are zero
    }
    ntfs.MFTBuffer.resize(static_cast<std::size_t>(ntfs.MFTSize + 1024), std::byte {0});
}

void runRecordScan(ScanContext& ctx, NtfsState& ntfs, Sender sender, std::optional<std::uint64_t> imageBudget)
{
    const auto& v = ctx.volume.state;
    if (v.BytesPerCluster == 0 || v.BytesPerSector == 0 || ntfs.MFTRecordSize == 0) {
        ctx.progress.bar(Sender::QuickScan, 500);
        return;
    }
    if (allocateImage(ntfs, ctx.volume, imageBudget)) {
        RecordPass pass(ctx, ntfs, sender);
        loadImage(ctx, ntfs, sender, pass);
        if (ctx.ScanActive.load(std::memory_order_relaxed)) {
            ctx.progress.bar(sender, 0);
            ctx.progress.step(sender, ScanStep::ReadRecords);
            pass.run();
        }
    }
    ctx.progress.bar(Sender::QuickScan, 500);  // the quick-scan bar shows the end for either panel
}

}  // namespace

std::uint64_t mftImageLimit(std::uint64_t mftSize, std::uint64_t availableMemory)
{
    if (availableMemory > kMemoryReserve && mftSize <= availableMemory - kMemoryReserve)
        return mftSize;
    if (availableMemory <= kMemoryReserve)
        return kMemoryFloor;
    return availableMemory - kMemoryReserve;
}

void cutMftExtents(NtfsState& ntfs, std::uint64_t clusters)
{
    std::size_t kept = 0;
    std::uint64_t total = 0;
    for (; kept < ntfs.MFTRunLength.size() && total < clusters; ++kept) {
        auto& length = ntfs.MFTRunLength[kept];
        length = std::min(length, clusters - total);
        total += length;
    }
    ntfs.MFTRunStart.resize(kept);
    ntfs.MFTRunLength.resize(kept);
}

void NTFSFind1(ScanContext& ctx, NtfsState& ntfs, Sender sender)
{
    runRecordScan(ctx, ntfs, sender, std::nullopt);
}

void NTFSFind1(ScanContext& ctx, NtfsState& ntfs, Sender sender, std::uint64_t imageBudget)
{
    runRecordScan(ctx, ntfs, sender, imageBudget);
}

}  // namespace tallowin
