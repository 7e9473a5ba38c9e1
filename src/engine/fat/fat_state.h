#pragma once
// The FAT engine's state: the layout read from the boot sector, the first FAT in memory, the
// folders the directory scan visits and how the last scan shared the clusters out among the
// deleted files it met.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/fat/fat_cluster_bits.h"
#include "engine/find.h"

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
// Folders are kept as a tree of names, so that finding one costs its depth, not the length of
// every path above it.
struct FatDirScanMemo {
    using FolderId = std::uint32_t;
    static constexpr FolderId kRoot = 0;
    struct Folder {
        bool listed = false;                // DirList holds this path (in some letter case)
        bool searched = false;              // its parents were searched for it
        std::vector<FatFolderRef> places;   // every folder entry of this name met in the parent
    };

    bool active = false;
    bool rootRead = false;
    int latestYear = 0;                     // dates after the end of this year are implausible
    std::vector<bool> clusterRead;          // directory clusters read so far, by cluster number
    std::size_t indexedDirs = 0;            // DirList entries already marked `listed`
    std::vector<Folder> folders;            // by id; the drive's root is kRoot
    // (parent id, case-folded name) -> id
    std::unordered_map<std::string, FolderId> children;
    std::string lastDir;                    // the folder located last, as it was handed in
    std::vector<FolderId> lastIds;          // its folders, one per component
    std::vector<std::byte> buffer;          // reused for every directory read
};

// Consecutive clusters, read at once.
struct ClusterRun {
    std::uint32_t first = 0;
    std::uint64_t count = 0;
};

// A deleted file or folder entry a scan met: what the clusters are shared out by.
struct FatDeletedEntry {
    std::uint32_t first = 0;
    std::uint32_t size = 0;  // 0 for a folder
    bool folder = false;
};

// What the sharing out gave one deleted file (see fat_claims.h).
struct FatSettledFile {
    std::uint32_t first = 0;
    std::uint32_t size = 0;
    Recoverability state = Recoverability::Unknown;
    std::uint64_t clustersInUse = 0;
    // Its clusters in FatClaims::runs when it was rebuilt around other files; an empty range
    // means it is read the plain way (its chain, or contiguously from its first cluster).
    std::uint32_t runsBegin = 0;
    std::uint32_t runsEnd = 0;
};

struct FatClaims {
    bool settled = false;
    ClusterBits owned;                    // clusters of the files and folders the live tree reaches
    std::vector<FatDeletedEntry> deleted; // as the scan met them
    std::vector<FatSettledFile> files;    // once settled: by first cluster, then size
    std::vector<ClusterRun> runs;
};

struct FatState {
    TFATGeometry geometry;
    std::vector<std::byte> FATTable;   // the first FAT copy, FATBytes long once loaded
    std::vector<std::string> DirList;  // volume paths of folders, each ending in "\"
    FatDirScanMemo dirScan;
    FatClaims claims;  // filled by the last scan, read by its restores and previews
};

}  // namespace tallowin
