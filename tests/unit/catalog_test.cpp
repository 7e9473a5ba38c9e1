#include <gtest/gtest.h>

#include <fstream>

#include "settings/catalog.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

const std::filesystem::path kLangDir = test::sourceDir() / "resources" / "lang";

void writeText(const std::filesystem::path& file, std::string_view text)
{
    std::ofstream(file, std::ios::binary) << text;
}

TEST(Catalog, LookupFollowsTheFileRules)
{
    // A byte-order mark before the first head, blanks around heads and names, other letter
    // case, an empty value, comments and an entry before any section.
    const auto catalog = Catalog::parse(
        "\xEF\xBB\xBF[Buttons]\r\n"
        "OK = Fine \r\n"
        "Orphan line without equals\r\n"
        "Cancel=\r"
        "  [  Drive  ]  \n"
        "quickscan  =  Schnell  \n"
        "; Deep=commented out\n"
        ";Stop=also a comment\n"
        "Hint1a=a=b\n"
        "\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Buttons", "OK", "Fine"},
        {"BUTTONS", "ok", "Fine"},
        {"Buttons", "Cancel", ""},           // present but empty: not the default
        {"Drive", "QuickScan", "Schnell"},
        {"Drive", "Deep", "default"},        // commented out
        {"Drive", ";Deep", "default"},
        {"Drive", "Stop", "default"},
        {"Drive", "Hint1a", "a=b"},          // only the first "=" splits
        {"Buttons", "Orphan line without equals", "default"},
        {"Buttons", "", "default"},
        {"Missing", "OK", "default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalog.ReadString(c.section, c.key, "default"), c.expected) << c.section << '/' << c.key;
}

TEST(Catalog, EntriesBeforeTheFirstSectionAreNeverFound)
{
    const auto catalog = Catalog::parse("OK=Early\n[Buttons]\nYes=Ja\n");
    EXPECT_EQ(catalog.ReadString("Buttons", "OK", "OK"), "OK");
    EXPECT_EQ(catalog.ReadString("", "OK", "OK"), "OK");
    EXPECT_EQ(catalog.ReadString("Buttons", "Yes", "Yes"), "Ja");
}

TEST(Catalog, LanguageNumbersChooseTheFile)
{
    const std::pair<int, std::string_view> cases[] = {
        {1, "English.ini"}, {2, "German.ini"}, {3, "French.ini"},     {4, "Spanish.ini"}, {5, "Italian.ini"},
        {6, "Portuguese.ini"}, {0, "English.ini"}, {7, "English.ini"}, {-1, "English.ini"},
    };
    for (const auto& [index, file] : cases)
        EXPECT_EQ(LangFileName(index), file) << index;
}

TEST(Catalog, MissingFileGivesTheDefaultsAndSearchStopsAtTheFirstFolder)
{
    test::TempDir first;
    test::TempDir second;
    EXPECT_TRUE(loadCatalog(4, {first.path(), second.path()}).empty());
    EXPECT_EQ(loadCatalog(4, {first.path()}).ReadString("Buttons", "OK", "OK"), "OK");

    writeText(second / "Spanish.ini", "[Buttons]\nOK=Aceptar\n");
    writeText(second / "English.ini", "[Buttons]\nOK=Okay\n");
    EXPECT_EQ(loadCatalog(4, {first.path(), second.path()}).ReadString("Buttons", "OK", "OK"), "Aceptar");
    EXPECT_EQ(loadCatalog(7, {first.path(), second.path()}).ReadString("Buttons", "OK", "OK"), "Okay");
    writeText(first / "Spanish.ini", "[Buttons]\nOK=Primero\n");
    EXPECT_EQ(loadCatalog(4, {first.path(), second.path()}).ReadString("Buttons", "OK", "OK"), "Primero");
}

// Every shipped translation answers every key English.ini has, so no text falls back to
// English in another language; and colons are where the window expects them.
TEST(Catalog, ShippedFilesAreComplete)
{
    const auto english = Catalog::load(kLangDir / "English.ini");
    ASSERT_FALSE(english.empty());
    EXPECT_EQ(english.ReadString("Buttons", "Find2", ""), "Find in results:");
    EXPECT_EQ(english.ReadString("About", "SupportHint", "").empty(), false);

    // Texts the window shows with a colon of its own must not carry one; texts whose
    // English carries one must keep it.
    const std::pair<const char*, const char*> colonAppended[] = {
        {"Statistic", "LastScanDate"}, {"Statistic", "ItemsFound"}, {"Statistic", "ItemsRecovered"},
        {"File", "FilesFound"},        {"File", "TotalResults"},    {"File", "Type13"},
        {"File", "Type14"},            {"File", "Type15"},          {"File", "Type16"},
        {"File", "Type17"},            {"File", "Type18"},
    };
    const std::pair<const char*, const char*> colonCarried[] = {
        {"Buttons", "Find2"}, {"Process", "Scanned"}, {"Process", "Found"}};

    for (int index = 1; index <= 6; ++index) {
        const auto name = std::string(LangFileName(index));
        const auto translation = Catalog::load(kLangDir / name);
        ASSERT_FALSE(translation.empty()) << name;
        for (const auto& section : english.sections())
            for (const auto& entry : section.entries) {
                const auto value = translation.ReadString(section.name, entry.name, "\x01missing");
                EXPECT_NE(value, "\x01missing") << name << ": " << section.name << '/' << entry.name;
                EXPECT_FALSE(value.empty()) << name << ": " << section.name << '/' << entry.name;
            }
        for (const auto& [section, key] : colonAppended)
            EXPECT_FALSE(translation.ReadString(section, key, "").ends_with(':')) << name << ": " << key;
        // The colon the window appends is the language's own, and the colons the texts carry
        // take the same form: French sets a no-break space before it, which trimming keeps.
        const auto colon = translation.ReadString("Messages", "Colon", "");
        EXPECT_TRUE(colon.ends_with(':')) << name;
        for (const auto& [section, key] : colonCarried)
            EXPECT_TRUE(translation.ReadString(section, key, "").ends_with(colon)) << name << ": " << key;
        // The count of clusters in use has its place in the sentence of every language.
        EXPECT_NE(translation.ReadString("File", "StatePartly", "").find("%1"), std::string::npos) << name;
    }
    EXPECT_EQ(Catalog::load(kLangDir / "French.ini").ReadString("Messages", "Colon", ""), "\u00A0:");
    EXPECT_EQ(english.ReadString("Messages", "Colon", ""), ":");
}

}  // namespace
}  // namespace tallowin
