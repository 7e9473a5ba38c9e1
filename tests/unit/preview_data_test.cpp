// The bytes a preview shows: which finds are refused and how each kind is shown, and the
// data read raw from the generated NTFS and FAT32 volumes against their manifests.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/drive_table.h"
#include "platform/registry.h"
#include "results/preview_data.h"
#include "results/result_rows.h"
#include "scan/app_state.h"
#include "scan/scan_driver.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

using test::TempDir;

TEST(PreviewData, ShapeByExtension)
{
    struct Case {
        const char* name;
        PreviewShape shape;
        const char* picture;
    };
    // Case is ignored and only the last extension counts: "archive.mp3.txt" is text, and "jpeg"
    // and "tif" are not pictures.
    const Case cases[] = {
        {"song.MP3", PreviewShape::FixedPicture, "WAV"}, {"a.wav", PreviewShape::FixedPicture, "WAV"},
        {"clip.mpeg", PreviewShape::FixedPicture, "AVI"}, {"x.mov", PreviewShape::FixedPicture, "AVI"},
        {"setup.exe", PreviewShape::FixedPicture, "EXEDLL"}, {"run.Bat", PreviewShape::FixedPicture, "EXEDLL"},
        {"photo.jpg", PreviewShape::Picture, ""}, {"logo.GIF", PreviewShape::Picture, ""},
        {"scan.bmp", PreviewShape::Bitmap, ""}, {"photo.jpeg", PreviewShape::Text, ""},
        {"page.tif", PreviewShape::Text, ""}, {"readme", PreviewShape::Text, ""},
        {"archive.mp3.txt", PreviewShape::Text, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(previewShapeOf(c.name), c.shape) << c.name;
        EXPECT_EQ(fixedPictureOf(c.name), c.picture) << c.name;
    }
}

TEST(PreviewData, RefusedFindsAreTooLargeOrUnlocated)
{
    struct Case {
        const char* name;
        FindOrigin origin;
        std::uint64_t locator;
        std::uint64_t size;
        bool refused;
    };
    // 1024000 bytes is the largest size accepted; locator 0 or size 0 is refused except for
    // recycle-bin finds and fixed pictures.
    const Case cases[] = {
        {"a.jpg", FindOrigin::FatEntry, 100, 1024000, false},
        {"a.jpg", FindOrigin::MftRecord, 100, 1024001, true},
        {"a.jpg", FindOrigin::FatDeepEntry, 100, 3145728, true},
        {"a.txt", FindOrigin::FatEntry, 0, 100, true},
        {"a.txt", FindOrigin::DeepMftRecord, 100, 0, true},
        {"a.jpg", FindOrigin::RecycleBin, 0, 3145728, false},  // the bin's own file is read
        {"song.mp3", FindOrigin::FatEntry, 0, 0, false},       // a fixed picture reads nothing
    };
    for (const auto& c : cases) {
        Find f;
        f.name = c.name;
        f.origin = c.origin;
        f.locator = c.locator;
        f.size = c.size;
        EXPECT_EQ(previewRefused({c.name, f}), c.refused) << c.name << " " << c.locator << " " << c.size;
    }
}

// Goes through a file so the manifest's hash helper can be reused; each call overwrites the same
// file.
std::string sha256Of(const std::vector<std::byte>& bytes, const TempDir& dir)
{
    const auto file = dir / "preview.bin";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return test::sha256File(file);
}

// `dir` is declared first, so the unpacked image and settings outlive the drives, registry and app
// destroyed before it.
struct ScannedVolume {
    TempDir dir;
    platform::DriveTable drives;
    std::unique_ptr<platform::Registry> registry;
    std::unique_ptr<AppState> app;
    std::vector<ListedFind> finds;

    explicit ScannedVolume(const std::string& fixture)
    {
        // The image is registered as drive E: and scanned whole; the constructor expects the scan
        // to find something.
        const auto image = test::unpackFixture("generated/" + fixture + ".img.gz", dir.path());
        EXPECT_TRUE(drives.add("E:", image));
        registry = std::make_unique<platform::Registry>(dir / "user.reg");
        app = std::make_unique<AppState>(drives, *registry, AppPaths {dir / "Quenwood.ini"});
        ScanRequest request;
        request.driveText = "E: (image)";
        const auto report = app->scan(request);
        EXPECT_EQ(report.outcome, ScanOutcome::Found);
        finds = allFinds(app->results());
    }

    // An empty `folder` matches any folder; the first match wins.
    const ListedFind* find(const std::string& name, const std::string& folder = {}) const
    {
        for (const auto& f : finds)
            if (f.row.name == name && (folder.empty() || slashPath(f.row.find.folder) == folder))
                return &f;
        return nullptr;
    }
};

class PreviewOfVolume : public ::testing::TestWithParam<std::string> {};

// Pictures are read whole; text up to two clusters or extents; what is read is the file's
// own beginning, byte for byte.
TEST_P(PreviewOfVolume, BytesAreTheFilesBeginning)
{
    ScannedVolume v(GetParam());
    const auto manifest = test::readManifest(test::sourceDir() / "tests/fixtures/generated" / (GetParam() + ".manifest.tsv"));
    int checked = 0;
    for (const auto& e : manifest) {
        // Only deleted, intact entries with no flag that would make the listing or contents differ
        // are compared, and none over the preview limit.
        if (!e.has("deleted") || !e.has("intact") || e.has("short-name") || e.has("dup") || e.has("filtered")
            || e.has("late-entry") || e.size > kPreviewLimitBytes)
            continue;
        const auto shape = previewShapeOf(e.name);
        if (shape == PreviewShape::FixedPicture)
            continue;
        const auto* f = v.find(e.name, e.folder);
        if (f == nullptr)
            continue;
        ASSERT_FALSE(previewRefused(f->row)) << e.name;
        const auto read = ReadPreviewBytes(*v.app->session, f->row);
        ASSERT_EQ(read.source, SourceCheck::Same);
        const auto& bytes = read.bytes;
        // Pictures and bitmaps must be whole; text may stop early, so a shorter text read is only
        // checked to be non-empty.
        if (shape != PreviewShape::Text || bytes.size() == e.size) {
            EXPECT_EQ(bytes.size(), e.size) << e.name;
            EXPECT_EQ(sha256Of(bytes, v.dir), e.sha256) << e.name;
        } else {
            EXPECT_LT(bytes.size(), e.size) << e.name;
            EXPECT_GT(bytes.size(), 0u) << e.name;
        }
        ++checked;
    }
    // At least five files must be compared, so a fixture that matches nothing cannot pass.
    EXPECT_GE(checked, 5);
}

INSTANTIATE_TEST_SUITE_P(Generated, PreviewOfVolume, ::testing::Values("ntfs-basic", "fat32-basic"));

TEST(PreviewData, FixedPicturesAndUnknownDrivesReadNothing)
{
    ScannedVolume v("ntfs-basic");
    const auto* song = v.find("Song.mp3");
    ASSERT_NE(song, nullptr);
    EXPECT_TRUE(ReadPreviewBytes(*v.app->session, song->row).bytes.empty());
    // A find whose record offset lies outside the MFT image gives nothing, not stale bytes.
    Find outside;
    outside.name = "x.txt";
    outside.origin = FindOrigin::MftRecord;
    // Far outside this fixture's MFT, so the read must yield nothing.
    outside.locator = 999999999999;
    outside.size = 100;
    EXPECT_TRUE(ReadPreviewBytes(*v.app->session, {"x.txt", outside}).bytes.empty());
}

}  // namespace
}  // namespace tallowin
