#pragma once
// One 32-byte FAT directory entry: its fields, the name it is listed under (a long name from
// the entries in front of it, or its short name shown through ShortNameCharTable) and its
// packed write date and time.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/volume/byte_reader.h"

namespace tallowin {

inline constexpr std::size_t kFatDirEntryBytes = 32;
inline constexpr std::uint8_t kFatEndMark = 0x00;
inline constexpr std::uint8_t kFatDeletedMark = 0xE5;
inline constexpr std::uint8_t kFatAttrLongName = 0x0F;
inline constexpr std::uint8_t kFatAttrDirectory = 0x10;

class FatDirEntry {
public:
    explicit FatDirEntry(ByteSpan bytes) : bytes_(bytes) {}

    [[nodiscard]] ByteSpan bytes() const { return bytes_; }
    [[nodiscard]] std::uint8_t firstByte() const { return u8(bytes_, 0); }
    [[nodiscard]] std::uint8_t attributes() const { return u8(bytes_, 11); }
    [[nodiscard]] bool isEnd() const { return firstByte() == kFatEndMark; }
    [[nodiscard]] bool isDeleted() const { return firstByte() == kFatDeletedMark; }
    [[nodiscard]] bool isLongName() const { return attributes() == kFatAttrLongName; }
    [[nodiscard]] bool isDirectory() const { return (attributes() & kFatAttrDirectory) != 0; }
    // FAT12 and FAT16 keep other data in the high word; only FAT32 counts it.
    [[nodiscard]] std::uint32_t firstCluster(bool fat32) const
    {
        const std::uint32_t low = u16(bytes_, 26);
        return fat32 ? (std::uint32_t {u16(bytes_, 20)} << 16) | low : low;
    }
    [[nodiscard]] std::uint32_t size() const { return u32(bytes_, 28); }
    [[nodiscard]] std::uint16_t writeTime() const { return u16(bytes_, 22); }
    [[nodiscard]] std::uint16_t writeDate() const { return u16(bytes_, 24); }
    // The creation stamp: 10 ms units past the even second (0-199), time and date.
    [[nodiscard]] std::uint8_t createHundredths() const { return u8(bytes_, 13); }
    [[nodiscard]] std::uint16_t createTime() const { return u16(bytes_, 14); }
    [[nodiscard]] std::uint16_t createDate() const { return u16(bytes_, 16); }
    // The "." entry a folder's first cluster starts with, naming that cluster.
    [[nodiscard]] bool isDotEntryOf(std::uint32_t cluster, bool fat32) const;
    // The "." and ".." entries of a folder's first cluster, whatever cluster they name.
    [[nodiscard]] bool isDotEntry() const { return isDotsEntry(1); }
    [[nodiscard]] bool isDotDotEntry() const { return isDotsEntry(2); }

private:
    // A folder entry named by `dots` dots padded with spaces.
    [[nodiscard]] bool isDotsEntry(std::size_t dots) const;

    ByteSpan bytes_;
};

// ShortNameCharTable: the character a base-name byte from 0x80 up is listed as.
[[nodiscard]] char32_t ShortNameChar(std::uint8_t byte);

// The checksum of the 11 name bytes that every long-name entry of that name carries.
[[nodiscard]] std::uint8_t shortNameChecksum(ByteSpan entry);

// Gathers a long name from its entries, which lie in front of their short entry, the last part
// of the name first.
class FatLongName {
public:
    void add(const FatDirEntry& entry);
    void clear();
    [[nodiscard]] bool empty() const { return units_.empty(); }
    // The gathered name (UTF-8, trimmed) when it belongs to `shortEntry`: a live short entry
    // must carry the checksum of the parts, or the parts are left over from an earlier name.
    // A deleted one has lost its first byte, so only the parts' agreement among themselves
    // counts. Empty when nothing belongs to it.
    [[nodiscard]] std::string nameFor(const FatDirEntry& shortEntry) const;

private:
    std::u16string units_;
    std::uint8_t checksum_ = 0;
};

// The name an entry is listed under: its long name, else its base name through
// ShortNameCharTable with "." and the extension appended when the extension is not empty.
// Empty, "." or ".." when the entry names nothing to list.
[[nodiscard]] std::string fatEntryName(const FatDirEntry& entry, const FatLongName& longName);
[[nodiscard]] bool namesNothing(std::string_view name);

struct FatDate {
    int year = 0;
    int month = 0;
    int day = 0;
};
struct FatTime {
    int hours = 0;
    int minutes = 0;
};
[[nodiscard]] FatDate decodeFatDate(std::uint16_t packed);
[[nodiscard]] FatTime decodeFatTime(std::uint16_t packed);
// A write stamp that a real file can carry: a year up to `latestYear`, month up to 12, day up
// to 31, hours up to 24 and minutes up to 60 (zero month or day pass).
[[nodiscard]] bool plausibleFatStamp(std::uint16_t date, std::uint16_t time, int latestYear);
// A packed date and time (with the creation stamp's 10 ms units, 0-199) as ticks of 100 ns
// since 1601-01-01 of the same wall clock: FAT keeps no zone. Empty for a stamp no clock shows:
// a month or day that does not exist (0, 13, 30 February), hours above 23, minutes above 59,
// seconds above 58, units above 199.
[[nodiscard]] std::optional<std::int64_t> fatStampTicks(std::uint16_t date, std::uint16_t time,
                                                        std::uint8_t hundredths = 0);
// "2016/03/07".
[[nodiscard]] std::string fatDateText(std::uint16_t packed);
// The year of the clock now (UTC).
[[nodiscard]] int currentYear();

}  // namespace tallowin
