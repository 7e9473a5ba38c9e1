// The NTFS engine on volumes made by other tools, checked against The Sleuth Kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/mft_scan.h"
#include "engine/ntfs/ntfs_deep_scan.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_restore.h"
#include "platform/raw_volume.h"
#include "support/test_support.h"
#include "unit/ntfs_test_volume.h"
#include "integration/ntfs_image_drive.h"

namespace tallowin {
namespace {

using test::ImageDrive;

std::uint64_t fsstatNumber(const std::string& text, const std::string& pattern)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern)))
        return UINT64_MAX;
    return std::stoull(m[1].str());
}

// The MFT's clusters as `istat` lists them for record 0, as (first, count) runs.
std::vector<std::pair<std::uint64_t, std::uint64_t>> istatMftRuns(const std::filesystem::path& image)
{
    const auto out = test::run("istat " + test::quote(image) + " 0").out;
    const auto at = out.find("Type: $DATA");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    if (at == std::string::npos)
        return runs;
    std::istringstream in(out.substr(out.find('\n', at) + 1));
    std::string line;
    while (std::getline(in, line) && line.rfind("Type:", 0) != 0) {
        std::istringstream words(line);
        std::uint64_t c = 0;
        while (words >> c) {
            if (!runs.empty() && runs.back().first + runs.back().second == c)
                ++runs.back().second;
            else
                runs.emplace_back(c, 1);
        }
    }
    return runs;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> coalesced(const NtfsState& ntfs)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    for (std::size_t i = 0; i < ntfs.MFTRunCount(); ++i) {
        if (!runs.empty() && runs.back().first + runs.back().second == ntfs.MFTRunStart[i])
            runs.back().second += ntfs.MFTRunLength[i];
        else
            runs.emplace_back(ntfs.MFTRunStart[i], ntfs.MFTRunLength[i]);
    }
    return runs;
}

// The records of the deleted files that `fls -r -d` lists and the scan is meant to report:
// regular files from record 28 on whose name has a "." and neither starts with "$" nor holds ".tmp".
std::set<std::uint64_t> flsDeletedFiles(const std::filesystem::path& image)
{
    std::set<std::uint64_t> records;
    std::istringstream in(test::run("fls -r -d -p " + test::quote(image)).out);
    std::string line;
    const std::regex entry(R"(^[-r]/r \* (\d+)(-\d+-\d+)?:\t(.*)$)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, entry) || line.find("(realloc)") != std::string::npos)
            continue;
        const auto record = std::stoull(m[1].str());
        const auto path = m[3].str();
        const auto name = path.substr(path.rfind('/') + 1);
        if (record >= 28 && name.find('.') != std::string::npos && name[0] != '$' && name.find(".tmp") == std::string::npos)
            records.insert(record);
    }
    return records;
}

template <typename Drive>
std::set<std::uint64_t> foundRecords(const Drive& d)
{
    std::set<std::uint64_t> records;
    for (const auto& [name, value] : test::allFinds(d.results))
        records.insert(value.locator / d.ntfs.MFTRecordSize);
    return records;
}

void expectGeometryLikeFsstat(const std::string& fixture)
{
    if (!test::haveTool("fsstat"))
        GTEST_SKIP() << "The Sleuth Kit is not installed";
    test::TempDir dir;
    const auto image = test::unpackFixture(fixture, dir.path());
    const auto fsstat = test::run("fsstat " + test::quote(image)).out;
    ImageDrive d(image);
    ASSERT_EQ(d.volume.GetFileSystem("X:"), kFsNtfs);
    ASSERT_TRUE(ReadNTFSGeometry(d.volume, d.ntfs, dir / "Quenwood.ini"));
    const auto& v = d.volume.state;
    EXPECT_EQ(v.BytesPerSector, fsstatNumber(fsstat, R"(Sector Size: (\d+))"));
    EXPECT_EQ(v.BytesPerCluster, fsstatNumber(fsstat, R"(Cluster Size: (\d+))"));
    EXPECT_EQ(v.SectorCount, fsstatNumber(fsstat, R"(Total Sector Range: 0 - (\d+))") + 1);
    EXPECT_EQ(v.ClusterCount, fsstatNumber(fsstat, R"(Total Cluster Range: 0 - (\d+))") + 1);
    EXPECT_EQ(d.ntfs.MFTStart, fsstatNumber(fsstat, R"(First Cluster of MFT: (\d+))"));
    std::smatch serial;
    ASSERT_TRUE(std::regex_search(fsstat, serial, std::regex(R"(Volume Serial Number: ([0-9A-F]+))")));
    EXPECT_EQ(d.ntfs.VolumeSerial, std::stoull(serial[1].str(), nullptr, 16));

    ASSERT_TRUE(LocateMFT(d.volume, d.ntfs));
    EXPECT_EQ(d.ntfs.MFTRecordSize, fsstatNumber(fsstat, R"(Size of MFT Entries: (\d+) bytes)"));
    EXPECT_EQ(coalesced(d.ntfs), istatMftRuns(image));
    EXPECT_EQ(d.ntfs.MFTRunStart.front(), d.ntfs.MFTStart);

    // The scan reads the whole table and ends; neither volume holds a deleted user file.
    auto ctx = d.context();
    NTFSFind1(ctx, d.ntfs, Sender::QuickScan);
    // fsstat's range ends one past the last record: The Sleuth Kit adds a virtual orphan folder.
    EXPECT_EQ(d.ntfs.MFTSize / d.ntfs.MFTRecordSize, fsstatNumber(fsstat, R"(Range: 0 - (\d+))"));
    EXPECT_EQ(d.results.FilesScanned, d.ntfs.MFTSize / d.ntfs.MFTRecordSize - 1);
    EXPECT_EQ(d.results.FilesFound, 0u);
    EXPECT_EQ(flsDeletedFiles(image), foundRecords(d));

    // Geometry again: the section written by the first read is used.
    ASSERT_TRUE(ReadNTFSGeometry(d.volume, d.ntfs, dir / "Quenwood.ini"));
    EXPECT_EQ(d.ntfs.MFTStart, fsstatNumber(fsstat, R"(First Cluster of MFT: (\d+))"));
}

