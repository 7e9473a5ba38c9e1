#include <gtest/gtest.h>

#include "results/result_rows.h"
#include "scan/name_mask.h"
#include "scan/results_store.h"

#include <algorithm>
#include <map>
#include <random>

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
        {"report.txt.bak", "report.txt", false},
        {"x.jpg", "?.jpg", true}, {"xy.jpg", "?.jpg", false}, {"b.txt", "[abc].txt", true},
        {"d.txt", "[a-c].txt", false}, {"C.txt", "[a-c].txt", true}, {"x.txt", "[!a].txt", true},
        {"a.txt", "[!a].txt", false}, {"", "*", true}, {"anything", "*", true}, {"abc", "a*b*c", true},
        {"acb", "a*b*c*", false}, {"Фото.JPG", "фото.jpg", true}, {"日本.txt", "??.txt", true},
        {"a[1].txt", "a[1].txt", false}, {"[x", "[x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

// The advanced scan's own hint, "*.doc,*.txt, *.jpg, *.mp3", is a list: a name matches when it
// matches any item; blanks around items do not count, empty items match nothing.
TEST(NameMask, ListsSeparatedByCommasOrSemicolons)
{
    struct Case { const char* name; const char* mask; bool match; };
    const Case cases[] = {
        {"a.doc", "*.doc,*.txt, *.jpg, *.mp3", true}, {"B.TXT", "*.doc,*.txt, *.jpg, *.mp3", true},
        {"c.mp3", "*.doc,*.txt, *.jpg, *.mp3", true}, {"d.gif", "*.doc,*.txt, *.jpg, *.mp3", false},
        {"a.doc", "*.txt;*.doc", true}, {"a.doc", " *.txt ; *.doc ", true}, {"a.doc", "*.txt,;,*.doc", true},
        {"report.txt", "notes.txt, REPORT.TXT", true}, {"a.doc", ",", false}, {"a.doc", " ; ", false},
        {"a.docx", "*.doc,*.txt", false},
        // A set keeps its comma or semicolon: names holding one can still be named.
        {"a,b.txt", "a[,]b.txt", true}, {"a;b.txt", "a[;,]b.txt", true}, {"a,b.txt", "x.txt,a[,]b.txt", true},
        {"a.txt", "a[,]b.txt", false},
        // An unclosed "[" is an ordinary character, and the separator after it still separates.
        {"[a", "[a,x.txt", true}, {"x.txt", "[a,x.txt", true},
        {"Фото.JPG", "*.png; фото.*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
    EXPECT_EQ(maskItems(" *.doc ,*.txt;; [,;].x ;"), (std::vector<std::string_view> {"*.doc", "*.txt", "[,;].x"}));
}

Find finding(std::string_view name, FindOrigin origin, std::uint64_t locator = 1, std::string folder = "C:\\")
{
    Find f;
    f.name = std::string(name);
    f.folder = std::move(folder);
    f.date = "d";
    f.size = locator;
    f.origin = origin;
    f.locator = origin == FindOrigin::RecycleBin ? 0 : locator;
    return f;
}

std::string add(ResultsStore& store, std::string_view name, FindOrigin origin, std::uint64_t locator = 1)
{
    return store.AddFind(ClassifyFile(name), finding(name, origin, locator));
}

TEST(ResultsStore, WritersMakeKeysUniqueTheirOwnWay)
{
    ResultsStore store;
    EXPECT_EQ(add(store, "a.doc", FindOrigin::MftRecord), "a.doc");
    EXPECT_EQ(add(store, "A.DOC", FindOrigin::MftRecord), "A(1).DOC");
    EXPECT_EQ(add(store, "a.doc", FindOrigin::FatEntry), "a.doc(1)");
    EXPECT_EQ(add(store, "a.doc", FindOrigin::FatEntry), "a.doc(2)");
    EXPECT_EQ(store.keyCount("doc"), 4u);

    // The deep NTFS scan has no bound: twelve x.txt give twelve keys.
    for (int i = 0; i < 12; ++i)
        (void)add(store, "x.txt", FindOrigin::DeepMftRecord, 100 + static_cast<std::uint64_t>(i));
    EXPECT_EQ(store.keyCount("TXT"), 12u);
    ASSERT_TRUE(store.lookup("TXT", "x(11).txt"));
    EXPECT_EQ(store.find(*store.lookup("TXT", "x(11).txt")).locator, 111u);

    // The recycle bin replaces an equal key (keeping its first spelling) and keeps category 6
    // in the store.
    EXPECT_EQ(add(store, "A.doc", FindOrigin::RecycleBin, 9), "a.doc");
    EXPECT_EQ(store.keyCount("DOC"), 4u);
    EXPECT_TRUE(store.find(*store.lookup("DOC", "a.doc")).recycled());
    (void)add(store, "README", FindOrigin::RecycleBin);
    EXPECT_EQ(store.keyCount("OTHER"), 1u);

    // Engines' category 6 goes to OtherList unchanged, duplicates included.
    (void)add(store, "data.zip", FindOrigin::MftRecord, 5);
    (void)add(store, "data.zip", FindOrigin::FatEntry, 6);
    ASSERT_EQ(store.otherList().size(), 2u);
    EXPECT_EQ(store.keyOf(store.otherList()[0]), "data.zip");
    EXPECT_EQ(store.find(store.otherList()[1]).locator, 6u);

    // Sections keep their order of creation.
    std::vector<std::string> order;
    for (const auto& s : store.sections())
        order.push_back(s.name);
    EXPECT_EQ(order, (std::vector<std::string> {"DOC", "TXT", "OTHER"}));

    store.ClearResults();
    EXPECT_EQ(store.keyCount("DOC"), 0u);
    EXPECT_TRUE(store.otherList().empty());
    EXPECT_TRUE(store.sections().empty());
    EXPECT_EQ(store.findCount(), 0u);
}

// The keys one would get by trying (1), (2), ... from 1 every time, the rule as it is meant.
std::string naiveKey(std::vector<std::string>& taken, std::string_view name, bool stem)
{
    auto has = [&](const std::string& key) {
        return std::any_of(taken.begin(), taken.end(), [&](const std::string& k) { return foldKey(k) == foldKey(key); });
    };
    std::string key(name);
    const auto dot = name.rfind('.');
    const auto base = stem && dot != std::string_view::npos ? name.substr(0, dot) : name;
    const auto ext = stem && dot != std::string_view::npos ? name.substr(dot) : std::string_view {};
    for (std::uint64_t n = 1; has(key); ++n)
        key = std::string(base) + "(" + std::to_string(n) + ")" + std::string(ext);
    taken.push_back(key);
    return key;
}

TEST(ResultsStore, RememberedSuffixesGiveTheKeysOfTheFullSearch)
{
    // Names that collide with each other's made-up keys, in every case and order: the store,
    // which starts each search where the last one for that name ended, must give exactly the
    // keys of a search from (1) every time.
    const std::vector<std::string> pool {"r.doc", "R.DOC", "r(1).doc", "r(2).DOC", "r.doc(1)", "r(1)(1).doc",
                                         "Ä.doc", "ä.DOC", "ä(1).doc"};
    std::mt19937 random(7);
    for (const auto origin : {FindOrigin::MftRecord, FindOrigin::FatEntry}) {
        ResultsStore store;
        std::vector<std::string> taken;
        for (int i = 0; i < 400; ++i) {
            const auto& name = pool[random() % pool.size()];
            ASSERT_EQ(add(store, name, origin), naiveKey(taken, name, origin == FindOrigin::MftRecord)) << i;
        }
    }
}

TEST(ResultsStore, ManyFindsOfOneNameEachGetTheirOwnKey)
{
    ResultsStore store;
    std::map<std::string, std::uint64_t> keys;
    for (std::uint64_t i = 0; i < 40000; ++i)
        keys.emplace(add(store, "REPORT.DOC", FindOrigin::FatEntry, i + 2), i + 2);
    EXPECT_EQ(keys.size(), 40000u);
    EXPECT_EQ(keys.at("REPORT.DOC"), 2u);
    EXPECT_EQ(keys.at("REPORT.DOC(39999)"), 40001u);
    EXPECT_EQ(store.find(*store.lookup("DOC", "report.doc(123)")).locator, 125u);
}

TEST(ResultsStore, NamesKeepEveryCharacter)
{
    // Characters that a key-and-value text would cut at: each name survives as it is, and so
    // does the folder, from the store through the listing and the search.
    const std::vector<std::string> names {"a=b.zip", "key=value", "C# notes.txt", "x#1#2.doc", "=.txt", "a=b=c.qqq",
                                          "colon: here.txt", "R#report.doc"};
    ResultsStore store;
    for (std::size_t i = 0; i < names.size(); ++i)
        (void)store.AddFind(ClassifyFile(names[i]), finding(names[i], FindOrigin::FatEntry, i + 2, "C:\\C# Projects=Old\\"));
    std::vector<std::string> listed;
    for (const auto& f : allFinds(store)) {
        listed.push_back(f.row.name);
        EXPECT_EQ(f.row.find.name, f.row.name);
        EXPECT_EQ(f.row.find.folder, "C:\\C# Projects=Old\\");
        EXPECT_FALSE(f.row.find.recycled()) << f.row.name;
    }
    std::sort(listed.begin(), listed.end());
    auto expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    for (const auto& name : names) {
        const auto found = searchFinds(store, name);
        ASSERT_FALSE(found.empty()) << name;
        EXPECT_EQ(found.front().row.name, name);
    }
}

TEST(ResultsStore, OverwrittenFindsCanBeLeftOut)
{
    for (const bool hide : {false, true}) {
        ResultsStore store;
        store.HideOverwritten = hide;
        auto f = finding("gone.doc", FindOrigin::MftRecord);
        f.state = Recoverability::Overwritten;
        auto g = finding("part.doc", FindOrigin::MftRecord);
        g.state = Recoverability::PartlyOverwritten;
        g.clustersInUse = 3;
        (void)store.add(f);
        const auto counts = store.add(g);
        EXPECT_EQ(store.FilesFound, hide ? 1u : 2u);
        EXPECT_EQ(counts.found, store.FilesFound);
        EXPECT_EQ(store.keyCount("DOC"), hide ? 1u : 2u);
        const auto kept = store.find(*store.lookup("DOC", "part.doc"));
        EXPECT_EQ(kept.state, Recoverability::PartlyOverwritten);
        EXPECT_EQ(kept.clustersInUse, 3u);
    }
}

TEST(ResultsSearch, SubstringMaskAndOtherList)
{
    ResultsStore store;
    auto put = [&](std::string_view name, std::string folder) {
        (void)store.AddFind(ClassifyFile(name), finding(name, FindOrigin::FatEntry, 2, std::move(folder)));
    };
    for (const char* name : {"report.doc", "Old_Report.txt", "photo.jpg", "x.doc"})
        put(name, "C:\\docs\\");
    put("myreport", "C:\\docs\\");
    put("data.zip", "C:\\DOC\\");

    auto names = [&](std::string_view pattern) {
        std::vector<std::string> out;
        for (const auto& f : searchFinds(store, pattern))
            out.push_back(f.row.name);
        return out;
    };
    EXPECT_EQ(names("report"), (std::vector<std::string> {"report.doc", "Old_Report.txt", "myreport"}));
    // Other-list finds match on "DOC" anywhere, the folder path included.
    EXPECT_EQ(names("*.doc"), (std::vector<std::string> {"report.doc", "x.doc", "myreport", "data.zip"}));
    EXPECT_EQ(names("*"), (std::vector<std::string> {"report.doc", "x.doc", "Old_Report.txt", "photo.jpg"}));
    // Patterns that leave nothing to look for in the other list list none of it.
    EXPECT_EQ(names("*."), (std::vector<std::string> {}));
    EXPECT_EQ(names(".*"), (std::vector<std::string> {}));
    EXPECT_TRUE(names("").empty());
    EXPECT_TRUE(names("nothing").empty());
}

// The substring search ignores case for the letters beyond ASCII as the mask does: "фото"
// finds what "*фото*" finds.
TEST(ResultsSearch, SubstringIgnoresCaseOfEveryLetter)
{
    ResultsStore store;
    for (const char* name : {"Фото отпуска.jpg", "ÉTÉ À PARIS.doc", "Ελλάδα.txt", "Straße.txt", "other.jpg"})
        (void)store.AddFind(ClassifyFile(name), finding(name, FindOrigin::MftRecord, 2, "C:\\"));
    (void)store.AddFind(ClassifyFile("архив.zip"), finding("архив.zip", FindOrigin::MftRecord, 3, "C:\\ФОТО\\"));
    auto names = [&](std::string_view pattern) {
        std::vector<std::string> out;
        for (const auto& f : searchFinds(store, pattern))
            out.push_back(f.row.name);
        return out;
    };
    struct Case { const char* pattern; std::vector<std::string> expected; };
    const Case cases[] = {
        // The other list matches in the folder as well, in any case.
        {"фото", {"Фото отпуска.jpg", "архив.zip"}},
        {"ФОТО", {"Фото отпуска.jpg", "архив.zip"}},
        {"été à", {"ÉTÉ À PARIS.doc"}},
        {"ΕΛΛ", {"Ελλάδα.txt"}},
        {"STRASSE", {}},  // folding is letter by letter: ß is not "ss"
        {"straße", {"Straße.txt"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(c.pattern), c.expected) << c.pattern;
        const auto mask = "*" + std::string(c.pattern) + "*";
        std::vector<std::string> byMask;
        for (const auto& name : names(mask))
            if (ClassifyFile(name).category != 6)
                byMask.push_back(name);
        std::vector<std::string> bySubstring;
        for (const auto& name : c.expected)
            if (ClassifyFile(name).category != 6)
                bySubstring.push_back(name);
        EXPECT_EQ(byMask, bySubstring) << mask;
    }
}

TEST(ResultRows, SlashPaths)
{
    EXPECT_EQ(slashPath("X:\\docs\\2016\\"), "/docs/2016/");
    EXPECT_EQ(slashPath("E:\\"), "/");
    EXPECT_EQ(slashPath("E:\\$RECYCLE.BIN\\S-1\\$RA.doc"), "/$RECYCLE.BIN/S-1/$RA.doc");
}

}  // namespace
}  // namespace tallowin
