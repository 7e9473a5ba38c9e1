#pragma once
// The NTFS geometry cache: an ini file with one section per drive letter ("[E:]") holding the
// volume's geometry, and what the geometry was read from: the source, the volume's serial
// number and a hash of its boot sector. A section is only trusted for that very source with
// that very boot sector.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tallowin {

struct CachedGeometry {
    std::uint64_t SectorPerCluster = 0;
    std::uint64_t BytesPerCluster = 0;
    std::uint64_t SectorCount = 0;
    std::uint64_t MFTStart = 0;
    std::uint64_t BytesPerSector = 0;
    std::uint64_t ClusterCount = 0;
    std::optional<std::uint64_t> VolumeSerial;  // empty when the key is missing
    std::string Source;    // the image file or device the values were read from
    std::string BootHash;  // of the boot sector they were read from, in hexadecimal

    bool operator==(const CachedGeometry&) const = default;
};

// The section of `drive`; empty when the file or the section is missing. Missing or
// unreadable keys read as 0.
[[nodiscard]] std::optional<CachedGeometry> readGeometryCache(const std::filesystem::path& file, std::string_view drive);

// Writes the section of `drive`, replacing an existing one and keeping every other line;
// the file is replaced whole (written beside it, then renamed). False when it cannot be
// written; the caller carries on without the cache.
bool writeGeometryCache(const std::filesystem::path& file, std::string_view drive, const CachedGeometry& values);

}  // namespace tallowin
