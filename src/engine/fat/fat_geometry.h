#pragma once
// Where a FAT volume keeps its parts: the boot sector's few fields the engine needs, the first
// FAT copy in memory, and the sector of a cluster.
#include <cstdint>

#include "engine/fat/fat_state.h"
#include "engine/volume/volume_state.h"

namespace tallowin {

// Reads and decodes the boot sector of `volume.state.Drive`, whose FsKind (16 or 32) is
// already known. Drive "A:" gets the fixed 1.44 MB floppy layout and FsKind 12 instead.
// Also fills BytesPerSector, SectorPerCluster, BytesPerCluster, SectorCount and ClusterCount.
[[nodiscard]] bool ReadFATGeometry(VolumeAccess& volume, FatState& fat);

// Loads the first FAT copy (FATBytes at sector ReservedSectors) into FATTable. False when it
// cannot be read whole, or when the boot sector claims a table the volume cannot hold.
[[nodiscard]] bool LoadFATTable(VolumeAccess& volume, FatState& fat);

// The first sector of a cluster. Clusters below 2 give sectors before the data area; a
// cluster too large for 64-bit arithmetic gives the largest sector number (no read succeeds).
[[nodiscard]] std::uint64_t ClusterToSector(const TVolumeState& v, const TFATGeometry& g, std::uint64_t cluster);

// The last cluster of the data area that lies wholly on the volume, bounded by the boot
// sector's total and by the volume's real size when that is known (an estimated total can
// exceed it); 1 when the data area holds no whole cluster.
[[nodiscard]] std::uint64_t lastDataCluster(VolumeAccess& volume, const TFATGeometry& g);

// How many cluster entries FATTable holds (entries 0 and 1 included).
[[nodiscard]] std::uint64_t fatEntryCount(const FatState& fat);

}  // namespace tallowin
