#pragma once
// One file a scan found, as a record: what the list shows of it and where its engine finds its
// bytes again. Names and folders keep every character a file system allows ("=", "#", ":" ...):
// nothing here is ever joined into a text to be split again.
#include <cstdint>
#include <optional>
#include <string>

namespace tallowin {

// Where a find came from; it also decides how an equal name is kept apart in the results.
enum class FindOrigin : std::uint8_t {
    FatEntry,       // a folder entry met by the FAT directory scan; locator: first cluster
    FatDeepEntry,   // a folder entry met by the FAT deep scan; locator: first cluster
    MftRecord,      // a file record of the MFT scan; locator: the record's offset in the MFT image
    DeepMftRecord,  // a file record of the NTFS deep scan; locator: its offset in the scan's image
    RecycleBin,     // a file in a recycle-bin folder, copied by the system; folder: its full path
};

// How much of a find's data the volume still holds as it was, as far as the scan can tell.
enum class Recoverability : std::uint8_t {
    Unknown,            // nothing tells (a deep-scan find whose volume bitmap is gone)
    Intact,             // every cluster it would read is free and claimed by no other find
    PartlyOverwritten,  // some of its clusters are in use now (clustersInUse says how many)
    Overwritten,        // none of its clusters is free any more
    Rebuilt,            // its chain is gone: the clusters were chosen around its neighbours
    Encrypted,          // the data is encrypted: a copy would be ciphertext
};

struct Find {
    std::string name;             // the file's own name
    std::string folder;           // "E:\Docs\" for an engine find; the file's full path for a recycle-bin find
    std::string date;             // the date as the list shows it
    std::uint64_t size = 0;       // bytes
    FindOrigin origin = FindOrigin::FatEntry;
    std::uint64_t locator = 0;    // see FindOrigin; 0 for a recycle-bin find
    Recoverability state = Recoverability::Unknown;
    std::uint64_t clustersInUse = 0;  // clusters of its data that belong to the volume's files now
    // NTFS: which data stream of the record the find is: 0 the file's own (unnamed) data, n its
    // n-th named stream, listed as "name:stream".
    std::uint16_t stream = 0;
    // When the file was last written and when it was made, in FILETIME's units (100 ns ticks
    // since 1601-01-01); absent when the volume keeps none that is valid. NTFS keeps UTC; FAT
    // keeps the wall-clock time of the machine that wrote the file, with no zone
    // (wallClockTimes()). A recycle-bin find has none: its copy takes the bin file's own times.
    std::optional<std::int64_t> modified;
    std::optional<std::int64_t> created;

    bool operator==(const Find&) const = default;

    [[nodiscard]] bool recycled() const { return origin == FindOrigin::RecycleBin; }
    [[nodiscard]] bool onNtfs() const { return origin == FindOrigin::MftRecord || origin == FindOrigin::DeepMftRecord; }
    [[nodiscard]] bool onFat() const { return origin == FindOrigin::FatEntry || origin == FindOrigin::FatDeepEntry; }
    // Whether `modified` and `created` are local wall-clock times rather than UTC.
    [[nodiscard]] bool wallClockTimes() const { return onFat(); }
};

}  // namespace tallowin
