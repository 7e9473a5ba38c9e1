#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/volume/volume_state.h"
#include "platform/raw_volume.h"
#include "engine/volume/restore_target.h"
#include "engine/scan_context.h"
#include "platform/host_path.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

using test::TempDir;

std::vector<std::byte> bytesOf(std::initializer_list<int> values)
{
    std::vector<std::byte> out;
    for (int v : values)
        out.push_back(static_cast<std::byte>(v));
    return out;
}

constexpr std::uint64_t kSector = 512;
// Not a multiple of the sector size: the image ends inside its last sector.
constexpr std::uint64_t kImageSectors = 3000;
constexpr std::size_t kImageBytes = kImageSectors * kSector + 300;

// The bytes a restore must append for `bytes` bytes from byte `from` on: the image's, and
// zeros past its end (a read there is short and comes back zero-filled).
std::vector<std::byte> expected(const std::vector<std::byte>& image, std::uint64_t from, std::uint64_t bytes)
{
    std::vector<std::byte> out(bytes, std::byte {0});
    if (from < image.size())
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(from), std::min<std::uint64_t>(bytes, image.size() - from),
                    out.begin());
    return out;
}

// A volume over the image's bytes whose system-side copy appends at most `copyLimit` bytes per
// call (0: it has none), and whose reads of bytes from `failingFrom` on fail: the copy stops
// before them as a real one would.
class PartialCopyVolume final : public platform::RawVolume {
public:
    PartialCopyVolume(std::vector<std::byte> bytes, std::uint64_t copyLimit, std::uint64_t failingFrom)
        : memory_(std::move(bytes)), copyLimit_(copyLimit), failingFrom_(failingFrom) {}
    bool readAt(std::uint64_t offset, std::span<std::byte> out) override
    {
        return offset + out.size() <= failingFrom_ && memory_.readAt(offset, out);
    }
    std::uint64_t copyToFile(std::uint64_t offset, std::uint64_t bytes, std::FILE* out) override
    {
        const std::uint64_t end = std::min<std::uint64_t>({offset + bytes, memory_.size(), failingFrom_});
        const std::uint64_t n = offset < end ? std::min(copyLimit_, end - offset) : 0;
        return std::fwrite(memory_.bytes().data() + offset, 1, n, out);
    }
    std::uint32_t logicalSectorSize() const override { return kSector; }
    std::uint64_t size() const override { return memory_.size(); }

private:
    platform::MemoryVolume memory_;
    std::uint64_t copyLimit_;
    std::uint64_t failingFrom_;
};

struct Source {
    const char* name;
    std::uint64_t copyLimit;  // for the stand-in volume; unused for the image file
    bool imageFile;           // the real volume of an image file: the system's own copy
    bool hashes = false;      // the run hashes what it writes (a report's run), on its worker thread
};

class AppendFromVolume : public ::testing::TestWithParam<Source> {
protected:
    AppendFromVolume()
        : image_(test::randomBytes(kImageBytes, 11)),
          access_([this](std::string_view) -> std::unique_ptr<platform::RawVolume> {
                      if (GetParam().imageFile)
                          return platform::openRawVolume(dir_ / "volume.img");
                      return std::make_unique<PartialCopyVolume>(image_, GetParam().copyLimit, failingFrom_);
                  },
                  [](std::string_view) { return true; })
    {
        test::writeFile(dir_ / "volume.img", image_);
        access_.state.Drive = "X:";
        access_.state.BytesPerSector = kSector;
    }
    RestoreTarget target(const std::string& name)
    {
        names_.hashWrites(GetParam().hashes);
        auto t = names_.begin(name, 1);
        EXPECT_TRUE(t.isOpen()) << t.error();
        return t;
    }

    TempDir dir_;
    RestoreNames names_ {dir_.path()};
    std::vector<std::byte> image_;
    std::uint64_t failingFrom_ = UINT64_MAX;
    VolumeAccess access_;
    std::vector<std::byte> buffer_;
};

