#pragma once
// File records: update-sequence fixups, the attribute walk, the file-name and data attributes,
// records read again from the volume through the image's extents, and the decoding of a
// record's data into MFTFile.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/ntfs/file_record_set.h"
#include "engine/ntfs/ntfs_layout.h"
#include "engine/ntfs/ntfs_state.h"
#include "engine/volume/byte_reader.h"
#include "engine/volume/volume_state.h"

namespace tallowin {

// Whether the record starts with "FI" (of "FILE").
[[nodiscard]] inline bool hasFileSignature(ByteSpan record) noexcept
{
    return record.size() >= 2 && record[0] == std::byte {'F'} && record[1] == std::byte {'I'};
}

// Puts back the last two bytes of every 512-byte block of the record from the update-sequence
// array. The check values are not compared with the sequence number. Applying it twice
// changes nothing. False, and nothing changed, when the array does not lie in the record's
// first block or its count does not match the record's size.
[[nodiscard]] bool applyFixups(std::span<std::byte> record);

// How an attribute walk ended.
enum class WalkEnd { EndMarker, Stopped, Malformed };

// Visits the attributes of a record in order: visit(type, offset, length) with the attribute
// lying wholly inside the record; visit returns false to stop. The walk ends at the end
// marker (type 0xFFFFFFFF, whatever its length field holds), and is Malformed at a zero
// length, an attribute that leaves the record, or a first-attribute offset inside the header.
template <typename Visit>
[[nodiscard]] WalkEnd forEachAttribute(ByteSpan record, Visit&& visit)
{
    using namespace ntfs_layout;
    std::uint64_t at = u16(record, record::kFirstAttribute);
    if (at < record::kHeaderSize)
        return WalkEnd::Malformed;
    for (;;) {
        if (!fits(record, at, 4))
            return WalkEnd::Malformed;
        const auto type = u32(record, at + attr::kType);
        if (type == kAttrEnd)
            return WalkEnd::EndMarker;
        if (!fits(record, at, 8))
            return WalkEnd::Malformed;
        const std::uint64_t length = u32(record, at + attr::kLength);
        if (length == 0 || !fits(record, at, length))
            return WalkEnd::Malformed;
        if (!visit(type, at, length))
            return WalkEnd::Stopped;
        at += length;
    }
}

// What the scans look for in a record, by offset inside the record (0: none).
struct RecordAttributes {
    std::uint32_t standardInformation = 0;  // the last one
    std::uint32_t fileName = 0;             // the last one
    std::uint32_t data = 0;                 // the first one: the unnamed stream comes first
    bool hasIndex = false;                  // an index root or index allocation: a directory
};

// Walks the attributes up to the index allocation type (attributes are stored by type, so
// nothing the scans need follows). Empty when the chain is broken.
[[nodiscard]] std::optional<RecordAttributes> collectAttributes(ByteSpan record);

// The content of a resident attribute, inside the attribute; empty when it is not resident
// or its content leaves the attribute.
[[nodiscard]] std::optional<ByteSpan> residentContent(ByteSpan record, std::uint64_t attrOffset);

struct FileNameInfo {
    std::string name;            // UTF-8
    std::uint64_t parentRecord = 0;
};
// The name and parent record of the file-name attribute at `attrOffset`; empty when the
// attribute is not resident or its name runs past it.
[[nodiscard]] std::optional<FileNameInfo> readFileName(ByteSpan record, std::uint64_t attrOffset);

// Appends UTF-16LE text as UTF-8, keeping every character; an unpaired surrogate becomes U+FFFD.
void appendUtf16leAsUtf8(ByteSpan utf16, std::string& out);

// The data size a scan reports for the data attribute at `attrOffset`: the content length
// of resident data, the data size of non-resident data. Empty when the attribute is damaged.
[[nodiscard]] std::optional<std::uint64_t> dataAttributeSize(ByteSpan record, std::uint64_t attrOffset, bool& resident);

// `out.size()` bytes from byte `offset` of the image whose extents `ntfs` holds (MFTRunStart,
// MFTRunLength), read from the volume extent by extent. What cannot be read, or lies past the
// extents, is zero; false when anything could not be read.
[[nodiscard]] bool readImageBytes(VolumeAccess& volume, const NtfsState& ntfs, std::uint64_t offset,
                                  std::span<std::byte> out);

// The record at byte `offset` of the MFT image, read from the volume through the image's
// extents (MFTRunStart, MFTRunLength): a record split over two extents is put together. Empty
// when the record does not lie wholly inside the extents or a read fails.
[[nodiscard]] std::optional<std::vector<std::byte>> readImageRecord(VolumeAccess& volume, const NtfsState& ntfs,
                                                                    std::uint64_t offset);

// The record of `number` of the MFT (at byte number × record size of the image whose extents
// `ntfs` holds), its fixups put back; empty when it cannot be read or is no file record.
[[nodiscard]] std::optional<std::vector<std::byte>> readMftRecord(VolumeAccess& volume, const NtfsState& ntfs,
                                                                  std::uint64_t number);

// Extension records taken from the MFT by number.
[[nodiscard]] ExtensionLoader mftExtensionLoader(VolumeAccess& volume, const NtfsState& ntfs);
// Extension records of the file whose base record is `base`, taken from a deep scan's image: the
// records of that number the scan met (ExtensionPlaces) that name `base` as theirs.
[[nodiscard]] ExtensionLoader deepExtensionLoader(VolumeAccess& volume, const NtfsState& ntfs, std::uint64_t base);
// Clusters of the volume, for attributes that lie outside the records.
[[nodiscard]] ClusterReader volumeClusterReader(VolumeAccess& volume);

// The file whose base record lies at byte `offset` of the image (the locator of a find):
// read again from the volume with its extension records (from the MFT for a record scan's
// find, from the deep scan's places for a deep one). Empty when the base record cannot be read,
// is no file record or cannot be walked.
[[nodiscard]] std::optional<FileRecordSet> readImageFileSet(VolumeAccess& volume, const NtfsState& ntfs,
                                                            std::uint64_t offset, bool deepImage, RecordDetail detail);

// Decodes a file record (its fixups put back in this copy) into Resident, ResidentLength,
// ResidentBuf, FSize and ClusterList. A record that is not a file record, damaged, or without a
// data attribute leaves FSize 0, Resident false and ClusterList empty. Extents are not checked
// against the volume here: readers check them with extentsInsideVolume before reading.
[[nodiscard]] TMFTFile decodeFileRecord(std::span<std::byte> record);

// Reads the record at byte `offset` of the image from the volume and decodes it into MFTFile.
void DecodeFileRecord(NtfsState& ntfs, VolumeAccess& volume, std::uint64_t offset);

}  // namespace tallowin
