// The results list without a widget: the size column's rounding, the two caption forms and
// the rows of one tree item.
#include <gtest/gtest.h>

#include "platform/ole_date.h"
#include "platform/system.h"
#include "results/results_view.h"
#include "scan/results_store.h"

namespace tallowin {
namespace {

// Half a kilobyte rounds to the even neighbour: 512 bytes is 0.5 and gives 0, 1536 is 1.5 and
// gives 2, 2560 is 2.5 and gives 2, 3584 is 3.5 and gives 4. For 3000000000 bytes, 2929687 × 1024
// = 2999999488 leaves exactly 512, so it rounds up to the even 2929688.
TEST(ResultsView, KilobytesRoundHalfToEven)
{
    struct Case {
        std::uint64_t bytes;
        std::uint64_t kilobytes;
    };
    // The last case adds half a kilobyte to 2^62 bytes, so the even 2^52 kilobytes is kept.
    const Case cases[] = {
        {0, 0}, {511, 0}, {512, 0}, {513, 1}, {1023, 1}, {1024, 1}, {1535, 1}, {1536, 2}, {2560, 2},
        {3584, 4}, {3000000000ULL, 2929688}, {(1ULL << 62) + 512, (1ULL << 52)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kilobytesHalfEven(c.bytes), c.kilobytes) << c.bytes;
    // The size column is the half-to-even count followed by " kb".
    EXPECT_EQ(sizeColumnText(3000000000ULL), "2929688 kb");
}

TEST(ResultsView, CaptionsInTheirTwoForms)
{
    // A named caption puts the count and the word in parentheses, while a code caption puts the
    // word after the code and only the count in parentheses; the code's trailing blank gives no
    // double space.
    EXPECT_EQ(namedCaption("Word documents", 12, "files"), "Word documents (12 files)");
    EXPECT_EQ(codeCaption("JPG ", 12, "files"), "JPG files (12)");
    // A count of zero is still shown, and the word comes from the caller unchanged.
    EXPECT_EQ(codeCaption("JPG ", 0, "Dateien"), "JPG Dateien (0)");
}

// Every icon index must lie in [0, kCategoryIconCount) and must be used by at least one item.
TEST(ResultsView, TreeHasSixGroupsAndSeventeenIcons)
{
    const auto& groups = CategoryGroups();
    std::vector<bool> iconUsed(kCategoryIconCount, false);
    std::size_t items = 0;
    for (const auto& g : groups)
        for (const auto& item : g.items) {
            ++items;
            ASSERT_GE(item.icon, 0);
            ASSERT_LT(item.icon, kCategoryIconCount);
            iconUsed[static_cast<std::size_t>(item.icon)] = true;
        }
    // There are 37 items across all groups.
    EXPECT_EQ(items, 37u);
    for (int i = 0; i < kCategoryIconCount; ++i)
        EXPECT_TRUE(iconUsed[static_cast<std::size_t>(i)]) << i;
    // The first item of the sixth group stands for the other list, not for a named section.
    EXPECT_EQ(groups[5].items.front().section, kOtherListSection);
}

TEST(ResultsView, ItemCountsAndRowsComeFromTheirSection)
{
    ResultsStore store;
    auto put = [&](std::string_view name, std::uint64_t locator, std::string folder, std::string date, std::uint64_t size) {
        Find f;
        f.name = std::string(name);
        f.folder = std::move(folder);
        f.date = std::move(date);
        f.size = size;
        f.locator = locator;
        (void)store.AddFind(ClassifyFile(name), std::move(f));
    };
    put("a.jpg", 100, "E:\\p\\", "01.02.2020", 1536);
    put("b.jpg", 200, "E:\\p\\", "01.02.2020", 0);
    put("c.png", 300, "E:\\", "01.02.2020", 10);
    put("data.xyz", 400, "E:\\q\\", "03.04.2021", 2560);
    put("odd", 500, "", "", 0);

    const auto& images = CategoryGroups()[1];
    // The image group sums its sections: two JPG finds and one PNG find give 3.
    EXPECT_EQ(groupCount(store, images), 3u);
    // The other-list item counts the category 6 names "data.xyz" and "odd".
    EXPECT_EQ(itemCount(store, CategoryGroups()[5].items.front()), 2u);

    const auto jpg = findsOfSection(store, "JPG");
    ASSERT_EQ(jpg.size(), 2u);
    EXPECT_EQ(jpg[0].name, "a.jpg");
    const auto first = makeListRow(jpg[0]);
    EXPECT_EQ(first.path, "E:\\p\\");
    EXPECT_EQ(first.date, "01.02.2020");
    // 1536 bytes is 1.5 kb, which rounds half to even to 2.
    EXPECT_EQ(first.size, "2 kb");
    EXPECT_EQ(makeListRow(jpg[1]).size, "0 kb");

    // Other-list finds come back in the order they were added.
    const auto other = findsOfSection(store, kOtherListSection);
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(other[0].name, "data.xyz");
    EXPECT_EQ(other[0].find.locator, 400u);
    EXPECT_EQ(makeListRow(other[0]).size, "2 kb");
    EXPECT_EQ(other[1].name, "odd");
    // A section that never got a find gives an empty list.
    EXPECT_TRUE(findsOfSection(store, "GIF").empty());
}

// Dates sort as dates whatever form they come in: the FAT engines' year first, or the system's
// short date in its own order, two-digit years included.
TEST(ResultsSort, DateTextsAsDays)
{
    // A day is year × 10000 + month × 100 + day, and -1 means the text could not be read. The
    // order only matters when the year is not first; two-digit "16" reads as 2016 and "99" as
    // 1999.
    struct Case { const char* text; const char* order; std::int64_t day; };
    const Case cases[] = {
        {"2016/05/31", "DMY", 20160531},  // four digits first: year first, whatever the system says
        {"31.05.2016", "DMY", 20160531},
        {"05/31/2016", "MDY", 20160531},
        {"5/31/16", "MDY", 20160531},
        {"31/05/99", "DMY", 19990531},
        {"2016-05-31", "", 20160531},
        {"31.05.2016", "", -1},   // no order known and not year first
        {"13/31/2016", "MDY", -1},  // no thirteenth month
        {"", "DMY", -1},
        {"31.05", "DMY", -1},
        {"d", "DMY", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateSortKey(c.text, c.order), c.day) << c.text << " as " << c.order;
    // The system's own short dates read back as the days they were made from.
    for (const platform::CivilTime t : {platform::CivilTime {1999, 12, 31}, platform::CivilTime {2004, 2, 29},
                                        platform::CivilTime {2024, 1, 9}}) {
        // The text goes through the system's short date and back, using the default order
        // argument.
        const auto text = platform::shortDateText(platform::civilToOleDate(t));
        EXPECT_EQ(dateSortKey(text), t.year * 10000 + t.month * 100 + t.day) << text;
    }
}

TEST(ResultsSort, NamesNaturallyWithoutCase)
{
    // Digit runs compare as numbers, so 2 < 10, and case is ignored.
    EXPECT_LT(compareNatural("IMG_2.jpg", "img_10.jpg"), 0);
    EXPECT_LT(compareNatural("a.doc", "B.doc"), 0);
    EXPECT_EQ(compareNatural("Фото.JPG", "фото.jpg"), 0);
    // Leading zeros do not count, so "x007" equals "x7" and 7 < 8 puts "x7" before "x08".
    EXPECT_EQ(compareNatural("x007", "x7"), 0);
    EXPECT_LT(compareNatural("x7", "x08"), 0);
    EXPECT_LT(compareNatural("abc", "abcd"), 0);
    // The first letter decides before any number is reached.
    EXPECT_GT(compareNatural("b", "a9999"), 0);
}

TEST(ResultsSort, EachColumnByItsOwnKind)
{
    auto row = [](const char* name, const char* folder, const char* date, std::uint64_t size) {
        Find f;
        f.name = name;
        f.folder = folder;
        f.date = date;
        f.size = size;
        // makeListRow takes the key name together with its find.
        return makeListRow({name, f});
    };
    // Listed in store order; the size column's text would sort "10 kb" before "9 kb".
    const std::vector<ListRow> rows {
        row("file10.txt", "E:\\b\\", "2016/05/31", 10 * 1024),
        row("File9.txt", "E:\\a\\", "2015/12/01", 9 * 1024),
        row("file10.txt", "E:\\A\\", "no date", 200 * 1024),
        row("alpha.txt", "E:\\c\\", "2016/01/02", 9 * 1024),
    };
    // order gives the row indices in the order the sort puts them.
    struct Case { ListColumn column; bool descending; std::vector<std::size_t> order; };
    const Case cases[] = {
        {ListColumn::Name, false, {3, 1, 0, 2}},   // equal names keep their order
        {ListColumn::Name, true, {0, 2, 1, 3}},
        {ListColumn::Path, false, {1, 2, 0, 3}},
        {ListColumn::Date, false, {1, 3, 0, 2}},   // a row without a date stays last
        {ListColumn::Date, true, {0, 3, 1, 2}},
        {ListColumn::Size, false, {1, 3, 0, 2}},
        {ListColumn::Size, true, {2, 0, 1, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sortedOrder(rows, c.column, c.descending), c.order)
            << static_cast<int>(c.column) << (c.descending ? " descending" : " ascending");
    // An empty row list gives an empty order.
    EXPECT_TRUE(sortedOrder({}, ListColumn::Size, false).empty());
}

}  // namespace
}  // namespace tallowin
