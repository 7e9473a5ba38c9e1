/*
 * Decodes FAT directory entries. It recognises "." and ".." folder entries and rebuilds long names
 * by joining the UTF-16 parts found in front of a short entry, checked against the short name's
 * checksum. Without a long name it falls back to the 8.3 name, reading bytes from 0x80 up through
 * the character table. It also unpacks write and creation stamps into fields, text or 100 ns
 * ticks. FatLongName keeps state across calls: feed it each long-name entry in the order read, ask
 * nameFor of the short entry, then clear it before the next name.
 */
#include "engine/fat/fat_dir_entry.h"

#include "engine/volume/text.h"

#include <array>
#include <chrono>

#include "engine/volume/bit_text.h"

namespace tallowin {
namespace {

constexpr std::size_t kBaseNameBytes = 8;
constexpr std::size_t kExtensionBytes = 3;
constexpr std::size_t kShortNameBytes = kBaseNameBytes + kExtensionBytes;
// A live short name whose first character really is 0xE5 stores 0x05 in its place.
constexpr std::uint8_t kE5StandIn = 0x05;
// A live long-name entry with this bit in its sequence byte starts a new name.
constexpr std::uint8_t kFirstLongPart = 0x40;
// The byte of a long-name entry that holds the checksum of the short name it belongs to.
constexpr std::uint64_t kOffChecksum = 13;
// Offsets of the 13 UTF-16 units of a long-name entry.
constexpr std::array<std::uint64_t, 13> kLongNameUnitOffsets {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
// Upper bounds for plausibleFatStamp; hours 24 and minutes 60 still pass.
constexpr int kFatEpochYear = 1980;
constexpr int kLatestMonth = 12;
constexpr int kLatestDay = 31;
constexpr int kLatestHour = 24;
constexpr int kLatestMinute = 60;

// 0x80..0xFF as listed; built from the ranges the table is defined by.
constexpr std::array<char32_t, 128> makeShortNameCharTable()
{
    std::array<char32_t, 128> table {};
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        // Bytes 0x80-0xAF move up by 0x40 and 0xE0-0xEF by 0x10, five single bytes get their own
        // value, and every other byte maps to itself; e.g. 0x85 becomes 0xC5.
        char32_t c = b;
        if (b <= 0xAF)
            c = b + 0x40;
        else if (b == 0xC4)
            c = 0x97;
        else if (b >= 0xE0 && b <= 0xEF)
            c = b + 0x10;
        else if (b == 0xF0)
            c = 0xA8;
        else if (b == 0xF1)
            c = 0xB8;
        else if (b == 0xFF)
            c = 0xA9;
        table[b - 0x80] = c;
    }
    return table;
}
constexpr auto ShortNameCharTable = makeShortNameCharTable();

std::string utf16ToUtf8(std::u16string_view units)
{
    constexpr char32_t kReplacement = 0xFFFD;
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t u = units[i];
        // A high surrogate followed by a low one joins into one code point; e.g. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any lone surrogate becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

// Spaces and control characters off both ends (UTF-8 continuation bytes are all above them).
std::string trimmed(std::string text)
{
    const auto keep = [](char c) { return static_cast<unsigned char>(c) > 0x20; };
    std::size_t first = 0;
    while (first < text.size() && !keep(text[first]))
        ++first;
    std::size_t last = text.size();
    while (last > first && !keep(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::string packedBits(std::uint16_t packed)
{
    // The high byte goes first, so the string reads from the most significant bit and substr(0, 7)
    // is the top seven bits.
    return ByteToBits(static_cast<std::uint8_t>(packed >> 8)) + ByteToBits(static_cast<std::uint8_t>(packed & 0xFF));
}

}  // namespace

bool FatDirEntry::isDotsEntry(std::size_t dots) const
{
    if (!isDirectory() || isLongName())
        return false;
    // The 11 name bytes must be '.' in the first `dots` places and spaces after; e.g. dots = 2
    // needs ".." and nine spaces.
    for (std::size_t i = 0; i < kShortNameBytes; ++i)
        if (u8(bytes_, i) != (i < dots ? '.' : ' '))
            return false;
    return true;
}

bool FatDirEntry::isDotEntryOf(std::uint32_t cluster, bool fat32) const
{
    return isDotEntry() && firstCluster(fat32) == cluster;
}

char32_t ShortNameChar(std::uint8_t byte)
{
    return byte < 0x80 ? char32_t {byte} : ShortNameCharTable[byte - 0x80];
}

std::uint8_t shortNameChecksum(ByteSpan entry)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kShortNameBytes; ++i)
        sum = static_cast<std::uint8_t>(((sum & 1u) << 7) + (sum >> 1) + u8(entry, i));
    return sum;
}

void FatLongName::add(const FatDirEntry& entry)
{
    const std::uint8_t checksum = u8(entry.bytes(), kOffChecksum);
    // A deleted part's first byte is 0xE5, which has the 0x40 bit set, so only live parts can mark
    // a start; for deleted parts a change of checksum starts a new name.
    const bool startsName = !entry.isDeleted() && (entry.firstByte() & kFirstLongPart) != 0;
    if (startsName || (!units_.empty() && checksum != checksum_))
        units_.clear();
    checksum_ = checksum;
    std::array<char16_t, kLongNameUnitOffsets.size()> part {};
    std::size_t length = 0;
    for (const auto offset : kLongNameUnitOffsets) {
        const char16_t unit = u16(entry.bytes(), offset);
        // 0x0000 ends the name and 0xFFFF pads after it; both are dropped.
        if (unit != 0x0000 && unit != 0xFFFF)
            part[length++] = unit;
    }
    // Parts arrive last part first, so each is put in front: part 2 then part 1 gives part 1
    // followed by part 2.
    units_.insert(0, part.data(), length);
}

void FatLongName::clear()
{
    units_.clear();
}

std::string FatLongName::nameFor(const FatDirEntry& shortEntry) const
{
    if (units_.empty())
        return {};
    // A deleted short entry's first byte is now 0xE5, so its checksum cannot match and is not
    // tested.
    if (!shortEntry.isDeleted() && shortNameChecksum(shortEntry.bytes()) != checksum_)
        return {};
    return trimmed(utf16ToUtf8(units_));
}

std::string fatEntryName(const FatDirEntry& entry, const FatLongName& longName)
{
    if (auto name = longName.nameFor(entry); !name.empty())
        return name;
    const ByteSpan b = entry.bytes();
    std::string base;
    for (std::size_t i = 0; i < kBaseNameBytes; ++i) {
        std::uint8_t byte = u8(b, i);
        // 0x05 stands for a real 0xE5, which the table then maps like any byte from 0x80 up.
        if (i == 0 && byte == kE5StandIn)
            byte = kFatDeletedMark;
        appendUtf8(base, ShortNameChar(byte));
    }
    base = trimmed(std::move(base));
    // "." and ".." come back without an extension.
    if (namesNothing(base))
        return base;
    std::string extension;
    for (std::size_t i = kBaseNameBytes; i < kShortNameBytes; ++i)
        appendUtf8(extension, char32_t {u8(b, i)});
    extension = trimmed(std::move(extension));
    if (!extension.empty())
        base.append(".").append(extension);
    return base;
}

bool namesNothing(std::string_view name)
{
    return name.empty() || name == "." || name == "..";
}

FatDate decodeFatDate(std::uint16_t packed)
{
    const auto bits = packedBits(packed);
    // 7 bits of years past 1980, 4 of month, 5 of day; e.g. 0x4867 gives 36, 3, 7, that is
    // 2016/03/07.
    return {kFatEpochYear + BitsToInt(bits.substr(0, 7)), BitsToInt(bits.substr(7, 4)), BitsToInt(bits.substr(11, 5))};
}

FatTime decodeFatTime(std::uint16_t packed)
{
    const auto bits = packedBits(packed);
    // Top 5 bits hours, next 6 minutes; the low 5 bits of two-second units are not used.
    return {BitsToInt(bits.substr(0, 5)), BitsToInt(bits.substr(5, 6))};
}

bool plausibleFatStamp(std::uint16_t date, std::uint16_t time, int latestYear)
{
    const auto d = decodeFatDate(date);
    const auto t = decodeFatTime(time);
    return d.year <= latestYear && d.month <= kLatestMonth && d.day <= kLatestDay && t.hours <= kLatestHour &&
           t.minutes <= kLatestMinute;
}

std::optional<std::int64_t> fatStampTicks(std::uint16_t date, std::uint16_t time, std::uint8_t hundredths)
{
    using namespace std::chrono;
    const year_month_day day {year {kFatEpochYear + (date >> 9)}, month {static_cast<unsigned>((date >> 5) & 0x0F)},
                              std::chrono::day {static_cast<unsigned>(date & 0x1F)}};
    const int hours = time >> 11;
    const int minutes = (time >> 5) & 0x3F;
    const int halves = time & 0x1F;
    // Units 100-199 add one second; the remainder goes in below as 100,000 ticks per unit, e.g.
    // 150 gives +1 s and 5,000,000 ticks.
    const int seconds = halves * 2 + hundredths / 100;
    if (!day.ok() || hours > 23 || minutes > 59 || halves > 29 || hundredths > 199)
        return std::nullopt;
    constexpr std::int64_t kTicksPerSecond = 10'000'000;
    // Days counted from 1601-01-01, the tick epoch.
    const std::int64_t days = (sys_days {day} - sys_days {year {1601} / January / 1}).count();
    return (((days * 24 + hours) * 60 + minutes) * 60 + seconds) * kTicksPerSecond
           + std::int64_t {hundredths % 100} * 100'000;
}

std::string fatDateText(std::uint16_t packed)
{
    const auto d = decodeFatDate(packed);
    return IntToZeroStr(d.year, 4) + "/" + IntToZeroStr(d.month, 2) + "/" + IntToZeroStr(d.day, 2);
}

int currentYear()
{
    // Rounds the clock down to whole days before taking the year.
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    return static_cast<int>(std::chrono::year_month_day {today}.year());
}

}  // namespace tallowin
