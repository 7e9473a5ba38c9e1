#pragma once
// Named offsets of the NTFS on-disk structures the engine reads. All values little-endian.
#include <cstdint>

namespace tallowin::ntfs_layout {

// Boot sector (sector 0 of the volume).
namespace boot {
inline constexpr std::uint64_t kOemName = 0x03;            // "NTFS    "
inline constexpr std::uint64_t kBytesPerSector = 0x0B;     // 2 bytes
inline constexpr std::uint64_t kSectorsPerCluster = 0x0D;  // 1 byte; >= 0x80 means 2^-(signed byte)
inline constexpr std::uint64_t kTotalSectors = 0x28;       // 8 bytes
inline constexpr std::uint64_t kMftCluster = 0x30;         // 8 bytes
inline constexpr std::uint64_t kVolumeSerial = 0x48;       // 8 bytes
inline constexpr std::uint64_t kMinimumSize = 0x50;        // bytes the fields above need
}  // namespace boot

// File record header.
namespace record {
inline constexpr std::uint64_t kSignature = 0x00;           // "FILE"; the first two bytes are checked
inline constexpr std::uint64_t kUpdateSequenceOffset = 0x04;  // 2 bytes
inline constexpr std::uint64_t kUpdateSequenceCount = 0x06;   // 2 bytes, the sequence number included
inline constexpr std::uint64_t kFirstAttribute = 0x14;      // 2 bytes
inline constexpr std::uint64_t kSequence = 0x10;            // 2 bytes: raised each time the record is freed
inline constexpr std::uint64_t kFlags = 0x16;               // 2 bytes
inline constexpr std::uint64_t kBaseRecord = 0x20;          // 8 bytes: the base record of an extension record, else 0
inline constexpr std::uint64_t kRecordNumber = 0x2C;        // 4 bytes
inline constexpr std::uint16_t kFlagInUse = 0x0001;
inline constexpr std::uint16_t kFlagDirectory = 0x0002;
// Every update-sequence entry after the first guards the last two bytes of one block this size.
inline constexpr std::uint64_t kFixupBlock = 512;
// The smallest offset an attribute can start at: after the fixed part of the header.
inline constexpr std::uint64_t kHeaderSize = 0x18;
}  // namespace record

// Records below this number hold the file system's own files.
inline constexpr std::uint64_t kFirstUserRecord = 28;
inline constexpr std::uint64_t kRootDirectoryRecord = 5;
inline constexpr std::uint64_t kBitmapRecord = 6;  // $Bitmap: one bit per cluster, set while in use

// A file reference: the record number in the low 48 bits, the record's sequence number above.
inline constexpr std::uint64_t kRecordNumberMask = 0x0000FFFFFFFFFFFFull;
[[nodiscard]] constexpr std::uint64_t referenceRecord(std::uint64_t reference) noexcept
{
    return reference & kRecordNumberMask;
}
[[nodiscard]] constexpr std::uint16_t referenceSequence(std::uint64_t reference) noexcept
{
    return static_cast<std::uint16_t>(reference >> 48);
}

// Attribute types.
inline constexpr std::uint32_t kAttrStandardInformation = 0x10;
inline constexpr std::uint32_t kAttrAttributeList = 0x20;
inline constexpr std::uint32_t kAttrFileName = 0x30;
inline constexpr std::uint32_t kAttrData = 0x80;
inline constexpr std::uint32_t kAttrIndexRoot = 0x90;
inline constexpr std::uint32_t kAttrIndexAllocation = 0xA0;
inline constexpr std::uint32_t kAttrEnd = 0xFFFFFFFF;

// Attribute header.
namespace attr {
inline constexpr std::uint64_t kType = 0x00;              // 4 bytes
inline constexpr std::uint64_t kLength = 0x04;            // 4 bytes
inline constexpr std::uint64_t kNonResident = 0x08;       // 1 byte, 0 = resident
inline constexpr std::uint64_t kNameLength = 0x09;        // 1 byte, in UTF-16 units (0: unnamed)
inline constexpr std::uint64_t kNameOffset = 0x0A;        // 2 bytes
inline constexpr std::uint64_t kFlags = 0x0C;             // 2 bytes
inline constexpr std::uint64_t kResidentLength = 0x10;    // 4 bytes: content length
inline constexpr std::uint64_t kResidentOffset = 0x14;    // 2 bytes: content offset
inline constexpr std::uint64_t kResidentHeaderSize = 0x18;
inline constexpr std::uint64_t kFirstVcn = 0x10;          // 8 bytes: the first cluster of the data this piece maps
inline constexpr std::uint64_t kLastVcn = 0x18;           // 8 bytes: its last
inline constexpr std::uint64_t kRunListOffset = 0x20;     // 2 bytes
inline constexpr std::uint64_t kCompressionUnit = 0x22;   // 1 byte: log2 of the clusters per compression unit
inline constexpr std::uint64_t kAllocatedSize = 0x28;     // 8 bytes
inline constexpr std::uint64_t kDataSize = 0x30;          // 8 bytes
inline constexpr std::uint64_t kInitializedSize = 0x38;   // 8 bytes: bytes past it read as zeros
inline constexpr std::uint64_t kNonResidentHeaderSize = 0x40;
inline constexpr std::uint16_t kFlagCompressionMask = 0x00FF;  // LZNT1 is the one method in use
inline constexpr std::uint16_t kFlagEncrypted = 0x4000;
inline constexpr std::uint16_t kFlagSparse = 0x8000;
}  // namespace attr

// An entry of an attribute list: where one attribute of a file (or one piece of it) lives.
namespace attribute_list {
inline constexpr std::uint64_t kType = 0x00;              // 4 bytes
inline constexpr std::uint64_t kLength = 0x04;            // 2 bytes, the whole entry
inline constexpr std::uint64_t kNameLength = 0x06;        // 1 byte, in UTF-16 units
inline constexpr std::uint64_t kNameOffset = 0x07;        // 1 byte
inline constexpr std::uint64_t kFirstVcn = 0x08;          // 8 bytes
inline constexpr std::uint64_t kRecord = 0x10;            // 8 bytes: the file reference of the record that holds it
inline constexpr std::uint64_t kAttributeId = 0x18;       // 2 bytes
inline constexpr std::uint64_t kHeaderSize = 0x1A;
}  // namespace attribute_list

// Content of a file-name attribute.
namespace file_name {
inline constexpr std::uint64_t kParentReference = 0x00;   // 8 bytes; the low 48 bits are the record
inline constexpr std::uint64_t kNameLength = 0x40;        // 1 byte, in UTF-16 units
inline constexpr std::uint64_t kNameSpace = 0x41;         // 1 byte
inline constexpr std::uint64_t kName = 0x42;              // UTF-16LE
inline constexpr std::uint64_t kRecordNumberMask = ntfs_layout::kRecordNumberMask;
// The name space of a name that exists for old programs only: the file has another one.
inline constexpr std::uint8_t kDosNameSpace = 2;
}  // namespace file_name

// Content of a standard-information attribute.
namespace standard_information {
inline constexpr std::uint64_t kCreationTime = 0x00;      // FILETIME
inline constexpr std::uint64_t kModificationTime = 0x08;  // FILETIME: when the data was last written
inline constexpr std::uint64_t kFileAttributes = 0x20;    // 4 bytes
inline constexpr std::uint32_t kAttributeEncrypted = 0x4000;
}  // namespace standard_information

}  // namespace tallowin::ntfs_layout
