#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/ole_date.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "settings/registry_helpers.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

using platform::RegHive;
using platform::RegRoot;
using platform::RegType;
using platform::RegValue;

// The Windows folders end in a backslash, yet the expansion tests expect a single separator after
// them, so joining a folder to the text that follows does not double it.
Folders sampleFolders()
{
    Folders f;
    f.ProgramDir = "/opt/tallowin";
    f.WinDir = "C:\\Windows\\";
    f.ProgramFilesDir = "C:\\Program Files\\";
    f.UserProfileDir = "C:\\Users\\Ann\\";
    f.SaveDir = "/home/ann/Desktop/Restored Files";
    return f;
}

// One value of each stored type must survive the trip out to text and back unchanged, including a
// string with quotes and backslashes and a non-ASCII expand string.
TEST(Registry, RegTextKeepsEveryValueType)
{
    RegHive hive;
    hive.write("SOFTWARE\\Brindlecore\\Tallowin", "Language", RegValue::number(4));
    hive.write("SOFTWARE\\Brindlecore\\Tallowin", "SaveDir", RegValue::string("C:\\Users\\Ann \"A\"\\Restored Files"));
    hive.write("SOFTWARE\\Brindlecore\\Tallowin", "LastRun", RegValue::bytes(oleDateBytes(46369.5)));
    hive.write("SOFTWARE\\Brindlecore\\Tallowin", "Path", {RegType::ExpandString, "%USERPROFILE%\\Docs é", 0, {}});
    // An empty value name is the key's default value, which the text form writes as @.
    hive.write(".jpg", "", RegValue::string("jpegfile"));
    const auto text = hive.toRegText("HKEY_CURRENT_USER");
    EXPECT_NE(text.find("\"Language\"=dword:00000004"), std::string::npos) << text;
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SOFTWARE\\Brindlecore\\Tallowin]"), std::string::npos) << text;
    EXPECT_NE(text.find("@=\"jpegfile\""), std::string::npos) << text;

    const auto back = RegHive::fromRegText(text, "HKEY_CURRENT_USER");
    // Reading back through a lower-cased key path shows that key lookup ignores case; the .JPG
    // read below relies on the same rule.
    for (const auto* name : {"Language", "SaveDir", "LastRun", "Path"})
        EXPECT_EQ(back.read("software\\brindlecore\\tallowin", name), hive.read("SOFTWARE\\Brindlecore\\Tallowin", name)) << name;
    EXPECT_EQ(back.read(".JPG", "")->text, "jpegfile");
    // Keys under another root are not this hive's.
    EXPECT_FALSE(RegHive::fromRegText(text, "HKEY_CLASSES_ROOT").findKey(".jpg"));
}

// Each bad line is dropped on its own (a non-hex digit, a byte above 0xFF, a string without its
// closing quote), yet the valid line after them is still parsed.
TEST(Registry, MalformedLinesAreSkipped)
{
    const auto hive = RegHive::fromRegText("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n"
                                           "\"A\"=dword:zz\n\"B\"=hex:1,2,300\n\"C\"=\"unterminated\n\"D\"=dword:00000007\n",
                                           "HKEY_CURRENT_USER");
    EXPECT_FALSE(hive.read("K", "B"));
    EXPECT_FALSE(hive.read("K", "C"));
    EXPECT_EQ(hive.read("K", "D")->dword, 7u);
}

// A save never writes through a name someone could have planted a link under.
TEST(Registry, ASaveGoesThroughAFreshFileNotAPlantedLink)
{
    test::TempDir dir;
    const auto victim = dir / "victim";
    { std::ofstream(victim) << "keep me"; }
    // Each of these names is a symlink to the victim before the save runs.
    for (const char* planted : {"user.reg.tmp", "user.reg.new", "user.reg~"})
        std::filesystem::create_symlink(victim, dir / planted);
    {
        // The inner scope destroys the registry before the victim is checked and the file
        // reopened.
        platform::Registry registry(dir / "user.reg");
        RegWriteString(registry, RegRoot::CurrentUser, SettingsKey, "SaveDir", "/home/ann");
    }
    std::ifstream in(victim);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep me");
    // A second Registry reads the file afresh, so the value is known to have reached the disk and
    // not only memory.
    platform::Registry again(dir / "user.reg");
    const auto saved = again.read(RegRoot::CurrentUser, SettingsKey, "SaveDir");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->text, "/home/ann");
    // Nothing but the settings and the planted names is left behind.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // Five entries are the victim, the three links and user.reg, so no extra file is left over.
    EXPECT_EQ(files, 5u);
}

