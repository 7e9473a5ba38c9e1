#pragma once
// The FAT engine's state: the layout read from the boot sector, the first FAT in memory and
// the folders the directory scan visits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tallowin {

struct TFATGeometry {
    std::uint64_t ReservedSectors = 0;
    std::uint32_t NumberOfFATs = 0;
    std::uint64_t SectorsPerFAT = 0;
    std::uint64_t FirstRootSector = 0;
    std::uint64_t RootDirSectors = 0;
    std::uint64_t FATBytes = 0;
    // Width of one entry of FATTable: 12, 16 or 32 bits. A small FAT12 volume is reported as
    // kind 16, yet its table packs 12-bit entries; reading those as 16-bit ones would follow
    // chains into unrelated clusters.
    std::uint8_t EntryBits = 16;
};

// One on-disk folder: the fixed root region, or a folder that starts at a cluster.
struct FatFolderRef {
    std::uint32_t cluster = 0;
    bool root = false;
    bool deleted = false;  // its chain is freed: only its first cluster holds its entries
};

// What one directory scan remembers between its per-folder calls. Every folder (by cluster)
// is read at most once per scan, and a folder met in its parent is not searched for again.
struct FatDirScanMemo {
    struct Folder {
        bool listed = false;                // DirList holds this path (in some letter case)
        std::vector<FatFolderRef> places;   // every folder entry of this name met in the parent
    };

    bool active = false;
    bool rootRead = false;
    int latestYear = 0;                     // dates after the end of this year are implausible
    std::vector<bool> clusterRead;          // directory clusters read so far, by cluster number
    std::size_t indexedDirs = 0;            // DirList entries already marked `listed`
    std::unordered_map<std::string, Folder> folders;  // case-folded volume path -> folder
    std::vector<std::byte> buffer;          // reused for every directory read
};

struct FatState {
    TFATGeometry geometry;
    std::vector<std::byte> FATTable;   // the first FAT copy, FATBytes long once loaded
    std::vector<std::string> DirList;  // volume paths of folders, each ending in "\"
    FatDirScanMemo dirScan;
};

}  // namespace tallowin
