#pragma once
// The NTFS engine's state: where the master file table lies (or, after a deep scan, the regions
// of records that scan read), and the record decoded last. The records themselves are never
// held: a scan reads them through a small buffer, and a restore or preview reads a find's
// record again from the volume.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tallowin {

// One data extent: absolute first cluster and length in clusters.
struct Extent {
    std::uint64_t firstCluster = 0;
    std::uint64_t clusterCount = 0;
    bool operator==(const Extent&) const = default;
};

struct TMFTFile {
    std::int64_t MFTRec = 0;
    std::int64_t ParentMFTRec = 0;
    std::string FName;          // UTF-8
    std::string FPath;          // "E:\Docs\", ending in "\"
    std::uint64_t FSize = 0;
    double FDateTime = 0;       // OLE date, local time
    bool Resident = false;
    std::uint32_t ResidentLength = 0;
    std::vector<std::byte> ResidentBuf;
    std::vector<Extent> ClusterList;  // the data's extents in file order
};

// Where a record lies in the image a scan read.
struct RecordPlace {
    std::uint64_t number = 0;
    std::uint64_t offset = 0;
    bool operator==(const RecordPlace&) const = default;
};

struct NtfsState {
    std::uint64_t MFTStart = 0;        // first cluster of the MFT
    std::uint32_t MFTRecordSize = 0;   // bytes per file record
    std::vector<std::uint64_t> MFTRunStart;
    std::vector<std::uint64_t> MFTRunLength;
    std::uint64_t VolumeSerial = 0;    // boot sector 0x48, to trust the geometry cache
    // Bytes of the image the last scan read: the extents above laid end to end. A find's
    // locator is the byte offset of its record in it.
    std::uint64_t MFTSize = 0;
    // The extension records a deep scan met, by number: the image of its regions is no MFT, so
    // a record's number does not tell where it lies. Empty after a record scan.
    std::vector<RecordPlace> ExtensionPlaces;
    TMFTFile MFTFile;

    [[nodiscard]] std::size_t MFTRunCount() const { return MFTRunStart.size(); }
};

}  // namespace tallowin