TEST(Settings, FirstStartWritesTheFiveValuesWithTheirTypes)
{
    test::TempDir dir;
    platform::Registry reg(dir / "user.reg");
    const auto folders = sampleFolders();
    // Taken before the call so LastRun can be checked to lie within two seconds of it; 2.0 / 86400
    // is two seconds in OLE days.
    const double before = platform::nowOleDate();
    const auto settings = ReadSettingsAtStart(reg, folders);
    // With nothing stored, each setting comes back as its default: language index 1, the save
    // folder from Folders and a count of zero.
    EXPECT_EQ(settings.LangIndex, 1);
    EXPECT_EQ(settings.SaveDir, folders.SaveDir);
    EXPECT_EQ(settings.RecoveredCount, 0);

    auto read = [&](const char* name) { return reg.read(RegRoot::CurrentUser, SettingsKey, name); };
    EXPECT_EQ(read("Language"), RegValue::number(1));
    EXPECT_EQ(read("SaveDir"), RegValue::string(folders.SaveDir.string()));
    EXPECT_EQ(read("nRecovered"), RegValue::number(0));
    EXPECT_EQ(read("ShowNote"), RegValue::number(1));
    ASSERT_TRUE(read("LastRun"));
    EXPECT_EQ(read("LastRun")->type, RegType::Binary);
    // LastRun is stored as an 8-byte binary value, not as a dword or a string.
    EXPECT_EQ(read("LastRun")->binary.size(), 8u);
    EXPECT_NEAR(RegReadDate(reg, RegRoot::CurrentUser, SettingsKey, "LastRun"), before, 2.0 / 86400);
    // nFound and InstallStat are not seeded at first start.
    EXPECT_FALSE(read("nFound"));
    EXPECT_FALSE(read("InstallStat"));
    // Folders are kept only once the user asks for it; nothing is written for it at start.
    EXPECT_FALSE(settings.KeepFolders);
    EXPECT_FALSE(read("KeepFolders"));

    // The file holds the Windows text form.
    std::ifstream in(reg.userFile());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"nRecovered\"=dword:00000000"), std::string::npos) << text;
    EXPECT_NE(text.find("\"LastRun\"=hex:"), std::string::npos) << text;
}

// Values written beforehand replace every default, and the save folder keeps its case when read at
// start.
TEST(Settings, StoredValuesAreTakenAsStored)
{
    test::TempDir dir;
    platform::Registry reg(dir / "user.reg");
    RegWriteInteger(reg, RegRoot::CurrentUser, SettingsKey, "Language", 3);
    RegWriteString(reg, RegRoot::CurrentUser, SettingsKey, "SaveDir", "/media/Backup/Mixed Case");
    RegWriteInteger(reg, RegRoot::CurrentUser, SettingsKey, "nRecovered", 12);
    RegWriteBool(reg, RegRoot::CurrentUser, SettingsKey, "KeepFolders", true);
    const auto settings = ReadSettingsAtStart(reg, sampleFolders());
    EXPECT_TRUE(settings.KeepFolders);
    EXPECT_EQ(settings.LangIndex, 3);
    EXPECT_EQ(settings.SaveDir, "/media/Backup/Mixed Case");  // not upper-cased
    EXPECT_EQ(settings.RecoveredCount, 12);
    // The string helper, unlike the start-up read, gives capitals.
    EXPECT_EQ(RegReadString(reg, RegRoot::CurrentUser, SettingsKey, "SaveDir"), "/MEDIA/BACKUP/MIXED CASE");
}

// A value of the wrong type reads as if absent: the date reader falls back to the current time and
// the integer reader to 0, and a missing bool reads false.
TEST(Settings, ReadersTreatOtherTypesAsMissing)
{
    test::TempDir dir;
    platform::Registry reg(dir / "user.reg");
    RegWriteString(reg, RegRoot::CurrentUser, SettingsKey, "LastRun", "yesterday");
    RegWriteString(reg, RegRoot::CurrentUser, SettingsKey, "nFound", "12");
    (void)reg.write(RegRoot::CurrentUser, SettingsKey, "Short", RegValue::bytes({1, 2, 3}));
    const double now = platform::nowOleDate();
    EXPECT_NEAR(RegReadDate(reg, RegRoot::CurrentUser, SettingsKey, "LastRun"), now, 2.0 / 86400);
    EXPECT_NEAR(RegReadDate(reg, RegRoot::CurrentUser, SettingsKey, "Short"), now, 2.0 / 86400);
    EXPECT_EQ(RegReadInteger(reg, RegRoot::CurrentUser, SettingsKey, "nFound"), 0);
    EXPECT_FALSE(RegReadBool(reg, RegRoot::CurrentUser, SettingsKey, "Missing"));
    // The string reader returns the text of any string value whatever it looks like; only the
    // integer reader refuses it.
    EXPECT_EQ(RegReadString(reg, RegRoot::CurrentUser, SettingsKey, "nFound"), "12");
    // A written date reads back exactly, fraction included; 45000.25 is six hours into its day.
    RegWriteDate(reg, RegRoot::CurrentUser, SettingsKey, "When", 45000.25);
    EXPECT_DOUBLE_EQ(RegReadDate(reg, RegRoot::CurrentUser, SettingsKey, "When"), 45000.25);
}

