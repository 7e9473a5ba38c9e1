// The win32 backend on the calls it makes. The drive tests need a lettered drive made from an
// image (tools/test-windows.sh makes one in its wine prefix): TALLOWIN_TEST_DRIVE names the
// letter ("X:") and TALLOWIN_TEST_DRIVE_IMAGE the image file behind it.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "engine/volume/volume_state.h"
#include "platform/drive_table.h"
#include "platform/file_times.h"
#include "platform/host_path.h"
#include "platform/instance_signal.h"
#include "platform/new_file.h"
#include "platform/ole_date.h"
#include "platform/process.h"
#include "platform/raw_volume.h"
#include "platform/system.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

// An unset variable comes back as an empty string, which SetUp treats as absent.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Reads length bytes at offset and records a test failure if the read is refused; the buffer is
// returned either way.
std::vector<std::byte> readAll(platform::RawVolume& v, std::uint64_t offset, std::size_t length)
{
    std::vector<std::byte> bytes(length);
    EXPECT_TRUE(v.readAt(offset, bytes));
    return bytes;
}

// Fixture for tests that need a real lettered drive; without both variables each such test is
// skipped, not failed.
class LetteredDrive : public ::testing::Test {
protected:
    void SetUp() override
    {
        drive = environment("TALLOWIN_TEST_DRIVE");
        image = environment("TALLOWIN_TEST_DRIVE_IMAGE");
        if (drive.empty() || image.empty())
            GTEST_SKIP() << "no lettered drive made from an image (TALLOWIN_TEST_DRIVE, TALLOWIN_TEST_DRIVE_IMAGE)";
    }
    std::string drive;
    std::filesystem::path image;
};

TEST_F(LetteredDrive, TheSystemsLetterReadsTheImagesBytes)
{
    platform::DriveTable table;
    // addSystemDrive takes a letter the system already has into the table.
    ASSERT_TRUE(table.addSystemDrive(drive));
    const auto* entry = table.find(drive);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->source.wstring(), L"\\\\.\\" + std::wstring(drive.begin(), drive.end()));
    EXPECT_EQ(table.mountPoint(drive)->wstring(), std::wstring(drive.begin(), drive.end()) + L"\\");
    // logicalDrives is a bitmask with bit 0 for A, so X: is bit 23.
    EXPECT_NE(table.logicalDrives() & (1u << (drive[0] - 'A')), 0u);
    EXPECT_FALSE(table.addSystemDrive(drive)) << "the letter is taken now";

    auto device = table.open(drive);
    auto file = platform::openRawVolume(image);
    ASSERT_TRUE(device);
    ASSERT_TRUE(file);
    // Device and image must agree on size and sector size, then on the first 256 KiB and on the
    // last sector.
    EXPECT_EQ(device->size(), file->size());
    EXPECT_EQ(device->logicalSectorSize(), file->logicalSectorSize());
    constexpr std::size_t kSpan = 256 * 1024;
    EXPECT_EQ(readAll(*device, 0, kSpan), readAll(*file, 0, kSpan));
    // Offset of the last whole sector, the highest one the image can read in full.
    const auto lastSector = file->size() - file->logicalSectorSize();
    EXPECT_EQ(readAll(*device, lastSector, file->logicalSectorSize()),
              readAll(*file, lastSector, file->logicalSectorSize()));
}

TEST_F(LetteredDrive, ReadsRefuseOddSizesAndStopShortAtTheEnd)
{
    auto volume = platform::openRawVolume("\\\\.\\" + drive);
    ASSERT_TRUE(volume);
    const auto sector = volume->logicalSectorSize();
    std::vector<std::byte> buffer(sector * 2, std::byte {0x5A});
    // An offset of 1 is not sector-aligned and sector - 1 bytes is not a whole sector, so each
    // read is refused.
    EXPECT_FALSE(volume->readAt(1, std::span(buffer).first(sector)));
    EXPECT_FALSE(volume->readAt(0, std::span(buffer).first(sector - 1)));
    // The last sector and one beyond: the read succeeds and the part beyond comes back as zeros.
    ASSERT_TRUE(volume->readAt(volume->size() - sector, buffer));
    EXPECT_EQ(buffer.back(), std::byte {0});
}