TEST(NtfsFixtures, Ntfs3GeometryAndMftAgreeWithFsstat) { expectGeometryLikeFsstat("ntfs3.raw.gz"); }
TEST(NtfsFixtures, Windows10GeometryAndMftAgreeWithFsstat) { expectGeometryLikeFsstat("win10-ntfs.vol.gz"); }

TEST(NtfsFixtures, DeletedFileOfABareMftGetsItsWholeFolder)
{
    test::TempDir dir;
    const auto mft = test::readFile(test::unpackFixture("deleted.mft.gz", dir.path()));
    ASSERT_EQ(mft.size(), 256u * 1024);
    // Record 0 places the MFT at cluster 87125 (64 clusters of 4 KiB): put it there in a sparse
    // image whose boot sector says so.
    const std::uint64_t mftCluster = 87125, clusters = 90000;
    const auto image = dir / "volume.img";
    {
        std::ofstream out(image, std::ios::binary);
        const auto boot = test::ntfsBootSector(512, 8, clusters * 8, mftCluster);
        out.write(reinterpret_cast<const char*>(boot.data()), static_cast<std::streamsize>(boot.size()));
        out.seekp(static_cast<std::streamoff>(mftCluster * 4096));
        out.write(reinterpret_cast<const char*>(mft.data()), static_cast<std::streamsize>(mft.size()));
    }
    std::filesystem::resize_file(image, clusters * 4096);

    ImageDrive d(image);
    ASSERT_TRUE(ReadNTFSGeometry(d.volume, d.ntfs, {}));
    ASSERT_TRUE(LocateMFT(d.volume, d.ntfs));
    EXPECT_EQ(d.ntfs.MFTRunStart, (std::vector<std::uint64_t> {mftCluster}));
    EXPECT_EQ(d.ntfs.MFTRunLength, (std::vector<std::uint64_t> {64}));
    auto ctx = d.context();
    NTFSFind1(ctx, d.ntfs, Sender::QuickScan);
    const auto finds = test::allFinds(d.results);
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].name, "file.txt");
    const auto& value = finds[0].find;
    EXPECT_EQ(value.folder, "X:\\1\\2\\3\\4\\");
    EXPECT_EQ(value.locator, 47u * 1024);

    // Its record decodes alike twice, and the fixups are in place.
    DecodeFileRecord(d.ntfs, d.volume, 47 * 1024);
    const auto first = d.ntfs.MFTFile;
    DecodeFileRecord(d.ntfs, d.volume, 47 * 1024);
    EXPECT_EQ(d.ntfs.MFTFile.FSize, first.FSize);
    EXPECT_EQ(d.ntfs.MFTFile.ResidentBuf, first.ResidentBuf);
    EXPECT_EQ(d.ntfs.MFTFile.ClusterList, first.ClusterList);
    EXPECT_EQ(d.ntfs.MFTFile.FSize, value.size);
}

// Whether this process maps `file` into its memory.
bool mapsFile(const std::filesystem::path& file)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const auto name = std::filesystem::canonical(file).string();
    while (std::getline(maps, line))
        if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
            return true;
    return false;
}

