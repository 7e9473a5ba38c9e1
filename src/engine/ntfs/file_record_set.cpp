/*
 * Gathers one file into a FileRecordSet from its base record and the extension records its
 * attribute list names. A Gatherer walks each record: it stores times, attributes and names in the
 * set at once, reads the attribute list from the base record only, and files each data attribute
 * piece under its stream name. finish() then sorts the streams and joins each non-resident
 * stream's pieces by starting VCN. readFileRecordSet drives this, loading extensions through the
 * caller's loader and marking the set incomplete when anything is missing or now belongs to
 * another file.
 */
#include "engine/ntfs/file_record_set.h"

#include <algorithm>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/ntfs_layout.h"

namespace tallowin {

using namespace ntfs_layout;

namespace {

// An attribute list larger than this is damaged: NTFS keeps it below 256 KiB.
constexpr std::uint64_t kLargestAttributeList = 256u << 10;
// Extension records one file may have; an attribute list of 256 KiB names fewer.
constexpr std::size_t kMostExtensions = 8192;

// One piece of a non-resident data attribute as one record holds it.
struct StreamPiece {
    std::uint64_t firstVcn = 0;
    DataRuns runs;
    bool header = false;  // the piece that starts at cluster 0 carries the sizes and flags
    // size, initialized, flags and compressionUnit are filled only when header is set.
    std::uint64_t size = 0;
    std::uint64_t initialized = 0;
    std::uint16_t flags = 0;
    std::uint8_t compressionUnit = 0;
};

struct StreamParts {
    bool resident = false;
    std::vector<std::byte> bytes;
    std::uint64_t residentSize = 0;
    std::uint16_t residentFlags = 0;
    // Set when a stream mixes resident and non-resident parts, or when a part cannot be read;
    // finish turns it into runsComplete false.
    bool damaged = false;
    std::vector<StreamPiece> pieces;
};

std::string attributeName(ByteSpan record, std::uint64_t at, std::uint64_t length)
{
    const std::uint64_t units = u8(record, at + attr::kNameLength);
    std::string name;
    if (units == 0)
        return name;
    // The offset is compared first, so length - offset cannot wrap.
    const std::uint64_t offset = u16(record, at + attr::kNameOffset);
    if (offset > length || 2 * units > length - offset)
        return "?";  // a name that leaves its attribute: still a named stream, not the unnamed one
    appendUtf16leAsUtf8(record.subspan(at + offset, 2 * units), name);
    return name;
}

class Gatherer {
public:
    Gatherer(FileRecordSet& set, RecordDetail detail) : set_(set), detail_(detail) {}

    // Takes what the set needs from every attribute of one record; false when its chain breaks.
    bool take(ByteSpan record, bool isBase, const ClusterReader& readClusters, std::uint64_t bytesPerCluster)
    {
        // No attribute stops the walk. A Malformed end still keeps what was taken from the
        // attributes before the break.
        const auto end = forEachAttribute(record, [&](std::uint32_t type, std::uint64_t at, std::uint64_t length) {
            switch (type) {
            case kAttrStandardInformation: standardInformation(record, at); break;
            case kAttrAttributeList:
                // Only the base record's list is read; a list found in an extension record is
                // ignored.
                if (isBase)
                    attributeList(record, at, length, readClusters, bytesPerCluster);
                break;
            case kAttrFileName: fileName(record, at); break;
            case kAttrData: data(record, at, length); break;
            case kAttrIndexRoot:
            case kAttrIndexAllocation: set_.hasIndex = true; break;
            default: break;
            }
            return true;
        });
        return end != WalkEnd::Malformed;
    }

    void finish();
    std::vector<AttributeListEntry> list;

private:
    void standardInformation(ByteSpan record, std::uint64_t at)
    {
        set_.hasStandardInformation = true;
        const auto content = residentContent(record, at);
        // The times are reset at each standard-information attribute, so the last one's own values
        // stand. fileAttributes is only overwritten, so a later attribute that is too short keeps
        // the earlier value.
        set_.creationTime.reset();
        set_.modificationTime.reset();
        if (content && fits(*content, standard_information::kCreationTime, 8))
            set_.creationTime = u64(*content, standard_information::kCreationTime);
        if (content && fits(*content, standard_information::kModificationTime, 8))
            set_.modificationTime = u64(*content, standard_information::kModificationTime);
        if (content && fits(*content, standard_information::kFileAttributes, 4))
            set_.fileAttributes = u32(*content, standard_information::kFileAttributes);
    }