// Token names match without regard to case and insert the folder text as given, while everything
// else is upper-cased. An unknown token such as %TEMP% stays, and a token with no path after it is
// left as written.
TEST(Settings, ExpandPathVarsKnowsFiveTokens)
{
    const auto f = sampleFolders();
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"%windir%\\notepad.exe", "C:\\Windows\\NOTEPAD.EXE"},
        {"%SystemRoot%\\a", "C:\\Windows\\A"},
        {"%ProgramFiles%\\x %PROGRAMFILES(X86)%\\y", "C:\\Program Files\\X C:\\Program Files\\Y"},
        {"%USERPROFILE%\\d", "C:\\Users\\Ann\\D"},
        {"%TEMP%\\x", "%TEMP%\\X"},
        {"%WINDIR%", "%WINDIR%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandPathVars(c.in, f), c.out) << c.in;
}

// The executable is the quoted text when the command starts with a quote, and otherwise the first
// word after variables are expanded. A trailing ,n after the name and a leading start are dropped,
// and blank input gives an empty result.
TEST(Settings, CommandToExePathCases)
{
    const auto f = sampleFolders();
    struct Case { const char* command; const char* exe; };
    const Case cases[] = {
        {"\"C:\\Program Files\\App\\app.exe\" \"%1\"", "C:\\PROGRAM FILES\\APP\\APP.EXE"},
        {"%SystemRoot%\\System32\\rundll32.exe \"%ProgramFiles%\\Windows Photo Viewer\\PhotoViewer.dll\", ImageView_Fullscreen %1",
         "C:\\Windows\\SYSTEM32\\RUNDLL32.EXE"},
        {"  \t", ""},
        {"", ""},
        {"notepad.exe %1", "NOTEPAD.EXE"},
        {"C:\\Tools\\viewer.com,1", "C:\\TOOLS\\VIEWER.COM"},
        {"start C:\\x\\run.bat", "C:\\X\\RUN.BAT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandToExePath(c.command, f), c.exe) << c.command;
}

// The extension names a class, and that class's shell\open\command is tried before
// shell\edit\command. The result must pass the exists check; a missing exe, no verb or an unknown
// extension each give an empty string.
TEST(Settings, FindAssociatedExeFollowsOpenThenEdit)
{
    test::TempDir dir;
    RegHive classes;
    classes.write(".jpg", "", RegValue::string("jpegfile"));
    classes.write("jpegfile\\shell\\open\\command", "", RegValue::string("\"C:\\Program Files\\View\\view.exe\" \"%1\""));
    classes.write(".txt", "", RegValue::string("txtfile"));
    classes.write("txtfile\\shell\\edit\\command", "", RegValue::string("%SystemRoot%\\system32\\NOTEPAD.EXE %1"));
    classes.write(".gone", "", RegValue::string("gonefile"));
    classes.write("gonefile\\shell\\open\\command", "", RegValue::string("C:\\Missing\\gone.exe"));
    classes.write(".noverb", "", RegValue::string("noverbfile"));
    // The class hive is handed to the Registry as its ClassesRoot, which the last check shows is
    // read-only.
    platform::Registry reg(dir / "user.reg", classes);
    const auto f = sampleFolders();
    // The predicate sees the upper-cased path, so the missing file is named in capitals.
    const auto exists = [](const std::string& p) { return p != "C:\\MISSING\\GONE.EXE"; };
    EXPECT_EQ(FindAssociatedExe(reg, ".jpg", f, exists), "C:\\PROGRAM FILES\\VIEW\\VIEW.EXE");
    EXPECT_EQ(FindAssociatedExe(reg, ".txt", f, exists), "C:\\Windows\\SYSTEM32\\NOTEPAD.EXE");
    EXPECT_EQ(FindAssociatedExe(reg, ".gone", f, exists), "");
    EXPECT_EQ(FindAssociatedExe(reg, ".noverb", f, exists), "");
    EXPECT_EQ(FindAssociatedExe(reg, ".xyz", f, exists), "");
    // The associations are never written.
    EXPECT_FALSE(reg.write(RegRoot::ClassesRoot, ".abc", "", RegValue::string("x")));
}

// OLE dates count days from the epoch, with the time of day as a fraction, so noon two days later
// is 2.5; a civil time survives a round trip to the second.
TEST(Settings, OleDatesRoundTrip)
{
    using platform::CivilTime;
    EXPECT_DOUBLE_EQ(platform::civilToOleDate({1899, 12, 30, 0, 0, 0}), 0.0);
    EXPECT_DOUBLE_EQ(platform::civilToOleDate({1900, 1, 1, 12, 0, 0}), 2.5);
    const CivilTime t {2026, 12, 13, 7, 45, 30};
    const auto back = platform::oleDateToCivil(platform::civilToOleDate(t));
    EXPECT_EQ(back.year, 2026);
    EXPECT_EQ(back.month, 12);
    EXPECT_EQ(back.day, 13);
    EXPECT_EQ(back.hour, 7);
    EXPECT_EQ(back.minute, 45);
    EXPECT_EQ(back.second, 30);
}

}  // namespace
}  // namespace tallowin
