// NTFS targets: one file record on its own and inside a small volume, and a whole volume.
#include <algorithm>
#include <cstring>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/mft_scan.h"
#include "engine/ntfs/ntfs_deep_scan.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_layout.h"
#include "engine/ntfs/ntfs_restore.h"
#include "fuzz_targets.h"
#include "restore_all.h"
#include "unit/ntfs_test_volume.h"

namespace tallowin::fuzz {

namespace {

constexpr std::size_t kRecordBytes = 1024;
// The record of the small volume that holds the input: the first one the record scan reads
// (records before it hold the file system's own files).
constexpr std::size_t kInputRecord = ntfs_layout::kFirstUserRecord;
// Records in the MFT of the patch target's volume.
constexpr std::size_t kPatchRecords = 40;

// A hole makes a file of any size without a cluster behind it: a find planned larger than
// kLargestRestore (whatever size it was listed with) has its plan made and its first bytes read,
// as a preview would, instead of zeros written until the disk is full.
constexpr std::uint64_t kPreviewBytes = 1u << 20;

RestoreOne ntfsRestore(NtfsState& ntfs)
{
    return [&ntfs](ReadContext& ctx, const ResultRow& row, std::size_t index, RestoreNames& names) {
        if (const auto plan = planNtfsFind(ctx.volume, ntfs, row.find); plan.size > kLargestRestore) {
            (void)readPlanBytes(ctx.volume, plan, kPreviewBytes);
            return RestoreResult {};
        }
        return RestoreFileNTFS(ctx, ntfs, row.find, names, row.name, index);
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
    NTFSFind2(ctx, ntfs, Sender::AdvancedScan);
}

// Both scans of a volume, each followed by the restore of its finds; how many came out whole.
std::size_t scanAndRestore(MemoryDrive& drive)
{
    ScratchDir scratch;
    NtfsState ntfs;
    if (!openNtfs(drive, ntfs, scratch))
        return 0;
    recordScan(drive, ntfs);
    const auto quick = restoreEveryFind(drive, ntfsRestore(ntfs));
    deepScan(drive, ntfs);
    return quick + restoreEveryFind(drive, ntfsRestore(ntfs));
}

// A small valid volume with records of every kind the scans meet: folders live and deleted,
// resident and fragmented files, a long Unicode name, a file whose folder record is gone.
struct PatchBase {
    std::vector<std::byte> bytes;
    std::vector<HotSpan> hot;
};

PatchBase makePatchBase()
{
    using test::RecordBuilder;
    constexpr std::uint16_t kDeleted = 0;
    constexpr std::uint16_t kInUse = 1;
    constexpr std::uint16_t kDeletedFolder = 2;
    constexpr std::uint16_t kFolder = 3;
    const auto bytes = [](std::size_t n, std::uint8_t seed) {
        std::vector<std::byte> out(n);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<std::byte>(seed + i * 7);
        return out;
    };
    std::vector<std::vector<std::byte>> records(kPatchRecords);
    records[30] = RecordBuilder(kFolder).standardInformation(0).fileName(5, u"docs").indexRoot().build();
    records[31] = RecordBuilder(kDeletedFolder).standardInformation(0).fileName(30, u"old").indexRoot().build();
    records[32] = RecordBuilder(kDeleted).standardInformation(0).fileName(30, u"a.txt").residentData(bytes(60, 1)).build();
    records[33] = RecordBuilder(kDeleted)
                      .standardInformation(0)
                      .fileName(31, u"big.bin")
                      .nonResidentData(10000, test::encodeRunList({{40, 2}, {60, 1}}))
                      .build();
    records[34] = RecordBuilder(kDeleted)
                      .standardInformation(0)
                      .fileName(5, u"Résumé 日本.doc")
                      .nonResidentData(3000, test::encodeRunList({{80, 1}}))
                      .build();
    records[35] = RecordBuilder(kInUse).standardInformation(0).fileName(5, u"live.txt").residentData(bytes(5, 2)).build();
    records[36] = RecordBuilder(kDeleted).standardInformation(0).fileName(44, u"orphan.txt").residentData(bytes(9, 3)).build();
    for (std::size_t n = 30; n < records.size(); ++n)
        if (!records[n].empty())
            test::putLE(records[n], 0x2C, n, 4);
    auto volume = test::syntheticVolume(std::move(records));
    for (const std::size_t cluster : {40u, 41u, 60u, 80u}) {
        const auto fill = bytes(4096, static_cast<std::uint8_t>(cluster));
        std::copy(fill.begin(), fill.end(), volume->bytes.begin() + static_cast<std::ptrdiff_t>(cluster * 4096));
    }
    PatchBase base;
    base.hot = {{0, 512}, {test::kMftCluster * 4096, kPatchRecords * kRecordBytes}};
    base.bytes = std::move(volume->bytes);
    return base;
}

}  // namespace

int fuzzMftRecord(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::byte> record(std::max(size, kRecordBytes), std::byte {0});
    if (size != 0)
        std::memcpy(record.data(), data, size);
    walkRecord(record);

    // The input alone, decoded as one file record.
    std::vector<std::byte> alone(record.begin(), record.begin() + kRecordBytes);
    (void)decodeFileRecord(alone);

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
    (void)scanAndRestore(drive);
    return 0;
}

namespace {

std::size_t scanPatched(const std::uint8_t* data, std::size_t size)
{
    static const PatchBase base = makePatchBase();
    MemoryDrive drive(patchedVolume(base.bytes, base.hot, data, size));
    if (drive.volume.GetFileSystem("X:") != kFsNtfs)
        return 0;
    return scanAndRestore(drive);
}

}  // namespace

int fuzzNtfsPatch(const std::uint8_t* data, std::size_t size)
{
    (void)scanPatched(data, size);
    return 0;
}

std::size_t ntfsPatchBaseRestores() { return scanPatched(nullptr, 0); }

}  // namespace tallowin::fuzz
