// NTFS targets: one file record on its own and inside a small volume, and a whole volume.
#include <algorithm>
#include <cstring>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/mft_scan.h"
#include "engine/ntfs/ntfs_deep_scan.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_restore.h"
#include "fuzz_targets.h"
#include "restore_all.h"
#include "unit/ntfs_test_volume.h"

namespace tallowin::fuzz {

namespace {

constexpr std::size_t kRecordBytes = 1024;
// The record of the small volume that holds the input: the first one after the system files.
constexpr std::size_t kInputRecord = 16;
// What the deep scan's image may take: far above any volume the fuzzers build.
constexpr std::uint64_t kDeepImageBudget = 64ull << 20;

RestoreOne ntfsRestore(NtfsState& ntfs)
{
    return [&ntfs](ScanContext& ctx, const ResultRow& row, std::size_t index, const std::filesystem::path& dir) {
        return RestoreFileNTFS(ctx, ntfs, row, index, dir);
    };
}

// Every piece of a record the scans read, on a copy.
void walkRecord(std::vector<std::byte> record)
{
    (void)applyFixups(record);
    const ByteSpan bytes(record);
    (void)forEachAttribute(bytes, [&](std::uint32_t, std::uint64_t at, std::uint64_t) {
        (void)residentContent(bytes, at);
        return true;
    });
    const auto attributes = collectAttributes(bytes);
    if (!attributes)
        return;
    if (attributes->fileName != 0)
        (void)readFileName(bytes, attributes->fileName);
    if (attributes->data != 0) {
        bool resident = false;
        (void)dataAttributeSize(bytes, attributes->data, resident);
    }
}

// Opens an NTFS volume as a scan start does; false when a step refuses it.
[[nodiscard]] bool openNtfs(MemoryDrive& drive, NtfsState& ntfs, const ScratchDir& scratch)
{
    drive.volume.state.FsKind = kFsNtfs;
    return ReadNTFSGeometry(drive.volume, ntfs, scratch.cacheFile()) && LocateMFT(drive.volume, ntfs);
}

void recordScan(MemoryDrive& drive, NtfsState& ntfs)
{
    drive.results.ClearResults();
    drive.results.resetCounters();
    drive.active = true;
    auto ctx = drive.context();
    NTFSFind1(ctx, ntfs, Sender::QuickScan);
}

void deepScan(MemoryDrive& drive, NtfsState& ntfs)
{
    drive.results.ClearResults();
    drive.results.resetCounters();
    drive.active = true;
    auto ctx = drive.context();
    NTFSFind2(ctx, ntfs, Sender::AdvancedScan, kDeepImageBudget);
}

}  // namespace

int fuzzMftRecord(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::byte> record(std::max(size, kRecordBytes), std::byte {0});
    if (size != 0)
        std::memcpy(record.data(), data, size);
    walkRecord(record);

    // The input alone as the MFT image, decoded as record 0.
    NtfsState alone;
    alone.MFTRecordSize = kRecordBytes;
    alone.MFTSize = record.size();
    alone.MFTBuffer = record;
    alone.MFTBuffer.resize(record.size() + kRecordBytes);
    DecodeFileRecord(alone, 0);

    // Its first record's worth as one record of a small volume, through the record scan and
    // the restore of what it lists.
    std::vector<std::vector<std::byte>> records(kInputRecord + 1);
    records[kInputRecord].assign(record.begin(), record.begin() + kRecordBytes);
    auto volume = test::syntheticVolume(std::move(records));
    MemoryDrive drive(std::move(volume->bytes));
    ScratchDir scratch;
    NtfsState ntfs;
    if (!openNtfs(drive, ntfs, scratch))
        return 0;
    recordScan(drive, ntfs);
    restoreEveryFind(drive, ntfsRestore(ntfs));
    return 0;
}

int fuzzNtfsImage(const std::uint8_t* data, std::size_t size)
{
    MemoryDrive drive(volumeBytes(data, size, 512));
    if (drive.volume.GetFileSystem("X:") != kFsNtfs)
        return 0;
    ScratchDir scratch;
    NtfsState ntfs;
    if (!openNtfs(drive, ntfs, scratch))
        return 0;
    recordScan(drive, ntfs);
    restoreEveryFind(drive, ntfsRestore(ntfs));
    deepScan(drive, ntfs);
    restoreEveryFind(drive, ntfsRestore(ntfs));
    return 0;
}

}  // namespace tallowin::fuzz