    void fileName(ByteSpan record, std::uint64_t at)
    {
        const auto content = residentContent(record, at);
        if (!content || content->size() < file_name::kName)
            return;
        const std::uint64_t units = u8(*content, file_name::kNameLength);
        if (!fits(*content, file_name::kName, 2 * units))
            return;
        FileNameEntry entry;
        // Unlike readFileName, this keeps the full reference, sequence number included.
        entry.parent = u64(*content, file_name::kParentReference);
        entry.nameSpace = u8(*content, file_name::kNameSpace);
        entry.name.reserve(units);
        appendUtf16leAsUtf8(content->subspan(file_name::kName, 2 * units), entry.name);
        set_.names.push_back(std::move(entry));
    }

    void attributeList(ByteSpan record, std::uint64_t at, std::uint64_t length, const ClusterReader& readClusters,
                       std::uint64_t bytesPerCluster)
    {
        set_.hasAttributeList = true;
        if (u8(record, at + attr::kNonResident) == 0) {
            if (const auto content = residentContent(record, at))
                list = parseAttributeList(*content);
            else
                set_.complete = false;
            return;
        }
        // A long list lies on the volume: its own run list, read whole.
        const std::uint64_t size = u64(record, at + attr::kDataSize);
        const std::uint64_t runsAt = u16(record, at + attr::kRunListOffset);
        // A too-short attribute, a run-list offset outside it, a size over the cap, no cluster
        // size or no reader all leave the list unread and the set incomplete.
        if (length < attr::kNonResidentHeaderSize || runsAt >= length || size > kLargestAttributeList
            || bytesPerCluster == 0 || !readClusters) {
            set_.complete = false;
            return;
        }
        const auto runs = decodeDataRuns(record.subspan(at + runsAt, length - runsAt));
        std::vector<std::byte> content(static_cast<std::size_t>(size));
        std::uint64_t done = 0;
        std::vector<std::byte> cluster;
        for (const auto& run : runs.runs) {
            // Clusters are copied in run order until size bytes are gathered, and the last cluster
            // gives only what remains: a 5000-byte list with 4096-byte clusters takes 4096 bytes,
            // then 904. A hole or a failed read leaves zeros, and a failed read also marks the set
            // incomplete.
            for (std::uint64_t c = 0; c < run.length && done < size; ++c) {
                const std::uint64_t take = std::min(bytesPerCluster, size - done);
                // The buffer is zeroed for every cluster, so a hole or a failed read never repeats
                // the bytes of the cluster before it.
                cluster.assign(static_cast<std::size_t>(bytesPerCluster), std::byte {0});
                if (!run.hole && !readClusters(run.firstCluster + c, cluster))
                    set_.complete = false;
                std::copy_n(cluster.begin(), take, content.begin() + static_cast<std::ptrdiff_t>(done));
                done += take;
            }
        }
        // Runs shorter than the size leave the tail unread, and only the bytes gathered are
        // parsed.
        if (done < size)
            set_.complete = false;
        list = parseAttributeList(ByteSpan(content).first(static_cast<std::size_t>(done)));
    }

    // A linear search keyed by name, creating the entry on first sight; the unnamed stream's key
    // is the empty string.
    StreamParts& partsOf(std::string name)
    {
        for (auto& [n, parts] : streams_)
            if (n == name)
                return parts;
        return streams_.emplace_back(std::move(name), StreamParts {}).second;
    }

    void data(ByteSpan record, std::uint64_t at, std::uint64_t length)
    {
        auto& parts = partsOf(attributeName(record, at, length));
        const std::uint16_t flags = u16(record, at + attr::kFlags);
        if (u8(record, at + attr::kNonResident) == 0) {
            const auto content = residentContent(record, at);
            // A stream may be resident only once and never alongside non-resident pieces; breaking
            // either rule marks it damaged.
            if (!content || parts.resident || !parts.pieces.empty()) {
                parts.damaged = true;
                return;
            }
            parts.resident = true;
            parts.residentSize = content->size();
            parts.residentFlags = flags;
            // Content bytes are copied only for WithBytes; the size is kept either way.
            if (detail_ == RecordDetail::WithBytes)
                parts.bytes.assign(content->begin(), content->end());
            return;
        }
        const std::uint64_t runsAt = u16(record, at + attr::kRunListOffset);
        // The same rule from the other side: a non-resident piece after resident content damages
        // the stream.
        if (length < attr::kNonResidentHeaderSize || runsAt >= length || parts.resident) {
            parts.damaged = true;
            return;
        }
        StreamPiece piece;
        piece.firstVcn = u64(record, at + attr::kFirstVcn);
        piece.runs = decodeDataRuns(record.subspan(at + runsAt, length - runsAt));
        // Only the piece starting at VCN 0 supplies sizes, flags and compression unit; later
        // pieces keep only their start and runs.
        if (piece.firstVcn == 0) {
            piece.header = true;
            piece.size = u64(record, at + attr::kDataSize);
            piece.initialized = u64(record, at + attr::kInitializedSize);
            piece.flags = flags;
            piece.compressionUnit = u8(record, at + attr::kCompressionUnit);
        }
        parts.pieces.push_back(std::move(piece));
    }

