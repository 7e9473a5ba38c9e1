#pragma once
// The NTFS geometry cache: an ini file with one section per drive letter ("[E:]") holding the
// volume's geometry and its serial number. A section is only trusted for the volume whose
// serial it names.
#include <cstdint>
#include <filesystem>
#include <optional>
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
