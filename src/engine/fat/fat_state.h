#pragma once
// The FAT engine's state: the layout read from the boot sector, the first FAT in memory and
// the folders the directory scan visits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tallowin {

struct TFATGeometry {
    std::uint64_t ReservedSectors = 0;
    std::uint32_t NumberOfFATs = 0;
    std::uint64_t SectorsPerFAT = 0;
    std::uint64_t FirstRootSector = 0;
    std::uint64_t RootDirSectors = 0;
    std::uint64_t FATBytes = 0;
};

struct FatState {
    TFATGeometry geometry;
    std::vector<std::byte> FATTable;   // the first FAT copy, FATBytes long once loaded
    std::vector<std::string> DirList;  // volume paths of folders, each ending in "\"
};

}  // namespace tallowin