    FileRecordSet& set_;
    RecordDetail detail_;
    std::vector<std::pair<std::string, StreamParts>> streams_;  // a file has a few at most
};

void Gatherer::finish()
{
    // Ordered by name: the unnamed stream ("") first, the named ones in an order that reading
    // the records again gives again.
    std::sort(streams_.begin(), streams_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [name, parts] : streams_) {
        DataStream stream;
        stream.name = name;
        // Resident content is wholly initialized, so both sizes are its length.
        if (parts.resident) {
            stream.resident = true;
            stream.size = parts.residentSize;
            stream.initialized = parts.residentSize;
            stream.flags = parts.residentFlags;
            stream.bytes = std::move(parts.bytes);
            stream.runsComplete = !parts.damaged;
            set_.streams.push_back(std::move(stream));
            continue;
        }
        auto& pieces = parts.pieces;
        const auto header = std::find_if(pieces.begin(), pieces.end(), [](const StreamPiece& p) { return p.header; });
        if (header == pieces.end())
            continue;  // no piece says how large the stream is: nothing to list or read
        stream.size = header->size;
        // The initialized size is capped at the data size.
        stream.initialized = std::min(header->initialized, header->size);
        stream.flags = header->flags;
        stream.compressionUnit = header->compressionUnit;
        // A stable sort keeps record order among pieces with equal VCNs, and the second of two
        // such pieces then fails the continuity check below.
        std::stable_sort(pieces.begin(), pieces.end(),
                         [](const StreamPiece& a, const StreamPiece& b) { return a.firstVcn < b.firstVcn; });
        std::uint64_t vcn = 0;
        stream.runsComplete = !parts.damaged;
        for (const auto& piece : pieces) {
            // Each piece must go on where the one before it ended; a gap is a piece that is
            // missing, an overlap a piece that is not this stream's.
            if (piece.firstVcn != vcn) {
                stream.runsComplete = false;
                break;
            }
            stream.runs.insert(stream.runs.end(), piece.runs.runs.begin(), piece.runs.runs.end());
            // A piece from VCN 0 covering 100 clusters means the next piece must start at VCN 100.
            vcn += piece.runs.clusters;
            // A run list that ended damaged or ran off its buffer is kept as far as it decoded,
            // but no later piece is joined.
            if (piece.runs.end == RunListEnd::Malformed || piece.runs.end == RunListEnd::EndOfBuffer) {
                stream.runsComplete = false;
                break;
            }
        }
        set_.streams.push_back(std::move(stream));
    }
}

}  // namespace

// Compression flags count only for non-resident data.
bool DataStream::compressed() const { return (flags & attr::kFlagCompressionMask) != 0 && !resident; }
bool DataStream::encrypted() const { return (flags & attr::kFlagEncrypted) != 0; }

bool FileRecordSet::inUse() const { return (flags & record::kFlagInUse) != 0; }
bool FileRecordSet::isFolder() const { return hasIndex || (flags & record::kFlagDirectory) != 0; }

const FileNameEntry* FileRecordSet::listedName() const
{
    // The last name outside the DOS namespace wins. A file with only DOS names gets its last name,
    // and a file with no names gets null.
    const FileNameEntry* chosen = nullptr;
    for (const auto& n : names)
        if (n.nameSpace != file_name::kDosNameSpace)
            chosen = &n;
    if (!chosen && !names.empty())
        chosen = &names.back();
    return chosen;
}

const DataStream* FileRecordSet::unnamedStream() const
{
    // After finish the unnamed stream sorts first, so only the front entry needs checking.
    return !streams.empty() && streams.front().name.empty() ? &streams.front() : nullptr;
}

const DataStream* FileRecordSet::namedStream(std::size_t ordinal) const
{
    // Named streams are counted from 1, skipping the unnamed stream when there is one, so 0 or an
    // ordinal past the end gives null. first is 1 only when streams is non-empty, so the
    // subtraction cannot wrap.
    const std::size_t first = unnamedStream() ? 1 : 0;
    if (ordinal == 0 || ordinal > streams.size() - first)
        return nullptr;
    return &streams[first + ordinal - 1];
}

bool FileRecordSet::encrypted() const
{
    // Either the standard-information encrypted bit or the unnamed stream's encrypted flag is
    // enough.
    if ((fileAttributes & standard_information::kAttributeEncrypted) != 0)
        return true;
    const auto* data = unnamedStream();
    return data && data->encrypted();
}

bool sequenceMatches(std::uint16_t referenced, std::uint16_t recordSequence, bool recordInUse)
{
    // A reference with sequence 0 matches any record.
    if (referenced == 0 || referenced == recordSequence)
        return true;
    // Freeing a record raises its sequence number (skipping 0 when it wraps).
    if (recordInUse)
        return false;
    // Reference 5 matches a free record at 6 but not an in-use one, and reference 0xFFFF matches a
    // free record at 1.
    const std::uint16_t next = referenced == UINT16_MAX ? 1 : static_cast<std::uint16_t>(referenced + 1);
    return next == recordSequence;
}

std::vector<AttributeListEntry> parseAttributeList(ByteSpan content)
{
    std::vector<AttributeListEntry> out;
    std::uint64_t at = 0;
    // Parsing stops at an entry that is too short, leaves the content, has the end type, or has a
    // name outside the entry; the entries before it are kept.
    while (fits(content, at, attribute_list::kHeaderSize)) {
        const std::uint64_t length = u16(content, at + attribute_list::kLength);
        if (length < attribute_list::kHeaderSize || !fits(content, at, length))
            break;
        AttributeListEntry e;
        e.type = u32(content, at + attribute_list::kType);
        if (e.type == kAttrEnd)
            break;
        e.firstVcn = u64(content, at + attribute_list::kFirstVcn);
        e.record = u64(content, at + attribute_list::kRecord);
        e.attributeId = u16(content, at + attribute_list::kAttributeId);
        const std::uint64_t units = u8(content, at + attribute_list::kNameLength);
        // The name offset is a single byte, measured from the start of the entry.
        const std::uint64_t nameAt = u8(content, at + attribute_list::kNameOffset);
        if (units != 0) {
            if (nameAt > length || 2 * units > length - nameAt)
                break;
            appendUtf16leAsUtf8(content.subspan(at + nameAt, 2 * units), e.name);
        }
        out.push_back(std::move(e));
        at += length;
    }
    return out;
}

std::optional<FileRecordSet> readFileRecordSet(ByteSpan base, std::uint64_t number, const ExtensionLoader& loadExtension,
                                               const ClusterReader& readClusters, RecordDetail detail,
                                               std::uint64_t bytesPerCluster)
{
    FileRecordSet set;
    set.number = number;
    set.sequence = u16(base, record::kSequence);
    set.flags = u16(base, record::kFlags);
    Gatherer gather(set, detail);
    // A broken chain in the base record yields no set at all, whereas a broken extension only
    // marks the set incomplete.
    if (!gather.take(base, true, readClusters, bytesPerCluster))
        return std::nullopt;

    if (set.hasAttributeList) {
        // The records the list names besides the base record, each once, in the order named.
        std::vector<std::uint64_t> wanted;
        for (const auto& e : gather.list) {
            // Entries in the base record are skipped by record number alone. The rest are
            // de-duplicated by full reference, so two sequences of one record number are both
            // loaded.
            if (referenceRecord(e.record) == number)
                continue;
            if (std::find(wanted.begin(), wanted.end(), e.record) == wanted.end()) {
                if (wanted.size() == kMostExtensions) {
                    set.complete = false;
                    break;
                }
                wanted.push_back(e.record);
            }
        }
        for (const auto reference : wanted) {
            // The loader receives the bare record number; with no loader, every extension counts
            // as missing.
            auto extension = loadExtension ? loadExtension(referenceRecord(reference)) : std::nullopt;
            if (!extension || !hasFileSignature(*extension)) {
                set.complete = false;
                continue;
            }
            const ByteSpan bytes(*extension);
            const std::uint64_t owner = u64(bytes, record::kBaseRecord);
            const bool extensionInUse = (u16(bytes, record::kFlags) & record::kFlagInUse) != 0;
            // The extension must name this record as its base with a matching sequence, and its
            // own sequence must match the list's reference. The in-use flags let a freed record
            // one sequence ahead still match.
            if (referenceRecord(owner) != number || !sequenceMatches(referenceSequence(owner), set.sequence, set.inUse())
                || !sequenceMatches(referenceSequence(reference), u16(bytes, record::kSequence), extensionInUse)) {
                set.complete = false;  // the record went to another file since
                continue;
            }
            // The extension's attributes join the streams gathered so far, and its own attribute
            // list, if any, is not read.
            if (!gather.take(bytes, false, readClusters, bytesPerCluster))
                set.complete = false;
        }
    }
    // finish runs once after every record, so pieces from all the records are joined together.
    gather.finish();
    return set;
}

}  // namespace tallowin