TEST_F(LetteredDrive, DetectionAsksTheSystemFirstAndImagesGoByTheBootSector)
{
    platform::DriveTable table;
    ASSERT_TRUE(table.addSystemDrive(drive));
    ASSERT_TRUE(table.add("W:", image));
    // The system drive gets its name from the system; the image-backed W: gets none.
    const auto name = table.fileSystemName(drive);
    ASSERT_TRUE(name) << "GetVolumeInformationW names the drive's file system";
    EXPECT_FALSE(table.fileSystemName("W:")) << "an image file is not asked about";

    // The third callback hands the system's name to VolumeAccess, so a lettered drive need not be
    // read for its kind.
    VolumeAccess access([&](std::string_view d) { return table.open(d); },
                        [&](std::string_view d) { return table.find(d) != nullptr; },
                        [&](std::string_view d) { return table.fileSystemName(d); });
    const auto fromImage = access.GetFileSystem("W:");
    EXPECT_NE(fromImage, kFsNone);
    // A context pointing elsewhere with no sector size shows that a drive the system names is
    // detected without touching the volume state.
    access.state.Drive = "Q:";
    access.state.BytesPerSector = 0;
    // The system's name and the image's boot sector must lead to the same kind.
    EXPECT_EQ(access.GetFileSystem(drive + "\\"), fromImage);
    EXPECT_EQ(access.state.Drive, "Q:") << "a name the system gives leaves the context alone";
    EXPECT_EQ(access.state.BytesPerSector, 0u);
}

