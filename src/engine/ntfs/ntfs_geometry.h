#pragma once
// NTFS volume geometry from the boot sector (remembered per drive in the geometry cache), and
// the location of the master file table: its record size and its extents.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/ntfs/ntfs_state.h"
#include "engine/volume/byte_reader.h"
#include "engine/volume/volume_state.h"

namespace tallowin {

// What an NTFS boot sector says about the volume.
struct NtfsBootValues {
    std::uint32_t BytesPerSector = 0;
    std::uint64_t SectorPerCluster = 0;
    std::uint64_t BytesPerCluster = 0;
    std::uint64_t SectorCount = 0;
    std::uint64_t ClusterCount = 0;
    std::uint64_t MFTStart = 0;
    std::uint64_t VolumeSerial = 0;
};

// Sectors per cluster from the boot sector's byte: 0 is taken as 8; up to 0x80 the byte is the
// count; above 0x80 it is 2 to the power of the negated signed value (0xF4: 4096). Empty when
// that power is too large.
[[nodiscard]] std::optional<std::uint64_t> sectorsPerClusterFromByte(std::uint8_t value);

// The boot sector's values; empty when the sector is too short, bytes per sector is not a
// power of two from 512 to 4096, the cluster size is out of range, or the MFT cluster is 0.
[[nodiscard]] std::optional<NtfsBootValues> parseNtfsBootSector(ByteSpan sector);

// What tells one boot sector from another in the geometry cache: a hash of its first 512 bytes.
[[nodiscard]] std::string bootSectorHash(ByteSpan sector);

// Fills BytesPerSector, SectorPerCluster, BytesPerCluster, SectorCount and ClusterCount of the
// volume state, and MFTStart and VolumeSerial. Needs `volume.state.Drive`. The boot sector is
// always read, and when it validates its values are used (and remembered in the cache section
// of the drive; a cache that cannot be written is no failure). Only when it does not validate
// is the cache asked, and a section is believed only when it was written for this `source`,
// with this serial and a boot sector of the same hash: a copy of another volume, or the volume
// after a resize, never takes the values of another boot sector. Without a cache file or a
// source the cache plays no part.
[[nodiscard]] bool ReadNTFSGeometry(VolumeAccess& volume, NtfsState& ntfs, const std::filesystem::path& geometryCacheFile,
                                    const std::filesystem::path& source = {});

// The first sector of a cluster; UINT64_MAX when the product does not fit (the read fails).
[[nodiscard]] std::uint64_t ClusterToSectorNTFS(const TVolumeState& v, std::uint64_t cluster);

// Reads record 0 of the MFT and sets MFTRecordSize, MFTRunStart and MFTRunLength from its data
// attribute. Needs ReadNTFSGeometry to have succeeded. False when record 0 cannot be read, is
// no file record, or has no usable data attribute. A run list that turns damaged, leaves the
// volume or adds up to more than the device keeps the extents before that point; an extent the
// device ends inside is kept up to the device's end.
[[nodiscard]] bool LocateMFT(VolumeAccess& volume, NtfsState& ntfs);

}  // namespace tallowin
