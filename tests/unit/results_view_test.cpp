// The results list without a widget: the size column's rounding, the two caption forms and
// the rows of one tree item.
#include <gtest/gtest.h>

#include "results/results_view.h"
#include "scan/results_store.h"

namespace tallowin {
namespace {

TEST(ResultsView, KilobytesRoundHalfToEven)
{
    struct Case {
        std::uint64_t bytes;
        std::uint64_t kilobytes;
    };
    const Case cases[] = {
        {0, 0}, {511, 0}, {512, 0}, {513, 1}, {1023, 1}, {1024, 1}, {1535, 1}, {1536, 2}, {2560, 2},
        {3584, 4}, {3000000000ULL, 2929688}, {(1ULL << 62) + 512, (1ULL << 52)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kilobytesHalfEven(c.bytes), c.kilobytes) << c.bytes;
    EXPECT_EQ(sizeColumnText(3000000000ULL), "2929688 kb");
}

TEST(ResultsView, CaptionsInTheirTwoForms)
{
    EXPECT_EQ(namedCaption("Word documents", 12, "files"), "Word documents (12 files)");
    EXPECT_EQ(codeCaption("JPG ", 12, "files"), "JPG files (12)");
    EXPECT_EQ(codeCaption("JPG ", 0, "Dateien"), "JPG Dateien (0)");
}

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
    EXPECT_EQ(items, 37u);
    for (int i = 0; i < kCategoryIconCount; ++i)
        EXPECT_TRUE(iconUsed[static_cast<std::size_t>(i)]) << i;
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
    EXPECT_EQ(groupCount(store, images), 3u);
    EXPECT_EQ(itemCount(store, CategoryGroups()[5].items.front()), 2u);

    const auto jpg = findsOfSection(store, "JPG");
    ASSERT_EQ(jpg.size(), 2u);
    EXPECT_EQ(jpg[0].name, "a.jpg");
    const auto first = makeListRow(jpg[0]);
    EXPECT_EQ(first.path, "E:\\p\\");
    EXPECT_EQ(first.date, "01.02.2020");
    EXPECT_EQ(first.size, "2 kb");
    EXPECT_EQ(makeListRow(jpg[1]).size, "0 kb");

    const auto other = findsOfSection(store, kOtherListSection);
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(other[0].name, "data.xyz");
    EXPECT_EQ(other[0].find.locator, 400u);
    EXPECT_EQ(makeListRow(other[0]).size, "2 kb");
    EXPECT_EQ(other[1].name, "odd");
    EXPECT_TRUE(findsOfSection(store, "GIF").empty());
}

}  // namespace
}  // namespace tallowin