TEST(Win32Files, ListingShowsHiddenAndSystemEntriesButNotTheDots)
{
    test::TempDir dir;
    test::writeFile(dir / "plain.txt", std::vector<std::byte>(3));
    test::writeFile(dir / "hidden.bin", std::vector<std::byte>(70000));
    std::filesystem::create_directory(dir / "folder");
    // Marked both hidden and system so the listing must not filter out either attribute.
    ASSERT_TRUE(::SetFileAttributesW((dir / "hidden.bin").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    const auto entries = platform::listHostDirectory(dir.path());
    ASSERT_TRUE(entries);
    std::map<std::string, platform::HostDirEntry> byName;
    for (const auto& e : *entries)
        byName[e.name] = e;
    // Three entries: the plain file, the hidden system file and the folder, with no . or .. among
    // them.
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_EQ(byName["hidden.bin"].size, 70000u);
    EXPECT_FALSE(byName["hidden.bin"].isDirectory);
    EXPECT_TRUE(byName["folder"].isDirectory);
    // A non-zero creation time shows the listing fills in times, not just names.
    EXPECT_NE(byName["plain.txt"].creationFileTime, 0u);
    // A missing folder gives an empty result, not an empty list.
    EXPECT_FALSE(platform::listHostDirectory(dir / "missing"));
}

TEST(Win32Files, RenameAndCreateNeverReplaceAFile)
{
    test::TempDir dir;
    test::writeFile(dir / "from", {std::byte {1}, std::byte {2}});
    test::writeFile(dir / "taken", {std::byte {9}});
    int error = 0;
    // A rename onto an existing name fails with EEXIST and leaves the target's bytes alone.
    EXPECT_FALSE(platform::renameNoReplace(dir / "from", dir / "taken", error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(test::readFile(dir / "taken"), std::vector<std::byte> {std::byte {9}});
    // Onto a free name the rename succeeds, and the source name is gone.
    EXPECT_TRUE(platform::renameNoReplace(dir / "from", dir / "to", error));
    EXPECT_EQ(test::readFile(dir / "to"), (std::vector<std::byte> {std::byte {1}, std::byte {2}}));
    EXPECT_FALSE(std::filesystem::exists(dir / "from"));

    // A bin's file is read as a plain file; a folder or a missing name is not one.
    auto plain = platform::openRegularFile(dir.path(), "to");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), 2u);
    std::array<std::byte, 8> buffer {};
    // read reports how many bytes it filled: two of the buffer's eight.
    EXPECT_EQ(plain->read(buffer), std::optional<std::size_t> {2});
    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(platform::openRegularFile(dir.path(), "folder"));
    EXPECT_FALSE(platform::openRegularFile(dir.path(), "missing"));
    EXPECT_FALSE(platform::openRegularFile(dir.path(), "../to"));

    // createNewFile never opens an existing file: it fails with EEXIST and the old content stays,
    // while a missing parent folder gives ENOENT.
    EXPECT_EQ(platform::createNewFile(dir / "taken", error), nullptr);
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(test::readFile(dir / "taken"), std::vector<std::byte> {std::byte {9}});
    EXPECT_EQ(platform::createNewFile(dir / "no folder" / "x", error), nullptr);
    EXPECT_EQ(error, ENOENT);

    // pathFromUtf8 turns UTF-8 into a wide path; the checks below show the file is created under
    // that name and that utf8FromPath maps it back.
    const auto unicode = dir.path() / platform::pathFromUtf8("Фото отпуска 日本.jpg");
    std::FILE* f = platform::createNewFile(unicode, error);
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::fclose(f);
    EXPECT_EQ(unicode.filename().wstring(), L"\u0424\u043e\u0442\u043e \u043e\u0442\u043f\u0443\u0441\u043a\u0430 \u65e5\u672c.jpg");
    EXPECT_EQ(platform::utf8FromPath(unicode.filename()), "Фото отпуска 日本.jpg");
    EXPECT_EQ(std::filesystem::file_size(unicode), 3u);
}

// A restored file's times as the system keeps them: both the modification and the creation time,
// to the 100 ns; a wall-clock time moves by the zone's offset at most; folders are made one at a
// time, and a name held by a file is no folder.
TEST(Win32Files, TimesAreSetToTheTickAndFoldersAreMadeWithoutReplacing)
{
    test::TempDir dir;
    test::writeFile(dir / "restored", {std::byte {1}});
    constexpr std::int64_t kModified = 132'223'104'001'234'567;  // 2020-01-01, to the 100 ns
    constexpr std::int64_t kCreated = 125'911'584'000'000'000;   // 2000-01-01
    std::string error;
    // The pair holds the modification time first, then the creation time, both in 100 ns ticks.
    ASSERT_TRUE(platform::setFileTimes(dir / "restored", {kModified, kCreated}, error)) << error;
    // Opened with only FILE_READ_ATTRIBUTES, which is enough for GetFileTime.
    HANDLE h = ::CreateFileW((dir / "restored").c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME created {}, accessed {}, written {};
    ASSERT_TRUE(::GetFileTime(h, &created, &accessed, &written));
    ::CloseHandle(h);
    // Joins the two 32-bit halves of a FILETIME into one tick count.
    auto ticks = [](const FILETIME& ft) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
    };
    EXPECT_EQ(ticks(written), kModified);
    // Wine keeps its files in a Linux folder, which has no creation time a program can set.
    const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (!wine) {
        EXPECT_EQ(ticks(created), kCreated);
    }
    // A missing file fails even with no creation time given.
    EXPECT_FALSE(platform::setFileTimes(dir / "missing", {kModified, {}}, error));

    const auto utc = platform::localTicksToUtc(kModified);
    ASSERT_TRUE(utc);
    // 14 h × 3600 s × 10,000,000 ticks is the widest shift a zone offset may cause.
    EXPECT_LE(std::abs(*utc - kModified), 14LL * 3600 * 10'000'000);
    // Zone offsets are whole minutes, so the part below a millisecond (10,000 ticks), here 4567,
    // must survive the conversion.
    EXPECT_EQ(*utc % 10'000, kModified % 10'000);

    int code = 0;
    // makeFolder tells apart a new folder, one already there, a name taken by a file and a failure
    // such as a missing parent; a taken name leaves the file's bytes as they were.
    EXPECT_EQ(platform::makeFolder(dir / "Docs", code), platform::FolderMade::Made);
    EXPECT_EQ(platform::makeFolder(dir / "Docs", code), platform::FolderMade::Existed);
    EXPECT_EQ(platform::makeFolder(dir / "restored", code), platform::FolderMade::Taken);
    EXPECT_EQ(platform::makeFolder(dir / "no folder" / "x", code), platform::FolderMade::Failed);
    EXPECT_EQ(test::readFile(dir / "restored"), std::vector<std::byte> {std::byte {1}});
}

TEST(Win32System, ClockAndDates)
{
    // A FILETIME with the top bit set is refused and gives no date.
    constexpr std::uint64_t kTopBit = std::uint64_t {1} << 63;
    EXPECT_FALSE(platform::fileTimeToLocalOleDate(kTopBit));
    // 2020-01-01 00:00 UTC; the local zone moves it by at most fourteen hours.
    constexpr std::uint64_t kNewYear2020 = 132223104000000000;
    const auto local = platform::fileTimeToLocalOleDate(kNewYear2020);
    ASSERT_TRUE(local);
    // 14.0 / 24 is fourteen hours in OLE days.
    EXPECT_NEAR(*local, platform::civilToOleDate({2020, 1, 1, 0, 0, 0}), 14.0 / 24);
    // The date's text depends on the locale, so only the two-digit year and the day are looked
    // for.
    const auto day = platform::shortDateText(platform::civilToOleDate({2021, 7, 25, 12, 0, 0}));
    EXPECT_NE(day.find("21"), std::string::npos) << day;
    EXPECT_NE(day.find("25"), std::string::npos) << day;
    EXPECT_GT(platform::nowOleDate(), platform::civilToOleDate({2020, 1, 1, 0, 0, 0}));
}

TEST(Win32System, FoldersVersionAndMemory)
{
    // executableDir is the folder that holds the test executable itself.
    EXPECT_TRUE(std::filesystem::exists(platform::executableDir() / "tallowin_win_tests.exe"));
    EXPECT_EQ(platform::windowsDir().back(), '\\');
    EXPECT_EQ(platform::programFilesDir().back(), '\\');
    EXPECT_EQ(platform::userProfileDir().back(), '\\');
    // value_or(0) turns an unknown version into a failure.
    EXPECT_GT(platform::windowsMajorVersion().value_or(0), 4);
    EXPECT_GT(platform::availablePhysicalMemory(), 0u);
    // Commits 16 MiB (16 << 20 bytes) and gives it back.
    EXPECT_TRUE(platform::commitAndRelease(std::uint64_t {16} << 20));
}

TEST(Win32Instance, TheRunningCopysWindowReceivesTheRegisteredMessage)
{
    EXPECT_FALSE(platform::postToRunningInstance(platform::InstanceMessage::Restore)) << "no copy runs yet";

    WNDCLASSW cls {};
    cls.lpfnWndProc = ::DefWindowProcW;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    // Posting fails before this window exists and succeeds after, so this class name and title are
    // what make it count as a running copy.
    cls.lpszClassName = L"TForm1";
    ASSERT_NE(::RegisterClassW(&cls), 0);
    const HWND window = ::CreateWindowExW(0, L"TForm1", L"Tallowin", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                          nullptr, cls.hInstance, nullptr);
    ASSERT_NE(window, nullptr);

    // Each message must carry its own wParam and a zero lParam.
    for (const auto& [message, wParam] : {std::pair {platform::InstanceMessage::Restore, platform::kRestoreWParam},
                                         std::pair {platform::InstanceMessage::Uninstall, platform::kUninstallWParam}}) {
        const auto number = platform::instanceMessageNumber(message);
        EXPECT_GE(number, 0xC000u) << "registered messages live in 0xC000..0xFFFF";
        EXPECT_TRUE(platform::postToRunningInstance(message));
        MSG received {};
        // The window belongs to this thread, so the posted message waits in this thread's queue;
        // PM_REMOVE takes it out so the next kind finds only its own.
        ASSERT_TRUE(::PeekMessageW(&received, window, number, number, PM_REMOVE));
        EXPECT_EQ(received.wParam, wParam);
        EXPECT_EQ(received.lParam, 0);
    }
    EXPECT_NE(platform::instanceMessageNumber(platform::InstanceMessage::Restore),
              platform::instanceMessageNumber(platform::InstanceMessage::Uninstall));
    ::DestroyWindow(window);
    ::UnregisterClassW(L"TForm1", cls.hInstance);
}

}  // namespace
}  // namespace tallowin
