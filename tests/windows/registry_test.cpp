// The settings in the system's registry: the first start leaves the five values with the
// types the program promises, and the Registry class reads back what it wrote. These tests
// change HKEY_CURRENT_USER\SOFTWARE\Brindlecore\Tallowin, so they run only where
// TALLOWIN_TEST_REAL_REGISTRY=1 says the registry is a throw-away one (the wine prefix of
// tools/test-windows.sh).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry.h"
#include "platform/system.h"
#include "settings/registry_helpers.h"
#include "settings/settings.h"

namespace tallowin {
namespace {

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Brindlecore\\Tallowin";

bool throwAwayRegistry()
{
    const char* flag = std::getenv("TALLOWIN_TEST_REAL_REGISTRY");
    return flag && std::string(flag) == "1";
}

struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The value as the system holds it, read without any of the program's code.
std::optional<RawValue> rawValue(const wchar_t* name)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    RawValue v;
    DWORD size = 0;
    // The first query passes no buffer and only learns the value's type and size. The second query
    // fills the buffer, and the buffer is then trimmed to the size the second call reports.
    LSTATUS status = ::RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        v.data.resize(size);
        status = ::RegQueryValueExW(key, name, nullptr, &v.type, v.data.data(), &size);
        v.data.resize(size);
    }
    ::RegCloseKey(key);
    // A missing key, a missing value or a failed read all give nullopt. The tests use that to
    // assert that a value is absent.
    return status == ERROR_SUCCESS ? std::optional(v) : std::nullopt;
}

std::wstring textOf(const RawValue& v)
{
    // The bytes are read as UTF-16 units, and the trailing nulls that REG_SZ data carries are then
    // dropped so the text compares equal to a plain string.
    std::wstring s(v.data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(s.data(), v.data.data(), s.size() * sizeof(wchar_t));
    while (!s.empty() && s.back() == L'\0')
        s.pop_back();
    return s;
}

DWORD dwordOf(const RawValue& v)
{
    DWORD d = 0;
    // Data that is not exactly four bytes gives 0 rather than a partial read.
    if (v.data.size() == sizeof d)
        std::memcpy(&d, v.data.data(), sizeof d);
    return d;
}

class RealRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!throwAwayRegistry())
            GTEST_SKIP() << "set TALLOWIN_TEST_REAL_REGISTRY=1 in a throw-away registry to run";
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    }
    void TearDown() override
    {
        if (throwAwayRegistry())
            ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    }
    platform::Registry reg {"unused.reg"};
};

