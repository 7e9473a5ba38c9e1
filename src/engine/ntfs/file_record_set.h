#pragma once
// A file as its records describe it: the base record and, when its attributes did not fit in
// one record, the extension records its attribute list names. Names, times and data streams are
// gathered from all of them; a stream whose run list is split over several records is joined
// back into one list in file order.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/ntfs/run_list.h"
#include "engine/volume/byte_reader.h"

namespace tallowin {

struct FileNameEntry {
    std::string name;             // UTF-8
    std::uint64_t parent = 0;     // the parent folder's file reference (number and sequence)
    std::uint8_t nameSpace = 0;
};

struct DataStream {
    std::string name;                 // UTF-8; empty for the file's unnamed stream
    bool resident = false;
    std::vector<std::byte> bytes;     // resident content, when it was asked for
    std::uint64_t size = 0;           // bytes of the stream
    std::uint64_t initialized = 0;    // bytes that hold data; the rest of the size reads as zeros
    std::uint16_t flags = 0;          // the attribute's flags: compressed, encrypted, sparse
    std::uint8_t compressionUnit = 0; // log2 of the clusters per compression unit
    std::vector<DataRun> runs;        // joined over all pieces, in file order
    bool runsComplete = true;         // false when a piece of the run list is missing or damaged

    [[nodiscard]] bool compressed() const;
    [[nodiscard]] bool encrypted() const;
};

struct FileRecordSet {
    std::uint64_t number = 0;         // the base record's number
    std::uint16_t sequence = 0;       // the base record's sequence number
    std::uint16_t flags = 0;          // the base record's header flags
    bool hasIndex = false;            // an index root or allocation: a folder
    std::optional<std::uint64_t> creationTime;  // FILETIME of the standard information
    std::optional<std::uint64_t> modificationTime;  // FILETIME of the standard information
    bool hasStandardInformation = false;
    std::uint32_t fileAttributes = 0;
    std::vector<FileNameEntry> names; // in the order met
    std::vector<DataStream> streams;  // the unnamed stream first (when there is one), then the
                                      // named ones ordered by name
    bool hasAttributeList = false;
    bool complete = true;             // every extension record its list names was read and is its own

    [[nodiscard]] bool inUse() const;
    [[nodiscard]] bool isFolder() const;
    // The name the file is listed under: the last one that is not a DOS-only short name
    // (a file with a long name has both), else the last one.
    [[nodiscard]] const FileNameEntry* listedName() const;
    [[nodiscard]] const DataStream* unnamedStream() const;
    // The n-th named stream (1, 2, ...); null when there is none.
    [[nodiscard]] const DataStream* namedStream(std::size_t ordinal) const;
    [[nodiscard]] bool encrypted() const;
};

// Where the extension records of a file come from: the fixed-up record of that number, or none.
// The caller checks nothing: the record set checks the signature, the base reference and the
// sequence numbers itself.
using ExtensionLoader = std::function<std::optional<std::vector<std::byte>>(std::uint64_t number)>;
// Reads `out.size()` bytes of the volume from cluster `first` on (a non-resident attribute list);
// false when it cannot.
using ClusterReader = std::function<bool(std::uint64_t first, std::span<std::byte> out)>;

// What to gather besides names, times and sizes.
enum class RecordDetail : std::uint8_t {
    Layout,      // sizes, flags and run lists of the streams
    WithBytes,   // also the bytes of resident streams
};

// Gathers the file whose base record is `base` (fixups applied) with number `number`. Extension
// records are taken only when their base reference names this record and its sequence number,
// and their own sequence number is the one the list gives (a freed record's is one higher).
// Empty when the base record's attributes cannot be walked.
[[nodiscard]] std::optional<FileRecordSet> readFileRecordSet(ByteSpan base, std::uint64_t number,
                                                             const ExtensionLoader& loadExtension,
                                                             const ClusterReader& readClusters, RecordDetail detail,
                                                             std::uint64_t bytesPerCluster);

// One entry of an attribute list.
struct AttributeListEntry {
    std::uint32_t type = 0;
    std::string name;               // UTF-8
    std::uint64_t firstVcn = 0;
    std::uint64_t record = 0;       // the file reference of the record that holds the attribute
    std::uint16_t attributeId = 0;
};

// The entries of an attribute list's content, in order, up to the first damaged entry.
[[nodiscard]] std::vector<AttributeListEntry> parseAttributeList(ByteSpan content);

// Whether a reference's sequence number fits a record's: the same, or one less when the record
// was freed since (freeing raises it), or unknown (0).
[[nodiscard]] bool sequenceMatches(std::uint16_t referenced, std::uint16_t recordSequence, bool recordInUse);

}  // namespace tallowin