// The quick scan reads an image file's MFT through a buffer and never maps the file (a page of
// a file cut short faults where a read fails). The same bytes held in memory must give the same
// finds and every restored file alike; neither the scan nor the restores may change the file.
TEST(NtfsFixtures, ImageFileAndMemoryGiveTheSameScanAndRestores)
{
    for (const std::string fixture : {"generated/ntfs-basic.img.gz", "ntfs3.raw.gz"}) {
        SCOPED_TRACE(fixture);
        test::TempDir dir;
        const auto image = test::unpackFixture(fixture, dir.path());
        std::filesystem::create_directories(dir / "mapped");
        std::filesystem::create_directories(dir / "read");
        const auto hash = test::sha256File(image);

        ImageDrive mapped(image);  // the image file
        ASSERT_TRUE(mapped.prepare());
        auto mappedCtx = mapped.context();
        NTFSFind1(mappedCtx, mapped.ntfs, Sender::QuickScan);

        auto bytes = std::make_shared<test::VolumeBytes>();
        bytes->bytes = test::readFile(image);
        test::NtfsHarness read(bytes);
        ASSERT_TRUE(ReadNTFSGeometry(read.volume, read.ntfs, {}) && LocateMFT(read.volume, read.ntfs));
        auto readCtx = read.context();
        NTFSFind1(readCtx, read.ntfs, Sender::QuickScan);

        EXPECT_FALSE(mapsFile(image)) << "the image file is mapped";
        ASSERT_EQ(mapped.ntfs.MFTSize, read.ntfs.MFTSize);
        const auto finds = test::allFinds(mapped.results);
        EXPECT_EQ(finds, test::allFinds(read.results));
        EXPECT_EQ(finds.empty(), fixture != "generated/ntfs-basic.img.gz");

        for (std::size_t i = 0; i < finds.size(); ++i) {
            const auto& row = finds[i];
            const auto fromMapped = test::restoreInto(mapped.reader(), mapped.ntfs, row, dir / "mapped", i);
            const auto fromRead = test::restoreInto(read.reader(), read.ntfs, row, dir / "read", i);
            EXPECT_EQ(fromMapped.status, fromRead.status) << row.name;
            EXPECT_FALSE(mapsFile(image)) << "a restore mapped the image file";
            if (fromMapped.status == RestoreStatus::Restored) {
                EXPECT_EQ(test::sha256File(fromMapped.target), test::sha256File(fromRead.target)) << row.name;
            }
        }
        EXPECT_EQ(test::sha256File(image), hash) << "the scan or a restore changed the image";
    }
}

// An image cut short after the scan opened it (a copy still being written, a file another
// program truncates): the records past the cut read as failures, never as a signal, the
// records before it are listed as before, and a find whose data lay past the cut is not called
// restored.
TEST(NtfsFixtures, AnImageCutShortDuringTheScanEndsItCleanly)
{
    test::TempDir dir;
    const auto image = test::unpackFixture("generated/ntfs-basic.img.gz", dir.path());
    ImageDrive whole(image);
    ASSERT_TRUE(whole.prepare());
    auto wholeCtx = whole.context();
    NTFSFind1(wholeCtx, whole.ntfs, Sender::QuickScan);
    const auto all = test::allFinds(whole.results);
    ASSERT_FALSE(all.empty());

    ImageDrive cut(image);
    ASSERT_TRUE(cut.prepare());
    const auto& v = cut.volume.state;
    const std::uint64_t mftAt = cut.ntfs.MFTRunStart.at(0) * v.BytesPerCluster;
    // In the middle of the deleted files' records, which lie in the MFT's first extent here.
    std::vector<std::uint64_t> records;
    for (const auto& row : all)
        records.push_back(row.find.locator);
    std::sort(records.begin(), records.end());
    const std::uint64_t cutAt = records[records.size() / 2];
    ASSERT_LT(cutAt, cut.ntfs.MFTRunLength.at(0) * v.BytesPerCluster);
    std::filesystem::resize_file(image, mftAt + cutAt);
    auto cutCtx = cut.context();
    NTFSFind1(cutCtx, cut.ntfs, Sender::QuickScan);
    NTFSFind2(cutCtx, cut.ntfs, Sender::AdvancedScan);
    const auto listed = test::allFinds(cut.results);
    EXPECT_LT(listed.size(), all.size());
    std::filesystem::create_directories(dir / "cut");
    std::filesystem::create_directories(dir / "whole");
    const auto wholeBytes = test::unpackFixture("generated/ntfs-basic.img.gz", dir / "whole");
    ImageDrive reference(wholeBytes);
    ASSERT_TRUE(reference.prepare());
    int restored = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto fromCut = test::restoreInto(cut.reader(), cut.ntfs, listed[i], dir / "cut", i);
        if (fromCut.status != RestoreStatus::Restored)
            continue;
        ++restored;
        const auto fromWhole = test::restoreInto(reference.reader(), reference.ntfs, listed[i], dir / "whole", i);
        ASSERT_EQ(fromWhole.status, RestoreStatus::Restored) << listed[i].name;
        EXPECT_EQ(test::sha256File(fromCut.target), test::sha256File(fromWhole.target)) << listed[i].name;
    }
    EXPECT_LT(restored, static_cast<int>(listed.size())) << "every find's data lay before the cut";
}

}  // namespace
}  // namespace tallowin
