// The NTFS deep scan on volumes made by the real tools: what it lists against the manifest of a
// volume formatted over, what its finds restore to, and that the volume is never changed.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/mft_scan.h"
#include "engine/ntfs/ntfs_deep_scan.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_restore.h"
#include "platform/raw_volume.h"
#include "support/manifest.h"
#include "support/restore_text.h"
#include "support/test_support.h"
#include "unit/ntfs_test_volume.h"
#include "integration/ntfs_image_drive.h"

namespace tallowin {
namespace {

using test::ImageDrive;

// "/Projects/Alpha/" as the scans write it on drive X:.
std::string drivePath(const std::string& folder)
{
    std::string path = "X:" + folder;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The finds of a store by listed path + name; the same file listed twice shows as a count of 2.
std::map<std::string, std::vector<ResultRow>> findsByPlace(const ResultsStore& store)
{
    std::map<std::string, std::vector<ResultRow>> out;
    for (const auto& row : test::allFinds(store))
        out[row.find.folder + row.name].push_back(row);
    return out;
}

std::multimap<std::string, ResultRow> findsByName(const ResultsStore& store)
{
    std::multimap<std::string, ResultRow> out;
    for (const auto& row : test::allFinds(store))
        out.emplace(row.name, row);
    return out;
}

class NtfsDeepScanReformatted : public ::testing::Test {
protected:
    void SetUp() override
    {
        image = test::unpackFixture("generated/ntfs-reformatted.img.gz", dir.path());
        manifest = test::readManifest(test::sourceDir() / "tests/fixtures/generated/ntfs-reformatted.manifest.tsv");
        ASSERT_FALSE(manifest.empty());
        imageHash = test::sha256File(image);
    }

    test::TempDir dir;
    std::filesystem::path image;
    std::vector<test::ManifestEntry> manifest;
    std::string imageHash;
};

TEST_F(NtfsDeepScanReformatted, ListsTheFilesOfTheOldVolumeAndRestoresThem)
{
    ImageDrive d(image);
    ASSERT_TRUE(d.prepare());
    auto ctx = d.context();
    NTFSFind2(ctx, d.ntfs, Sender::AdvancedScan);
    EXPECT_FALSE(d.ScanActive.load());

    const auto byPlace = findsByPlace(d.results);
    const auto byName = findsByName(d.results);
    const auto saveDir = dir / "saved";
    std::filesystem::create_directories(saveDir);
    d.ScanActive = true;  // as a recovery run sets it
    int deepRows = 0;
    for (const auto& e : manifest) {
        SCOPED_TRACE(e.folder + e.name);
        if (e.has("dir"))
            continue;
        if (e.has("live")) {
            EXPECT_FALSE(byPlace.contains(drivePath(e.folder) + e.name));
            continue;
        }
        if (e.has("stale")) {
            // Live when the volume was formatted over: its record is still marked in use, but it
            // lies outside the new MFT, so the file is lost like a deleted one.
            const auto it = byPlace.find(drivePath(e.folder) + e.name);
            ASSERT_NE(it, byPlace.end());
            EXPECT_EQ(it->second.front().find.size, e.size);
            const auto result = test::restoreInto(d.reader(), d.ntfs, it->second.front(), saveDir);
            EXPECT_EQ(result.status, RestoreStatus::Restored) << test::describe(result);
            EXPECT_EQ(test::sha256File(result.target), e.sha256);
            continue;
        }
        if (!e.has("deep") || e.has("filtered"))
            continue;
        ++deepRows;
        const ResultRow* find = nullptr;
        if (e.has("parent-lost")) {
            const auto [from, to] = byName.equal_range(e.name);
            ASSERT_EQ(std::distance(from, to), 1);
            find = &from->second;
        } else {
            const auto it = byPlace.find(drivePath(e.folder) + e.name);
            ASSERT_NE(it, byPlace.end());
            ASSERT_EQ(it->second.size(), 1u);
            find = &it->second.front();
        }
        EXPECT_EQ(find->find.size, e.size);
        if (!e.has("intact"))
            continue;
        const auto result = test::restoreInto(d.reader(), d.ntfs, *find, saveDir);
        EXPECT_EQ(result.status, RestoreStatus::Restored);
        EXPECT_EQ(test::sha256File(result.target), e.sha256);
    }
    EXPECT_GT(deepRows, 0);
    EXPECT_EQ(test::sha256File(image), imageHash);
}

TEST_F(NtfsDeepScanReformatted, TheRecordScanReachesNoneOfThem)
{
    ImageDrive d(image);
    ASSERT_TRUE(d.prepare());
    auto ctx = d.context();
    NTFSFind1(ctx, d.ntfs, Sender::QuickScan);
    const auto byName = findsByName(d.results);
    for (const auto& e : manifest) {
        if (e.has("deep")) {
            EXPECT_FALSE(byName.contains(e.name)) << e.name;
        }
    }
    EXPECT_EQ(test::sha256File(image), imageHash);
}

// ntfs-basic's MFT spans many sampling steps, so neighbouring samples give overlapping regions:
// still every deleted file the deep scan keeps is listed once, in its folder.
TEST(NtfsDeepScanBasic, ListsEachDeletedFileOnceThoughSamplesOverlap)
{
    test::TempDir dir;
    const auto image = test::unpackFixture("generated/ntfs-basic.img.gz", dir.path());
    const auto manifest = test::readManifest(test::sourceDir() / "tests/fixtures/generated/ntfs-basic.manifest.tsv");
    ImageDrive d(image);
    ASSERT_TRUE(d.prepare());
    const auto mftClusters = d.ntfs.MFTRunLength.front();
    ASSERT_GT(mftClusters, 2 * deepSampleStep(d.volume.state.ClusterCount, d.volume.state.BytesPerCluster));
    auto ctx = d.context();
    NTFSFind2(ctx, d.ntfs, Sender::AdvancedScan);

    std::map<std::string, int> expected, listed;
    for (const auto& e : manifest) {
        if (!e.has("deleted") || e.has("dir") || e.size == 0 || e.name.front() == '$'
            || e.name.find(".tmp") != std::string::npos)
            continue;
        ++expected[drivePath(e.folder) + e.name];
    }
    for (const auto& [key, find] : test::allFinds(d.results))
        ++listed[find.folder + find.name];
    for (const auto& [place, count] : expected)
        EXPECT_EQ(listed[place], count) << place;
}

// Volumes made by other systems: the scan runs to its end, and every find decodes to the size
// it was listed with.
class NtfsDeepScanFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(NtfsDeepScanFixture, RunsThroughAndItsFindsDecode)
{
    test::TempDir dir;
    const auto image = test::unpackFixture(GetParam(), dir.path());
    const auto hash = test::sha256File(image);
    ImageDrive d(image);
    ASSERT_TRUE(ReadNTFSGeometry(d.volume, d.ntfs, {}));
    (void)LocateMFT(d.volume, d.ntfs);  // the deep scan only takes the record size from it
    auto ctx = d.context();
    NTFSFind2(ctx, d.ntfs, Sender::AdvancedScan);
    EXPECT_FALSE(d.ScanActive.load());
    for (const auto& [key, value] : test::allFinds(d.results)) {
        const auto& find = value;
        DecodeFileRecord(d.ntfs, d.volume, find.locator);
        EXPECT_EQ(d.ntfs.MFTFile.FSize, find.size) << key;
        EXPECT_GT(find.size, 0u) << key;
    }
    EXPECT_EQ(test::sha256File(image), hash);
}

INSTANTIATE_TEST_SUITE_P(NtfsDeepScanOtherTools, NtfsDeepScanFixture, ::testing::Values("ntfs3.raw.gz", "win10-ntfs.vol.gz"));

}  // namespace
}  // namespace tallowin
