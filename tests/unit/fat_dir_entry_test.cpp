/*
 * Tests how FAT directory entries are read: the listed name of a short 8.3 entry and the long-name
 * parts before it, the mapping of single short-name bytes through ShortNameChar, and the decoding
 * of packed dates and times into fields, text, 100 ns ticks or a plausibility verdict. Every test
 * builds raw entries with the fattest helpers (shortEntry, longEntries, deleted) and reads them
 * back through the same decoding calls the scanner uses. Most tests walk a table of cases and
 * stream each case's label or byte into the failure message, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include "engine/fat/fat_dir_entry.h"
#include "unit/fat_test_support.h"

namespace tallowin {
namespace {

using fattest::deleted;
using fattest::Entry;
using fattest::longEntries;
using fattest::packDate;
using fattest::packTime;
using fattest::shortEntry;
using fattest::view;

// The listed name of a short entry preceded by `parts` (long-name entries in disk order).
std::string listedName(const std::vector<Entry>& parts, const Entry& entry)
{
    // Parts are fed in disk order, before the short entry they precede; fatEntryName then decides
    // whether the gathered name belongs to that entry or falls back to the short name.
    FatLongName longName;
    for (const auto& p : parts)
        longName.add(view(p));
    return fatEntryName(view(entry), longName);
}

TEST(FatDirEntry, ShortNameCharTableMapsHighBytes)
{
    // Each byte is checked against the exact code point the table gives, so a change to any one
    // table row fails on that byte alone.
    struct Case { std::uint8_t byte; char32_t shown; };
    const Case cases[] = {
        {0x41, U'A'}, {0x7F, 0x7F}, {0x80, 0xC0}, {0x9F, 0xDF}, {0xAF, 0xEF}, {0xB0, 0xB0}, {0xC3, 0xC3},
        {0xC4, 0x97}, {0xDF, 0xDF}, {0xE0, 0xF0}, {0xE5, 0xF5}, {0xEF, 0xFF}, {0xF0, 0xA8}, {0xF1, 0xB8},
        {0xF2, 0xF2}, {0xFE, 0xFE}, {0xFF, 0xA9},
    };
    // The byte is printed in hex so the failing row can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ(ShortNameChar(c.byte), c.shown) << std::hex << int {c.byte};
}

TEST(FatDirEntry, ShortNames)
{
    struct Case { const char* what; Entry entry; const char* name; };
    const Case cases[] = {
        {"deleted REPORT.DOC shows the deleted mark through the table", deleted(shortEntry("REPORT  DOC", 0x20, 5, 1)), "\u00F5EPORT.DOC"},
        {"live short name", shortEntry("REPORT  DOC", 0x20, 5, 1), "REPORT.DOC"},
        {"no extension: no dot", shortEntry("README     ", 0x20, 5, 1), "README"},
        {"0x05 stands for a first character 0xE5", shortEntry("\x05" "BC     TXT", 0x20, 5, 1), "\u00F5BC.TXT"},
        {"base bytes from 0x80 go through the table", shortEntry("\x80\x8F\xF0     TXT", 0x20, 5, 1), "\u00C0\u00CF\u00A8.TXT"},
        {"extension bytes are taken as their own codes", shortEntry("A       \x80\xE5 ", 0x20, 5, 1), "A.\u0080\u00E5"},
        {"the dot entry", shortEntry(".", 0x10, 5, 0), "."},
        {"the dot-dot entry", shortEntry("..", 0x10, 0, 0), ".."},
        {"a blank base names nothing, even with an extension", shortEntry("        TXT", 0x20, 5, 1), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listedName({}, c.entry), c.name) << c.what;
    // The empty name and the dot and dot-dot entries count as naming nothing; three dots is an
    // ordinary name.
    EXPECT_TRUE(namesNothing(""));
    EXPECT_TRUE(namesNothing("."));
    EXPECT_TRUE(namesNothing(".."));
    EXPECT_FALSE(namesNothing("..."));
}

TEST(FatDirEntry, LongNamesAcrossSeveralEntries)
{
    const auto live = shortEntry("AVERYL~1TXT", 0x20, 9, 100);
    const std::u16string longName = u"A very long file name, over three entries.txt";
    const auto parts = longEntries(longName, live);
    // 45 UTF-16 units at 13 per part need four parts: 3 × 13 = 39 is too few, 4 × 13 = 52 is
    // enough.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(listedName(parts, live), "A very long file name, over three entries.txt");

    // Exactly 13 units: no end mark, no fill.
    const std::u16string thirteen = u"exactly13.txt";
    EXPECT_EQ(listedName(longEntries(thirteen, live), live), "exactly13.txt");

    // Deleted: the parts and the short entry carry the deleted mark; the name is still whole.
    const auto gone = deleted(live);
    // The third argument of longEntries marks the parts as deleted too, matching the deleted short
    // entry.
    EXPECT_EQ(listedName(longEntries(longName, live, true), gone), "A very long file name, over three entries.txt");
}

TEST(FatDirEntry, LongNamesKeepEveryCharacter)
{
    const auto e = shortEntry("X~1     TXT", 0x20, 9, 100);
    // The names cover accented Latin, CJK and an emoji, which is a surrogate pair in UTF-16 and
    // four bytes in UTF-8.
    const std::u16string names[] = {u"Übersicht – März.txt", u"日本語のファイル名.txt", u"emoji \U0001F600 here.txt"};
    const char* expected[] = {"Übersicht – März.txt", "日本語のファイル名.txt", "emoji \xF0\x9F\x98\x80 here.txt"};
    for (std::size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(listedName(longEntries(names[i], e), e), expected[i]);

    // A lone surrogate becomes the replacement character, never broken UTF-8.
    std::u16string lone = u"bad_";
    // 0xD800 is a high surrogate with no low surrogate after it.
    lone.push_back(static_cast<char16_t>(0xD800));
    lone += u".txt";
    EXPECT_EQ(listedName(longEntries(lone, e), e), "bad_\uFFFD.txt");
}

TEST(FatDirEntry, LongNamePartsMustBelongToTheirShortEntry)
{
    const auto live = shortEntry("REPORT  DOC", 0x20, 5, 1);
    const auto other = shortEntry("OTHER   DOC", 0x20, 5, 1);

    // Parts written for another short name (a stale long name) are not this entry's name.
    EXPECT_EQ(listedName(longEntries(u"Quarterly report.doc", other), live), "REPORT.DOC");

    // Leftover parts of an older, deleted name in front of a new one are dropped.
    auto parts = longEntries(u"old leftover name.doc", other, true);
    const auto current = longEntries(u"Report.doc", live);
    parts.insert(parts.end(), current.begin(), current.end());
    EXPECT_EQ(listedName(parts, live), "Report.doc");

    // A deleted short entry lost the first byte its checksum covers: the parts' own agreement decides.
    auto mixed = longEntries(u"first name here.doc", other, true);
    const auto second = longEntries(u"Report.doc", live, true);
    mixed.insert(mixed.end(), second.begin(), second.end());
    EXPECT_EQ(listedName(mixed, deleted(live)), "Report.doc");

    // A new live name (sequence byte with 0x40) starts over.
    auto restart = longEntries(u"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz.doc", live);
    restart.resize(1);  // a stray last part of the same checksum
    // The current name's first part carries the 0x40 flag, so the stray part in front of it is
    // thrown away rather than joined on.
    restart.insert(restart.end(), current.begin(), current.end());
    EXPECT_EQ(listedName(restart, live), "Report.doc");
}

TEST(FatDirEntry, PackedDateAndTimeGoThroughTheBitRoutines)
{
    // packDate and packTime build the raw words; the decoders must split them back into the same
    // fields.
    const auto d = decodeFatDate(packDate(2016, 3, 7));
    EXPECT_EQ(d.year, 2016);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 7);
    const auto t = decodeFatTime(packTime(23, 59, 58));
    EXPECT_EQ(t.hours, 23);
    EXPECT_EQ(t.minutes, 59);
    EXPECT_EQ(fatDateText(packDate(2016, 3, 7)), "2016/03/07");
    EXPECT_EQ(fatDateText(packDate(2107, 12, 31)), "2107/12/31");
    // A zero date prints with its year offset from 1980 and zero month and day, so fatDateText
    // formats the fields without checking them.
    EXPECT_EQ(fatDateText(0), "1980/00/00");
}

// FAT's packed stamps as wall-clock ticks of 100 ns since 1601: the restore gives them to the
// files it writes, so a stamp no clock shows gives no time at all.
TEST(FatDirEntry, StampsBecomeTicksOnlyWhenAClockCouldShowThem)
{
    // raw skips packDate so invalid months and days can be stored; years count from 1980, so 30 is
    // 2010 and 43 is the common year 2023.
    const auto raw = [](int years, int month, int day) {
        return static_cast<std::uint16_t>((years << 9) | (month << 5) | day);
    };
    // Ticks of a civil time, counted independently of the code under test: 1980-01-01 is
    // 138,426 days after 1601-01-01, and 1970-01-01 is 134,774.
    constexpr std::int64_t kDay = 86'400LL * 10'000'000;
    // Worked example: the first case is 1980-01-01 00:00:00, which is exactly k1980 ticks.
    constexpr std::int64_t k1980 = 138'426 * kDay;
    constexpr std::int64_t kSecond = 10'000'000;
    struct Case {
        const char* what;
        std::uint16_t date, time;
        std::uint8_t hundredths;
        std::optional<std::int64_t> ticks;
    };
    // The fourth case adds 199 units of 10 ms to a 2-second time: 2 s + 1.99 s = 3 s plus 99 ×
    // 100,000 ticks.
    const Case cases[] = {
        {"the first stamp FAT holds", packDate(1980, 1, 1), packTime(0, 0, 0), 0, k1980},
        {"the last stamp FAT holds", packDate(2107, 12, 31), packTime(23, 59, 58), 0,
         (138'426 + 46'750) * kDay + (23 * 3600 + 59 * 60 + 58) * kSecond},
        {"a leap day", packDate(2024, 2, 29), packTime(12, 34, 56), 0,
         (134'774 + 19'782) * kDay + (12 * 3600 + 34 * 60 + 56) * kSecond},
        {"the creation stamp's 10 ms units", packDate(1980, 1, 1), packTime(0, 0, 2), 199,
         k1980 + 3 * kSecond + 99 * 100'000},
        {"month 0", raw(30, 0, 1), packTime(8, 0), 0, std::nullopt},
        {"month 13", raw(30, 13, 1), packTime(8, 0), 0, std::nullopt},
        {"day 0", raw(30, 6, 0), packTime(8, 0), 0, std::nullopt},
        {"30 February", raw(30, 2, 30), packTime(8, 0), 0, std::nullopt},
        {"29 February of a common year", raw(43, 2, 29), packTime(8, 0), 0, std::nullopt},
        {"an empty entry's zeros", 0, 0, 0, std::nullopt},
        {"hour 24", packDate(2010, 1, 1), packTime(24, 0), 0, std::nullopt},
        {"minute 60", packDate(2010, 1, 1), packTime(10, 60), 0, std::nullopt},
        {"second 60", packDate(2010, 1, 1), static_cast<std::uint16_t>(packTime(10, 0) | 30), 0, std::nullopt},
        {"200 units of 10 ms", packDate(2010, 1, 1), packTime(10, 0), 200, std::nullopt},
    };
    // A nullopt result means the stamp names no real instant; hour 24, minute 60 and the seconds
    // field 30, which holds 2-second units and so means 60, are all rejected here.
    for (const auto& c : cases)
        EXPECT_EQ(fatStampTicks(c.date, c.time, c.hundredths), c.ticks) << c.what;
}

TEST(FatDirEntry, DatePlausibilityFollowsTheClock)
{
    // The limit follows the clock, so the expected verdicts shift with the current year; latest
    // allows one year ahead.
    const int year = currentYear();
    EXPECT_GE(year, 2024);
    const int latest = year + 1;
    const auto raw = [](int years, int month, int day) {
        return static_cast<std::uint16_t>((years << 9) | (month << 5) | day);
    };
    struct Case { const char* what; std::uint16_t date, time; bool plausible; };
    // Plausibility is looser than conversion: hour 24 and minute 60 pass here although
    // fatStampTicks rejects them, and only values past those, like 25 or 61, fail.
    const Case cases[] = {
        {"this year", packDate(year, 6, 15), packTime(10, 30), true},
        {"next year", packDate(year + 1, 1, 1), packTime(0, 0), true},
        {"the year after next", packDate(year + 2, 1, 1), packTime(0, 0), false},
        {"2021, after the old fixed limit", packDate(2021, 5, 1), packTime(8, 0), true},
        {"month 13", raw(30, 13, 1), packTime(8, 0), false},
        {"zero month and day", raw(30, 0, 0), packTime(8, 0), true},
        {"hour 24 passes", packDate(2010, 1, 1), packTime(24, 0), true},
        {"hour 25", packDate(2010, 1, 1), packTime(25, 0), false},
        {"minute 60 passes", packDate(2010, 1, 1), packTime(1, 60), true},
        {"minute 61", packDate(2010, 1, 1), packTime(1, 61), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plausibleFatStamp(c.date, c.time, latest), c.plausible) << c.what;
}

}  // namespace
}  // namespace tallowin