TEST_F(RealRegistry, FirstStartLeavesTheFiveValuesWithTheirTypes)
{
    // The time is taken before the start so that LastRun can be checked to lie between this moment
    // and the moment after reading.
    const double before = platform::nowOleDate();
    const auto folders = InitFolders();
    const auto settings = ReadSettingsAtStart(reg, folders);

    const auto language = rawValue(L"Language");
    ASSERT_TRUE(language);
    EXPECT_EQ(language->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(dwordOf(*language), 1u);

    const auto saveDir = rawValue(L"SaveDir");
    ASSERT_TRUE(saveDir);
    EXPECT_EQ(saveDir->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(textOf(*saveDir), folders.SaveDir.wstring());
    EXPECT_EQ(settings.SaveDir, folders.SaveDir);

    const auto recovered = rawValue(L"nRecovered");
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(dwordOf(*recovered), 0u);

    const auto lastRun = rawValue(L"LastRun");
    ASSERT_TRUE(lastRun);
    EXPECT_EQ(lastRun->type, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(lastRun->data.size(), sizeof(double));
    double stored = 0;
    std::memcpy(&stored, lastRun->data.data(), sizeof stored);
    // An OLE date counts days, so one minute is 1/1440. That margin allows for clock rounding on
    // both sides.
    constexpr double kOneMinute = 1.0 / (24 * 60);
    EXPECT_GE(stored, before - kOneMinute);
    EXPECT_LE(stored, platform::nowOleDate() + kOneMinute);

    const auto showNote = rawValue(L"ShowNote");
    ASSERT_TRUE(showNote);
    EXPECT_EQ(showNote->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(dwordOf(*showNote), 1u);

    // The first start must not create these two names.
    EXPECT_FALSE(rawValue(L"nFound"));
    EXPECT_FALSE(rawValue(L"InstallStat"));
}

TEST_F(RealRegistry, StoredValuesWinOverTheDefaults)
{
    // The values are written before ReadSettingsAtStart runs, so the test can check that they
    // replace the defaults.
    RegWriteInteger(reg, RegRoot::CurrentUser, SettingsKey, "Language", 3);
    RegWriteString(reg, RegRoot::CurrentUser, SettingsKey, "SaveDir", "D:\\Mixed Case\\Ünïcode 日本");
    RegWriteInteger(reg, RegRoot::CurrentUser, SettingsKey, "nRecovered", 42);
    const auto settings = ReadSettingsAtStart(reg, InitFolders());
    EXPECT_EQ(settings.LangIndex, 3);
    // The UTF-8 text written above must come back as the same characters, given here as UTF-16
    // escapes.
    EXPECT_EQ(settings.SaveDir.wstring(), L"D:\\Mixed Case\\\u00dcn\u00efcode \u65e5\u672c");
    EXPECT_EQ(settings.RecoveredCount, 42);
    // In the system registry the string is held as UTF-16, not as the bytes that were passed in.
    EXPECT_EQ(textOf(*rawValue(L"SaveDir")), L"D:\\Mixed Case\\\u00dcn\u00efcode \u65e5\u672c");
}

TEST_F(RealRegistry, HelpersKeepTheirTypesAndTreatOthersAsMissing)
{
    RegWriteDate(reg, RegRoot::CurrentUser, SettingsKey, "LastRun", 46000.5);
    RegWriteBool(reg, RegRoot::CurrentUser, SettingsKey, "ShowNote", false);
    // A string stored under a name that RegReadInteger expects to be a number is read as if
    // missing, giving 0. RegReadString still returns the text.
    RegWriteString(reg, RegRoot::CurrentUser, SettingsKey, "nFound", "12");
    EXPECT_DOUBLE_EQ(RegReadDate(reg, RegRoot::CurrentUser, SettingsKey, "LastRun"), 46000.5);
    EXPECT_EQ(rawValue(L"ShowNote")->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_FALSE(RegReadBool(reg, RegRoot::CurrentUser, SettingsKey, "ShowNote"));
    EXPECT_EQ(RegReadInteger(reg, RegRoot::CurrentUser, SettingsKey, "nFound"), 0);
    EXPECT_EQ(RegReadString(reg, RegRoot::CurrentUser, SettingsKey, "nFound"), "12");
    // A date of another length is no date: the reader gives the current time.
    const std::vector<std::uint8_t> shortDate {1, 2, 3, 4};
    // Four bytes are stored where RegReadDate expects eight.
    ASSERT_TRUE(reg.write(RegRoot::CurrentUser, SettingsKey, "LastRun", platform::RegValue::bytes(shortDate)));
    EXPECT_NEAR(RegReadDate(reg, RegRoot::CurrentUser, SettingsKey, "LastRun"), platform::nowOleDate(), 0.01);
    // The associations are read, never written.
    EXPECT_FALSE(reg.write(RegRoot::ClassesRoot, ".tallowin-test", "", platform::RegValue::string("x")));
}

TEST_F(RealRegistry, DefaultSaveFolderIsTheShellDesktopInCapitals)
{
    constexpr wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    // Remember what the prefix holds and put it back afterwards.
    std::vector<BYTE> saved(1024);
    DWORD savedType = 0;
    DWORD savedSize = static_cast<DWORD>(saved.size());
    // The old value is read into a buffer of 1024 bytes, and `had` records whether that read
    // succeeded.
    const bool had = ::RegQueryValueExW(key, L"Desktop", nullptr, &savedType, saved.data(), &savedSize) == ERROR_SUCCESS;
    const std::wstring desktop = L"C:\\users\\Ann\\Desktop";
    ::RegSetValueExW(key, L"Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(desktop.c_str()),
                     static_cast<DWORD>((desktop.size() + 1) * sizeof(wchar_t)));
    // InitFolders reads the Desktop entry each time it is called, so changing the entry between
    // the two calls changes the result.
    const auto withDesktop = InitFolders().SaveDir;
    ::RegDeleteValueW(key, L"Desktop");
    const auto withoutDesktop = InitFolders().SaveDir;
    // The saved value is restored with its original type and size.
    if (had)
        ::RegSetValueExW(key, L"Desktop", 0, savedType, saved.data(), savedSize);
    ::RegCloseKey(key);
    // The desktop path is upper-cased and "\Restored Files" is appended. Without a Desktop entry,
    // only the appended part remains.
    EXPECT_EQ(withDesktop.wstring(), L"C:\\USERS\\ANN\\DESKTOP\\Restored Files");
    EXPECT_EQ(withoutDesktop.wstring(), L"\\Restored Files");
}

}  // namespace
}  // namespace tallowin