TEST_P(AppendFromVolume, AppendsExactlyTheVolumesBytesWhereverTheCopyStops)
{
    struct Piece { std::uint64_t offset, bytes; };
    // Whole sectors, a cut inside a sector, one byte, a start inside a sector, runs past the
    // image's end, one that begins in its last, partly filled sector, one larger than the
    // pieces the program reads and writes itself, and one long enough that a hashing run hands
    // its pieces to the hashing thread.
    const Piece pieces[] = {{0, 512},
                            {3 * kSector, 70'000 - 3 * 512},
                            {kSector, 1},
                            {700, 3'000},
                            {(kImageSectors - 1) * kSector, 2'000},
                            {kImageSectors * kSector, 1'024},
                            {1'000, 2 * kRestorePieceBytes + 700},
                            {1'000, 5 * kRestorePieceBytes + 700}};
    auto t = target("all.bin");
    std::vector<std::byte> want;
    for (const auto& p : pieces) {
        ASSERT_EQ(t.appendFromVolume(access_, p.offset, p.bytes, buffer_), AppendEnd::Done) << p.offset;
        const auto part = expected(image_, p.offset, p.bytes);
        want.insert(want.end(), part.begin(), part.end());
        // Writes of the program's own go on where the system's copy left off.
        const std::vector<std::byte> marker {std::byte {'|'}};
        ASSERT_TRUE(t.write(marker));
        want.push_back(marker.front());
        EXPECT_EQ(t.written(), want.size());
    }
    const auto result = names_.finish(t, true);
    ASSERT_EQ(result.status, RestoreStatus::Restored);
    EXPECT_EQ(test::readFile(result.target), want);
    if (GetParam().hashes) {
        // The pieces hashed on the worker's thread and the bytes written here come in file order.
        Sha256 digest;
        digest.update(want);
        EXPECT_EQ(result.sha256, digest.hexDigest());
    } else {
        EXPECT_TRUE(result.sha256.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, AppendFromVolume,
                         ::testing::Values(Source {"ImageFile", 0, true}, Source {"NoSystemCopy", 0, false},
                                           Source {"CopiesOf1000Bytes", 1000, false},
                                           Source {"CopiesOf700Bytes", 700, false},
                                           Source {"ImageFileHashed", 0, true, true},
                                           Source {"CopiesOf700BytesHashed", 700, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppendFromVolumeFailure, AReadFailureAfterAPartialCopyKeepsWhatWasCopied)
{
    const auto image = test::randomBytes(16 * 1024, 3);
    for (const bool hashes : {false, true}) {
        TempDir dir;
        // Reads fail from byte 5000 on; the system's copy gets as far as byte 4999.
        VolumeAccess access([&](std::string_view) { return std::make_unique<PartialCopyVolume>(image, 1u << 20, 5000); },
                            [](std::string_view) { return true; });
        access.state.Drive = "X:";
        access.state.BytesPerSector = kSector;
        RestoreNames names(dir.path());
        names.hashWrites(hashes);
        auto t = names.begin("cut.bin", 1);
        std::vector<std::byte> buffer;
        // A hashing run reads itself (never through the system's copy): a piece that fails is
        // read again sector by sector, and every whole sector before the failing one is kept.
        EXPECT_EQ(t.appendFromVolume(access, 1024, 8000, buffer), AppendEnd::ReadFailed);
        const auto r = names.finish(t, false);
        EXPECT_EQ(r.status, RestoreStatus::Incomplete);
        const auto kept = test::readFile(dir / "cut (incomplete).bin");
        EXPECT_EQ(kept, expected(image, 1024, kept.size()));
        EXPECT_EQ(t.written(), kept.size());
        if (hashes) {
            Sha256 digest;
            digest.update(kept);
            EXPECT_EQ(r.sha256, digest.hexDigest()) << "the hash is of the bytes the file holds";
            EXPECT_EQ(kept.size(), 9 * kSector - 1024u);
        } else {
            EXPECT_EQ(kept.size(), 5000u - 1024u);
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "cut.bin"));
    }
}

// Writes a complete file of one byte through the names and gives the name it ended under.
std::string restoreOne(RestoreNames& names, const std::string& listed)
{
    auto t = names.begin(listed, 7);
    EXPECT_TRUE(t.isOpen()) << t.error();
    EXPECT_TRUE(t.write(bytesOf({1})));
    const auto r = names.finish(t, true);
    EXPECT_EQ(r.status, RestoreStatus::Restored);
    return r.target.filename().string();
}

TEST(RestoreNames, TakenNamesGetTheNextFreeSuffix)
{
    TempDir dir;
    test::writeFile(dir / "photo(2).jpg", {});
    RestoreNames names(dir.path());
    std::vector<std::string> made;
    for (int i = 0; i < 5; ++i)
        made.push_back(restoreOne(names, "photo.jpg"));
    // A name without "." takes its number in front; the file already there is passed over.
    EXPECT_EQ(restoreOne(names, "README"), "README");
    EXPECT_EQ(restoreOne(names, "README"), "(1)README");
    EXPECT_EQ(made, (std::vector<std::string> {"photo.jpg", "photo(1).jpg", "photo(3).jpg", "photo(4).jpg", "photo(5).jpg"}));
    EXPECT_TRUE(test::readFile(dir / "photo(2).jpg").empty());

    // A second run in the same folder starts afresh and still replaces nothing.
    RestoreNames later(dir.path());
    EXPECT_EQ(restoreOne(later, "photo.jpg"), "photo(6).jpg");
    // Nothing is left under a working name.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("(incomplete)"), std::string::npos) << e.path();
}

TEST(RestoreNames, AnIncompleteFileKeepsItsWorkingNameAndAFixedNameIsNeverTakenFromAnother)
{
    TempDir dir;
    test::writeFile(dir / "a (incomplete).doc", bytesOf({9}));
    RestoreNames names(dir.path());
    auto t = names.begin("a.doc", 7);
    ASSERT_TRUE(t.write(bytesOf({1, 2})));
    const auto kept = names.finish(t, false);
    EXPECT_EQ(kept.status, RestoreStatus::Incomplete);
    EXPECT_EQ(kept.target, dir / "a (incomplete)(1).doc");
    EXPECT_EQ(test::readFile(dir / "a (incomplete).doc"), bytesOf({9}));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.doc"));

    // Without suffixes (a recycle-bin copy keeps its one name): a taken name means not written,
    // and the working file goes.
    test::writeFile(dir / "b.txt", bytesOf({7}));
    auto u = names.begin("b.txt", 8);
    ASSERT_TRUE(u.write(bytesOf({1})));
    const auto taken = names.finish(u, true, false);
    EXPECT_EQ(taken.status, RestoreStatus::NotWritten);
    EXPECT_EQ(taken.reason, RestoreReason::NameTaken);
    EXPECT_EQ(test::readFile(dir / "b.txt"), bytesOf({7}));
    EXPECT_FALSE(std::filesystem::exists(dir / "b (incomplete).txt"));
}

TEST(VolumeFolderParts, TheDriveIsLeftOutAndEveryOtherNameKept)
{
    struct Case {
        const char* folder;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"E:\\", {}},
        {"", {}},
        {"E:\\Docs\\Old\\", {"Docs", "Old"}},
        {"\\Docs\\", {"Docs"}},
        {"e:\\??\\x\\", {"??", "x"}},
        {"E:\\..\\..\\", {"..", ".."}},
        {"E:\\C:\\", {"C:"}},                      // only the first name can be the drive
        {"E:\\Folder 12\\Alpha\\", {"Folder 12", "Alpha"}},
        {"Docs\\Old", {"Docs", "Old"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(volumeFolderParts(c.folder), c.parts) << c.folder;
}

// Writes a complete file of `bytes` into the find's folder and gives where it ended, relative to
// the save folder, with "/" between names.
std::string restoreInto(RestoreNames& names, const std::string& folder, const std::string& listed,
                        const std::vector<std::byte>& bytes)
{
    names.intoFolder(folder);
    auto t = names.begin(listed, 7);
    EXPECT_TRUE(t.isOpen()) << folder << listed << ": " << t.error();
    EXPECT_TRUE(t.write(bytes));
    const auto r = names.finish(t, true);
    EXPECT_EQ(r.status, RestoreStatus::Restored) << folder << listed;
    const auto relative = r.target.lexically_relative(names.saveDir()).generic_u8string();
    return std::string(relative.begin(), relative.end());
}

TEST(RestoreNames, KeptFoldersLandInsideTheSaveFolderAndNothingIsReplacedOnASecondRun)
{
    TempDir dir;
    const auto save = dir / "save";
    std::filesystem::create_directory(save);
    const std::string tooLong(300, 'x');
    struct Case {
        std::string folder, name, first, second;
    };
    const std::vector<Case> cases = {
        {"E:\\Docs\\Old\\", "a.txt", "Docs/Old/a.txt", "Docs/Old/a(1).txt"},
        // Two of one name in one folder: the second run finds both names taken there.
        {"E:\\Docs\\", "a.txt", "Docs/a.txt", "Docs/a(2).txt"},
        {"E:\\Docs\\", "a.txt", "Docs/a(1).txt", "Docs/a(3).txt"},
        {"E:\\", "a.txt", "a.txt", "a(1).txt"},
        // A reused record's unknown folder, dots that would climb, a FAT orphan's stand-in name.
        {"E:\\??\\", "b.txt", "__/b.txt", "__/b(1).txt"},
        {"E:\\..\\..\\", "c.txt", "_/_/c.txt", "_/_/c(1).txt"},
        {"E:\\Folder 12\\Alpha\\", "d.txt", "Folder 12/Alpha/d.txt", "Folder 12/Alpha/d(1).txt"},
        {"E:\\a:b\\c?d*\\CON\\ . \\", "e:f.txt", "a_b/c_d_/_CON/_/e_f.txt", "a_b/c_d_/_CON/_/e_f(1).txt"},
        {"E:\\\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE\\", "\xE2\x80\xAEgpj.exe", "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE/gpj.exe",
         "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE/gpj(1).exe"},
        // A folder the host cannot make leaves its file in the nearest folder above it.
        {"E:\\Docs\\" + tooLong + "\\", "deep.txt", "Docs/deep.txt", "Docs/deep(1).txt"},
    };
    std::map<std::string, std::vector<std::byte>> firstBytes;
    for (const bool second : {false, true}) {
        RestoreNames names(save);
        names.keepFolders(true);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto& c = cases[i];
            const std::vector<std::byte> bytes {static_cast<std::byte>(i), static_cast<std::byte>(second)};
            EXPECT_EQ(restoreInto(names, c.folder, c.name, bytes), second ? c.second : c.first) << c.folder << c.name;
            if (!second)
                firstBytes[c.first] = bytes;
        }
    }
    // Every file of the first run still holds its bytes, and everything made lies inside.
    for (const auto& [relative, bytes] : firstBytes)
        EXPECT_EQ(test::readFile(save / platform::pathFromUtf8(relative)), bytes) << relative;
    std::size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(save)) {
        EXPECT_EQ(e.path().string().find("(incomplete)"), std::string::npos) << e.path();
        files += e.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 2 * cases.size());
    std::size_t beside = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++beside;
    EXPECT_EQ(beside, 1u);
}

TEST(RestoreNames, ANameHeldByAFileIsPassedOverAndAFlatRunMakesNoFolders)
{
    TempDir dir;
    test::writeFile(dir / "Docs", bytesOf({5}));
    test::writeFile(dir / "Docs(1)", bytesOf({6}));
    RestoreNames names(dir.path());
    names.keepFolders(true);
    EXPECT_EQ(restoreInto(names, "E:\\Docs\\", "a.txt", bytesOf({1})), "Docs(2)/a.txt");
    EXPECT_EQ(restoreInto(names, "E:\\Docs\\Sub\\", "a.txt", bytesOf({2})), "Docs(2)/Sub/a.txt");
    EXPECT_EQ(test::readFile(dir / "Docs"), bytesOf({5}));
    EXPECT_EQ(test::readFile(dir / "Docs(1)"), bytesOf({6}));

    // Folders are kept only when asked for.
    RestoreNames flat(dir.path());
    EXPECT_EQ(restoreInto(flat, "E:\\Other\\", "a.txt", bytesOf({3})), "a.txt");
    EXPECT_FALSE(std::filesystem::exists(dir / "Other"));
}

TEST(SafeFileName, OneRuleForWindowsAndPosixKeepsEveryFileInsideTheSaveFolder)
{
    struct Case {
        const char* name;
        const char* safe;
    };
    const Case cases[] = {
        {"photo.jpg", "photo.jpg"},
        {"X:pwn.txt", "X_pwn.txt"},
        {"C:evil.txt", "C_evil.txt"},
        {"..\\..\\up.txt", ".._.._up.txt"},
        {"../up.txt", ".._up.txt"},
        {"a<b>c\"d|e?f*g.txt", "a_b_c_d_e_f_g.txt"},
        {"tab\there.txt", "tab_here.txt"},
        {"NUL", "_NUL"},
        {"con", "_con"},
        {"Con.txt", "_Con.txt"},
        {"nul .txt", "_nul .txt"},
        {"COM1.log", "_COM1.log"},
        {"lpt9", "_lpt9"},
        {"COM10.txt", "COM10.txt"},
        {"COM\xC2\xB9.txt", "_COM\xC2\xB9.txt"},
        {"console.txt", "console.txt"},
        {"report.doc.", "report.doc"},
        {"report.doc . . ", "report.doc"},
        {"photo\xE2\x80\xAEgpj.exe", "photogpj.exe"},  // U+202E would show it as "photoexe.jpg"
        {"a\xE2\x81\xA6" "b\xE2\x81\xA9.txt", "ab.txt"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {" ", "_"},
        {"\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE.jpg", "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE.jpg"},
    };
    TempDir dir;
    RestoreNames names(dir / "save");
    std::filesystem::create_directory(dir / "save");
    for (const auto& c : cases) {
        EXPECT_EQ(safeFileName(c.name), c.safe) << c.name;
        // Each lands as a new file directly inside the save folder, whatever the system.
        auto t = names.begin(c.name, 3);
        ASSERT_TRUE(t.isOpen()) << c.name << ": " << t.error();
        const auto r = names.finish(t, true);
        ASSERT_EQ(r.status, RestoreStatus::Restored) << c.name;
        EXPECT_EQ(r.target.parent_path(), dir / "save") << c.name;
    }
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "save")) {
        EXPECT_TRUE(e.is_regular_file()) << e.path();
        ++files;
    }
    EXPECT_EQ(files, std::size(cases));
    // Nothing was made beside the save folder.
    std::size_t beside = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++beside;
    EXPECT_EQ(beside, 1u);
    EXPECT_EQ(incompleteName("photo.jpg"), "photo (incomplete).jpg");
    EXPECT_EQ(incompleteName("a.tar.gz"), "a.tar (incomplete).gz");
    EXPECT_EQ(incompleteName("README"), "README (incomplete)");
    EXPECT_EQ(incompleteName(".profile"), ".profile (incomplete)");
}

}  // namespace
}  // namespace tallowin
