// FAT targets: the boot sector, a directory cluster of a valid volume, and a whole volume.
#include <algorithm>
#include <cstring>

#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_deep_scan.h"
#include "engine/fat/fat_dir_scan.h"
#include "engine/fat/fat_geometry.h"
#include "engine/fat/fat_restore.h"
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

// Both scans of an opened volume, each followed by the restore of its finds.
void scanAndRestore(MemoryDrive& drive, FatState& fat)
{
    const RestoreOne restore = [&fat](ScanContext& ctx, const ResultRow& row, std::size_t index,
                                      const std::filesystem::path& dir) {
        return RestoreFileFAT(ctx, fat, row, index, dir);
    };
    quickScan(drive, fat);
    restoreEveryFind(drive, restore);
    deepScan(drive, fat);
    restoreEveryFind(drive, restore);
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
    scanAndRestore(drive, fat);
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
    scanAndRestore(drive, fat);
    return 0;
}

}  // namespace tallowin::fuzz
