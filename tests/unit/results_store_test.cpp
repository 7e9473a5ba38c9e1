#include <gtest/gtest.h>

#include "results/result_rows.h"
#include "scan/name_mask.h"
#include "scan/results_store.h"
#include "scan/scan_control.h"

namespace tallowin {
namespace {

TEST(ClassifyFile, ExtensionsGoToTheirSections)
{
    struct Case { const char* name; const char* section; int category; };
    const Case cases[] = {
        {"README", "OTHER", 6}, {"a.c", "OTHER", 6}, {"ends.", "OTHER", 6}, {"archive.tar.gz", "OTHER", 6},
        {"letter.docx", "DOC", 1}, {"sheet.xlsx", "XLS", 1}, {"slides.pptx", "PPT", 1}, {"notes.odt", "DOC_OTHER", 1},
        {"A.PDF", "PDF", 1}, {"a.pdf", "PDF", 1}, {"x.log", "DOC_OTHER", 1}, {"x.oc", "OC", 1},
        {"photo.jpeg", "JPG", 2}, {"scan.tiff", "JPG_OTHER", 2}, {"x.mp", "MP", 2}, {"icon.ICO", "ICO", 2},
        {"clip.mpeg", "MPG", 3}, {"song.wma", "WMV", 3}, {"movie.mov", "AVI_OTHER", 3}, {"video.flv", "FLV", 3},
        {"film.mp4", "MPG", 3}, {"x.mkv", "MKV", 3},
        {"driver.sys", "EXE_OTHER", 4}, {"setup.exe", "EXE", 4}, {"lib.dll", "DLL", 4},
        {"page.html", "HTM", 5}, {"script.js", "JS", 5}, {"code.cs", "CS", 5}, {"style.css", "CSS", 5},
        {"Résumé.doc", "DOC", 1}, {"data.zip", "OTHER", 6},
    };
    for (const auto& c : cases) {
        const auto got = ClassifyFile(c.name);
        EXPECT_EQ(got.section, c.section) << c.name;
        EXPECT_EQ(got.category, c.category) << c.name;
    }
}

TEST(NameMask, MatchesWholeNamesWithoutRegardToCase)
{
    struct Case { const char* name; const char* mask; bool match; };
    const Case cases[] = {
        {"a.DOC", "*.doc", true}, {"a.docx", "*.doc", false}, {"report.txt", "REPORT.TXT", true},
        {"report.txt.bak", "report.txt", false}, {"a.b,c.d", "*.b,c.d", true}, {"a.doc", "*.doc,*.txt", false},
        {"x.jpg", "?.jpg", true}, {"xy.jpg", "?.jpg", false}, {"b.txt", "[abc].txt", true},
        {"d.txt", "[a-c].txt", false}, {"C.txt", "[a-c].txt", true}, {"x.txt", "[!a].txt", true},
        {"a.txt", "[!a].txt", false}, {"", "*", true}, {"anything", "*", true}, {"abc", "a*b*c", true},
        {"acb", "a*b*c*", false}, {"Фото.JPG", "фото.jpg", true}, {"日本.txt", "??.txt", true},
        {"a[1].txt", "a[1].txt", false}, {"[x", "[x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(ResultsStore, WritersMakeKeysUniqueTheirOwnWay)
{
    ResultsStore store;
    NullPump pump;
    const auto doc = ClassifyFile("a.doc");
    EXPECT_EQ(AddFind(store, Writer::NtfsRecordScan, doc, "a.doc", "1#C:\\#d#1", pump), "a.doc");
    EXPECT_EQ(AddFind(store, Writer::NtfsRecordScan, doc, "A.DOC", "2#C:\\#d#2", pump), "A(1).DOC");
    EXPECT_EQ(AddFind(store, Writer::FatDirScan, doc, "a.doc", "3#C:\\#d#3", pump), "a.doc(1)");
    EXPECT_EQ(AddFind(store, Writer::FatDirScan, doc, "a.doc", "4#C:\\#d#4", pump), "a.doc(2)");
    EXPECT_EQ(store.ScanResults.keyCount("doc"), 4u);

    // The deep NTFS scan has no bound: twelve x.txt give twelve keys.
    const auto txt = ClassifyFile("x.txt");
    for (int i = 0; i < 12; ++i)
        (void)AddFind(store, Writer::NtfsDeepScan, txt, "x.txt", std::to_string(i) + "#C:\\#d#0", pump);
    EXPECT_EQ(store.ScanResults.keyCount("TXT"), 12u);
    EXPECT_TRUE(store.ScanResults.hasKey("TXT", "x(11).txt"));

    // The recycle bin replaces an equal key and keeps category 6 in the store.
    (void)AddFind(store, Writer::RecycleBin, doc, "a.doc", "R#C:\\$RECYCLE.BIN\\a.doc#d#9", pump);
    EXPECT_EQ(store.ScanResults.read("DOC", "A.doc"), "R#C:\\$RECYCLE.BIN\\a.doc#d#9");
    const auto other = ClassifyFile("README");
    (void)AddFind(store, Writer::RecycleBin, other, "README", "R#C:\\$RECYCLE.BIN\\README#d#1", pump);
    EXPECT_EQ(store.ScanResults.keyCount("OTHER"), 1u);

    // Engines' category 6 goes to OtherList unchanged, duplicates included.
    (void)AddFind(store, Writer::NtfsRecordScan, other, "data.zip", "5#C:\\#d#5", pump);
    (void)AddFind(store, Writer::FatDirScan, other, "data.zip", "6#C:\\#d#6", pump);
    EXPECT_EQ(store.OtherList, (std::vector<std::string> {"data.zip=5#C:\\#d#5", "data.zip=6#C:\\#d#6"}));

    // Sections keep their order of creation.
    std::vector<std::string> order;
    for (const auto& s : store.ScanResults.sections())
        order.push_back(s.name);
    EXPECT_EQ(order, (std::vector<std::string> {"DOC", "TXT", "OTHER"}));

    store.ClearResults();
    EXPECT_EQ(store.ScanResults.keyCount("DOC"), 0u);
    EXPECT_TRUE(store.OtherList.empty());
    EXPECT_TRUE(store.ScanResults.sections().empty());
}

TEST(ResultsStore, FindValuesSplitAtTheFirstThreeHashes)
{
    struct Case { const char* value; const char* locator; const char* path; const char* date; std::uint64_t size; };
    const Case cases[] = {
        {"4096#C:\\docs\\#12/13/26#52736", "4096", "C:\\docs\\", "12/13/26", 52736},
        {"R#C:\\$RECYCLE.BIN\\S-1\\$RA.docx#07.03.2016#10", "R", "C:\\$RECYCLE.BIN\\S-1\\$RA.docx", "07.03.2016", 10},
        {"1#C:\\#d#not-a-number", "1", "C:\\", "d", 0},
        {"1#C:\\", "1", "C:\\", "", 0},
        {"18446744073709551615#p#d#18446744073709551615", "18446744073709551615", "p", "d", UINT64_MAX},
        // A folder may hold "#"; the date and size still come out right.
        {"77#C:\\C# Projects\\#2016/03/07#512", "77", "C:\\C# Projects\\", "2016/03/07", 512},
    };
    for (const auto& c : cases) {
        const auto v = splitFindValue(c.value);
        EXPECT_EQ(v.locator, c.locator) << c.value;
        EXPECT_EQ(v.path, c.path) << c.value;
        EXPECT_EQ(v.date, c.date) << c.value;
        EXPECT_EQ(v.size(), c.size) << c.value;
    }
    EXPECT_TRUE(splitFindValue("R#x#y#1").recycled());
    EXPECT_FALSE(splitFindValue("12#x#y#1").recycled());
}

TEST(ResultsSearch, SubstringMaskAndOtherList)
{
    ResultsStore store;
    NullPump pump;
    for (const char* name : {"report.doc", "Old_Report.txt", "photo.jpg", "x.doc"})
        (void)AddFind(store, Writer::FatDirScan, ClassifyFile(name), name, std::string("2#C:\\docs\\#d#1"), pump);
    (void)AddFind(store, Writer::FatDirScan, ClassifyFile("myreport"), "myreport", "3#C:\\docs\\#d#1", pump);
    (void)AddFind(store, Writer::FatDirScan, ClassifyFile("data.zip"), "data.zip", "4#C:\\DOC\\#d#1", pump);

    auto names = [&](std::string_view pattern) {
        std::vector<std::string> out;
        for (const auto& f : searchFinds(store, pattern))
            out.push_back(f.row.name);
        return out;
    };
    EXPECT_EQ(names("report"), (std::vector<std::string> {"report.doc", "Old_Report.txt", "myreport"}));
    // Other-list lines match on "DOC" anywhere, the folder path included.
    EXPECT_EQ(names("*.doc"), (std::vector<std::string> {"report.doc", "x.doc", "myreport", "data.zip"}));
    EXPECT_EQ(names("*"), (std::vector<std::string> {"report.doc", "x.doc", "Old_Report.txt", "photo.jpg"}));
    EXPECT_TRUE(names("").empty());
    EXPECT_TRUE(names("nothing").empty());
}

TEST(ResultRows, SlashPaths)
{
    EXPECT_EQ(slashPath("X:\\docs\\2016\\"), "/docs/2016/");
    EXPECT_EQ(slashPath("E:\\"), "/");
    EXPECT_EQ(slashPath("E:\\$RECYCLE.BIN\\S-1\\$RA.doc"), "/$RECYCLE.BIN/S-1/$RA.doc");
}

}  // namespace
}  // namespace tallowin
