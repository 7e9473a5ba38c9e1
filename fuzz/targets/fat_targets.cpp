// FAT targets: the boot sector, a directory cluster of a valid volume, and a whole volume.
#include <algorithm>
#include <cstring>

#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_deep_scan.h"
#include "engine/fat/fat_dir_scan.h"
#include "engine/fat/fat_geometry.h"
#include "engine/fat/fat_restore.h"
#include "engine/volume/data_plan.h"
#include "fuzz_targets.h"
#include "restore_all.h"
#include "scan/name_mask.h"
#include "unit/fat_test_support.h"

namespace tallowin::fuzz {

namespace {

// The FAT branch of the quick scan: the root, then every folder of DirList as it grows.
void quickScan(MemoryDrive& drive, FatState& fat)
{
    drive.results.ClearResults();
    drive.results.resetCounters();
    drive.active = true;
    auto ctx = drive.context();
    const auto root = drive.volume.state.Drive + "\\";
    fat.DirList = {root};
    ScanDir(ctx, fat, root);
    std::stable_sort(fat.DirList.begin(), fat.DirList.end(),
                     [](const std::string& a, const std::string& b) { return foldCase(a) < foldCase(b); });
    for (std::size_t i = 0; i < fat.DirList.size() && drive.active; ++i) {
        const std::string folder = fat.DirList[i];
        FATFind1(ctx, fat, Sender::QuickScan, folder);
    }
}

void deepScan(MemoryDrive& drive, FatState& fat)
{
    drive.results.ClearResults();
    drive.results.resetCounters();
    drive.active = true;
    auto ctx = drive.context();
    FATFind2(ctx, fat, Sender::AdvancedScan);
}

// The largest find a run writes out.
constexpr std::uint64_t kLargestRestore = 4u << 20;

// Both scans of an opened volume, each followed by the restore of its finds; how many came
// out whole.
std::size_t scanAndRestore(MemoryDrive& drive, FatState& fat)
{
    const RestoreOne restore = [&fat](ReadContext& ctx, const ResultRow& row, std::size_t index, RestoreNames& names) {
        // A fuzzed entry can claim gigabytes; the volume holds a few MiB. Such a find is planned
        // and its first bytes read the way the preview reads them, but nothing is written, so a
        // run never fills the disk.
        if (row.find.size > kLargestRestore) {
            const auto plan = planFatFind(ctx.volume.state, fat, row.find);
            (void)readPlanBytes(ctx.volume, plan, 64 * 1024, 16);
            return RestoreResult {};
        }
        return RestoreFileFAT(ctx, fat, row.find, names, row.name, index);
    };
    quickScan(drive, fat);
    const auto quick = restoreEveryFind(drive, restore);
    deepScan(drive, fat);
    return quick + restoreEveryFind(drive, restore);
}

// A small valid volume with something of every kind the scans meet: long and short names,
// live and deleted folders and files, a chain over several clusters, a deleted folder's files.
struct PatchBase {
    std::vector<std::byte> bytes;
    std::vector<HotSpan> hot;
};

PatchBase makePatchBase(std::uint8_t kind)
{
    using fattest::deleted;
    using fattest::join;
    using fattest::named;
    using fattest::shortEntry;
    constexpr std::uint8_t kFile = 0x20;
    constexpr std::uint8_t kDir = kFatAttrDirectory;
    fattest::MemoryFat v({.kind = kind, .sectorsPerCluster = 1, .reservedSectors = 1, .sectorsPerFat = 16,
                          .totalSectors = 2048});
    v.putEntries(v.folderOffset(0),
                 join({named(u"Documents", shortEntry("DOCUME~1   ", kDir, 3, 0), false),
                       named(u"Quarterly report.doc", shortEntry("QUARTE~1DOC", kFile, 10, 1500), true),
                       {deleted(shortEntry("OLD        ", kDir, 5, 0))},
                       {shortEntry("KEEP    TXT", kFile, 6, 100)},
                       named(u"Résumé 日本.txt", shortEntry("RSUM~1  TXT", kFile, 20, 40), true)}));
    v.chain({3, 7});
    v.chain({4});
    v.chain({6});
    // "Documents" spills into its second cluster: fourteen small deleted files come first.
    std::vector<fattest::Entry> documents;
    for (char n = 'A'; n < 'A' + 14; ++n)
        documents.push_back(deleted(shortEntry(std::string("FILE") + n + "   TXT", kFile, 14, 10)));
    documents.push_back(deleted(shortEntry("PHOTO   JPG", kFile, 12, 3000)));
    documents.push_back(shortEntry("SUB        ", kDir, 4, 0));
    v.folder({3, 7}, 0, documents);  // a folder in the root names cluster 0 as its parent
    v.folder(4, 3, {deleted(shortEntry("NOTE    TXT", kFile, 18, 20))});
    v.folder(5, 0, {deleted(shortEntry("ANCIENT TXT", kFile, 16, 700))});
    for (const std::uint32_t c : {6u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 20u})
        v.fill(v.clusterOffset(c), v.clusterBytes(), static_cast<std::uint8_t>(c));

    const auto& l = v.layout();
    const std::size_t fatAt = std::size_t {l.reservedSectors} * l.bytesPerSector;
    PatchBase base;
    base.hot = {{0, 512}, {fatAt, 64}, {static_cast<std::size_t>(v.folderOffset(0)), 512}};
    for (const std::uint32_t c : {3u, 4u, 5u, 7u})
        base.hot.push_back({static_cast<std::size_t>(v.clusterOffset(c)), static_cast<std::size_t>(v.clusterBytes())});
    base.bytes = std::move(v.bytes());
    return base;
}

}  // namespace

int fuzzFatBoot(const std::uint8_t* data, std::size_t size)
{
    MemoryDrive drive(volumeBytes(data, size, 64 * 1024));
    const auto detected = drive.volume.GetFileSystem("X:");
    for (const std::uint8_t kind : {detected, std::uint8_t {kFsFat16}, std::uint8_t {kFsFat32}}) {
        if (kind != kFsFat16 && kind != kFsFat32)
            continue;
        drive.volume.state = TVolumeState {};
        drive.volume.state.Drive = "X:";
        drive.volume.state.FsKind = kind;
        FatState fat;
        if (!ReadFATGeometry(drive.volume, fat))
            continue;
        (void)lastDataCluster(drive.volume, fat.geometry);
        (void)ClusterToSector(drive.volume.state, fat.geometry, drive.volume.state.ClusterCount);
        if (!LoadFATTable(drive.volume, fat))
            continue;
        const auto entries = fatEntryCount(fat);
        for (const std::uint64_t start : {std::uint64_t {2}, entries / 2, entries - 1}) {
            const auto cluster = static_cast<std::uint32_t>(start);
            const auto chain = kind == kFsFat32 ? GetFAT32Chain(fat, cluster) : GetFAT16Chain(fat, cluster);
            (void)consecutiveRuns(chain);
            (void)clusterIsFree(fat, kind == kFsFat32, cluster);
        }
    }
    return 0;
}

int fuzzFatDirectory(const std::uint8_t* data, std::size_t size)
{
    // A 1 MiB FAT16 volume of 512-byte clusters; the input is its root folder and, again, the
    // start of its data area, so entries that name clusters 2, 3, … name more input.
    fattest::MemoryFat volume({.kind = kFsFat16, .sectorsPerCluster = 1, .sectorsPerFat = 8, .totalSectors = 2048});
    auto& bytes = volume.bytes();
    if (size != 0) {
        const std::size_t rootBytes = std::size_t {volume.layout().rootEntries} * kFatDirEntryBytes;
        std::memcpy(bytes.data() + volume.rootOffset(), data, std::min(size, rootBytes));
        const auto dataStart = volume.clusterOffset(2);
        std::memcpy(bytes.data() + dataStart, data, std::min<std::size_t>(size, bytes.size() - dataStart));
    }

    MemoryDrive drive(std::move(bytes));
    drive.volume.state.FsKind = drive.volume.GetFileSystem("X:");
    FatState fat;
    if (!ReadFATGeometry(drive.volume, fat) || !LoadFATTable(drive.volume, fat))
        return 0;
    (void)scanAndRestore(drive, fat);
    return 0;
}

int fuzzFatImage(const std::uint8_t* data, std::size_t size)
{
    MemoryDrive drive(volumeBytes(data, size, 512));
    const auto kind = drive.volume.GetFileSystem("X:");
    if (kind != kFsFat16 && kind != kFsFat32)
        return 0;
    drive.volume.state.FsKind = kind;
    FatState fat;
    if (!ReadFATGeometry(drive.volume, fat) || !LoadFATTable(drive.volume, fat))
        return 0;
    (void)scanAndRestore(drive, fat);
    return 0;
}

namespace {

std::size_t scanPatched(const std::uint8_t* data, std::size_t size)
{
    static const PatchBase fat16 = makePatchBase(kFsFat16);
    static const PatchBase fat32 = makePatchBase(kFsFat32);
    const auto& base = size > 0 && (data[0] & 1) != 0 ? fat32 : fat16;
    MemoryDrive drive(patchedVolume(base.bytes, base.hot, size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0));
    drive.volume.state.FsKind = drive.volume.GetFileSystem("X:");
    FatState fat;
    if (!ReadFATGeometry(drive.volume, fat) || !LoadFATTable(drive.volume, fat))
        return 0;
    return scanAndRestore(drive, fat);
}

}  // namespace

int fuzzFatPatch(const std::uint8_t* data, std::size_t size)
{
    (void)scanPatched(data, size);
    return 0;
}

std::size_t fatPatchBaseRestores(bool fat32)
{
    const std::uint8_t kind = fat32 ? 1 : 0;
    return scanPatched(&kind, 1);
}

}  // namespace tallowin::fuzz
