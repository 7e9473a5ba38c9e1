#include "engine/ntfs/mft_scan.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "engine/ntfs/cluster_claims.h"
#include "engine/ntfs/file_record.h"
#include "engine/ntfs/file_record_set.h"
#include "engine/ntfs/ntfs_finds.h"
#include "engine/ntfs/ntfs_layout.h"
#include "engine/volume/volume_state.h"

namespace tallowin {

using namespace ntfs_layout;

namespace {

// Bytes of the image the extent list describes, never more than the device holds; saturates
// instead of wrapping when a damaged list adds up to more than 64 bits hold.
std::uint64_t imageBytes(const NtfsState& ntfs, VolumeAccess& volume)
{
    const std::uint64_t bytesPerCluster = volume.state.BytesPerCluster;
    std::uint64_t clusters = 0;
    for (const auto length : ntfs.MFTRunLength)
        clusters = length > UINT64_MAX - clusters ? UINT64_MAX : clusters + length;
    std::uint64_t bytes = clusters > UINT64_MAX / bytesPerCluster ? UINT64_MAX : clusters * bytesPerCluster;
    if (const auto deviceBytes = volume.volumeSize(); deviceBytes > 0)
        bytes = std::min(bytes, deviceBytes);
    return bytes;
}

class RecordStream {
public:
    RecordStream(ScanContext& ctx, NtfsState& ntfs, Sender sender)
        : ctx_(ctx),
          ntfs_(ntfs),
          sender_(sender),
          recordSize_(ntfs.MFTRecordSize),
          finds_(ctx, sender, NtfsFindRules {FindOrigin::MftRecord, true, true}, ctx.volume.state.BytesPerCluster),
          loadExtension_(mftExtensionLoader(ctx.volume, ntfs)),
          readClusters_(volumeClusterReader(ctx.volume))
    {
    }

    // Reads every record once; false when a stop ended it.
    bool read();
    void report();

private:
    void take(std::span<std::byte> record, std::uint64_t number);

    ScanContext& ctx_;
    NtfsState& ntfs_;
    Sender sender_;
    std::uint64_t recordSize_;
    NtfsFindList finds_;
    ExtensionLoader loadExtension_;
    ClusterReader readClusters_;
};

void RecordStream::take(std::span<std::byte> writable, std::uint64_t number)
{
    if (!hasFileSignature(writable))
        return;
    const ByteSpan record(writable.data(), writable.size());
    const std::uint16_t flags = u16(record, record::kFlags);
    const bool inUse = (flags & record::kFlagInUse) != 0;
    // A live file is nothing to this scan, and an extension record is read with its base record.
    if ((inUse && (flags & record::kFlagDirectory) == 0) || u64(record, record::kBaseRecord) != 0)
        return;
    // The buffer is this scan's own copy: the fixups go back in place. A folder whose fixups are
    // damaged still gives its name.
    const bool fixed = applyFixups(writable);
    const auto file = readFileRecordSet(record, number, loadExtension_, readClusters_, RecordDetail::Layout,
                                        ctx_.volume.state.BytesPerCluster);
    if (!file)
        return;
    if (file->isFolder()) {
        finds_.takeFolder(*file);
        return;
    }
    // Records below 28 hold the file system's own files, whatever their flags say.
    if (!inUse && fixed && number >= kFirstUserRecord)
        finds_.takeFile(*file, number * recordSize_);
}

bool RecordStream::read()
{
    const std::uint64_t size = ntfs_.MFTSize;
    const std::uint64_t records = size / recordSize_;
    const std::uint64_t piece = std::max(recordSize_, kMftPieceBytes / recordSize_ * recordSize_);
    std::vector<std::byte> buffer(static_cast<std::size_t>(std::min(piece, records * recordSize_)));
    int shownPercent = 0;
    // The records are read and examined in one pass: the step is named before the first read.
    ctx_.progress.step(sender_, ScanStep::ReadRecords);
    for (std::uint64_t first = 0; first < records;) {
        const std::uint64_t count = std::min(piece / recordSize_, records - first);
        const auto bytes = std::span<std::byte>(buffer).first(static_cast<std::size_t>(count * recordSize_));
        if (!ctx_.pumpAndCheck())
            return false;
        if (!readImageBytes(ctx_.volume, ntfs_, first * recordSize_, bytes)) {
            // Something in the piece cannot be read: record by record, so that it costs only the
            // records that cannot (those are zero and fail the signature test).
            for (std::uint64_t k = 0; k < count; ++k)
                (void)readImageBytes(ctx_.volume, ntfs_, (first + k) * recordSize_,
                                     bytes.subspan(static_cast<std::size_t>(k * recordSize_), static_cast<std::size_t>(recordSize_)));
        }
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint64_t number = first + k;
            if (number != 0) {
                const auto scanned = ctx_.finds.scanned();
                const int percent = static_cast<int>(number * recordSize_ * 100 / size);
                if (percent != shownPercent) {  // the label and bar change only with the percentage
                    shownPercent = percent;
                    ctx_.progress.percent(sender_, percent, 5 * percent);
                }
                if (sender_ == Sender::AdvancedScan && scanned % 100 == 0)
                    ctx_.progress.scanned(sender_, scanned);
                if (!ctx_.pumpAndCheck())
                    return false;
            }
            take(bytes.subspan(static_cast<std::size_t>(k * recordSize_), static_cast<std::size_t>(recordSize_)), number);
        }
        first += count;
    }
    return true;
}

void RecordStream::report()
{
    std::optional<VolumeBitmap> bitmap;
    if (auto stream = readBitmapStream(ctx_.volume, ntfs_))
        bitmap.emplace(ctx_.volume, std::move(*stream));
    finds_.report(bitmap ? &*bitmap : nullptr, FolderTable::Missing::Unknown, ntfs_);
}

}  // namespace

void NTFSFind1(ScanContext& ctx, NtfsState& ntfs, Sender sender)
{
    const auto& v = ctx.volume.state;
    ntfs.ExtensionPlaces.clear();
    ntfs.MFTSize = 0;
    if (v.BytesPerCluster != 0 && v.BytesPerSector != 0 && ntfs.MFTRecordSize != 0) {
        ntfs.MFTSize = imageBytes(ntfs, ctx.volume);
        ctx.progress.bar(Sender::QuickScan, 0);
        RecordStream stream(ctx, ntfs, sender);
        // A stop keeps what was found up to it: those files are listed, with what the records
        // read so far tell of their folders.
        (void)stream.read();
        ctx.progress.bar(sender, 0);
        stream.report();
    }
    ctx.progress.bar(Sender::QuickScan, 500);  // the quick-scan bar shows the end for either panel
}

}  // namespace tallowin
