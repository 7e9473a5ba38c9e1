// An NTFS volume of 2200 GiB, made by mkntfs in a sparse image file: the geometry read from it
// matches what The Sleuth Kit reads, and a file deleted through the ntfs-3g driver, whose MFT
// record and data lie beyond sector 2^32, is found and restored byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/mft_scan.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_restore.h"
#include "platform/raw_volume.h"
#include "support/restore_text.h"
#include "support/test_support.h"
#include "unit/ntfs_test_volume.h"

namespace tallowin {
namespace {

using test::randomBytes;
using test::Unmount;

constexpr std::uint64_t kMiB = std::uint64_t {1} << 20;
// Byte 2^41: sector 2^32 of a volume of 512-byte sectors.
constexpr std::uint64_t kTwoTiB = std::uint64_t {1} << 41;

std::vector<std::byte> readRange(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t length)
{
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<std::byte> out(length);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(length));
    return out;
}

// The first number a pattern's group captures in a tool's output; empty when there is none.
std::optional<std::uint64_t> numberAfter(const std::string& text, const std::string& pattern)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern)))
        return std::nullopt;
    return std::stoull(m[1].str());
}

// What would show that the image was written to: reading all 2200 GiB of it takes too long,
// so this compares its size and modification time and the bytes of the regions the scan and
// the restore read: the first 16 MiB (boot sector, the MFT's first extent, the system files
// after it) and 64 MiB from sector 2^32 on (the MFT extent and the file data ntfs-3g put there).
struct ImageFingerprint {
    explicit ImageFingerprint(const std::filesystem::path& image)
        : size(std::filesystem::file_size(image)),
          modified(std::filesystem::last_write_time(image)),
          start(readRange(image, 0, 16 * kMiB)),
          far(readRange(image, kTwoTiB, kFarBytes))
    {
    }
    bool operator==(const ImageFingerprint&) const = default;

    static constexpr std::uint64_t kFarBytes = 64 * kMiB;
    std::uint64_t size;
    std::filesystem::file_time_type modified;
    std::vector<std::byte> start;
    std::vector<std::byte> far;
};

TEST(LargeVolumes, NtfsImageAboveTwoTiB)
{
    for (const char* tool : {"truncate", "mkntfs", "ntfs-3g", "fsstat", "istat", "fls"})
        if (!test::haveTool(tool))
            GTEST_SKIP() << "needs " << tool;
    if (!test::isRoot())
        GTEST_SKIP() << "needs root to mount the image through ntfs-3g";
    test::TempDir dir;
    const auto image = dir / "large.img";
    if (test::run("truncate -s 2200G " + test::quote(image)).status != 0)
        GTEST_SKIP() << "the file system under " << dir.path() << " cannot hold a sparse file of 2200 GiB";
    // The quick format writes the system files only, about 140 MiB (the cluster bitmap is 69 MiB).
    if (std::filesystem::space(dir.path()).available < 1024 * kMiB)
        GTEST_SKIP() << "needs 1 GiB of free disk under " << dir.path();
    ASSERT_EQ(test::run("mkntfs -Q -F -q " + test::quote(image)).status, 0);

    const auto fsstat = test::run("fsstat " + test::quote(image)).out;
    const auto sectorSize = numberAfter(fsstat, R"(Sector Size: (\d+))");
    const auto clusterSize = numberAfter(fsstat, R"(Cluster Size: (\d+))");
    const auto lastSector = numberAfter(fsstat, R"(Total Sector Range: 0 - (\d+))");
    const auto lastCluster = numberAfter(fsstat, R"(Total Cluster Range: 0 - (\d+))");
    const auto mftCluster = numberAfter(fsstat, R"(First Cluster of MFT: (\d+))");
    ASSERT_TRUE(sectorSize && clusterSize && lastSector && lastCluster && mftCluster) << fsstat;
    ASSERT_GT(*lastSector + 1, std::uint64_t {1} << 32);

    // ntfs-3g places new MFT records and data after what is in use: with the cluster bitmap's
    // first 2 TiB marked as used, the file written below and the MFT records it needs lie
    // beyond sector 2^32.
    const auto bitmap = test::run("istat " + test::quote(image) + " 6").out;
    const auto bitmapBytes = numberAfter(bitmap, R"(Type: \$DATA \(128-\d+\)[^\n]*size: (\d+))");
    const auto bitmapCluster = numberAfter(bitmap, R"(Type: \$DATA \(128-\d+\)[^\n]*\n(\d+))");
    ASSERT_TRUE(bitmapBytes && bitmapCluster) << bitmap;
    const std::uint64_t markedBytes = kTwoTiB / *clusterSize / 8;
    ASSERT_GT(*bitmapBytes, markedBytes);
    {
        std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(*bitmapCluster * *clusterSize));
        const std::vector<char> used(kMiB, static_cast<char>(0xFF));
        for (std::uint64_t done = 0; done < markedBytes; done += used.size())
            out.write(used.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(used.size(), markedBytes - done)));
        ASSERT_TRUE(out.good());
    }

    const auto mountPoint = dir / "mnt";
    std::filesystem::create_directory(mountPoint);
    Unmount guard {mountPoint};
    if (test::run("ntfs-3g " + test::quote(image) + " " + test::quote(mountPoint)).status != 0)
        GTEST_SKIP() << "cannot mount through FUSE here";
    guard.mounted = true;
    const auto content = randomBytes(300000, 11);
    std::filesystem::create_directory(mountPoint / "far");
    test::writeFile(mountPoint / "far" / "far.bin", content);
    test::writeFile(mountPoint / "far" / "kept.txt", randomBytes(2000, 12));
    std::filesystem::remove(mountPoint / "far" / "far.bin");
    ASSERT_EQ(test::run("umount " + test::quote(mountPoint)).status, 0);
    guard.mounted = false;
    const ImageFingerprint before(image);

    test::NtfsHarness h(std::make_shared<test::VolumeBytes>());
    VolumeAccess volume([&](std::string_view) { return platform::openRawVolume(image); }, [](std::string_view) { return true; });
    volume.state.Drive = "X:";
    ASSERT_EQ(volume.GetFileSystem("X:"), kFsNtfs);
    ASSERT_TRUE(ReadNTFSGeometry(volume, h.ntfs, dir / "Quenwood.ini"));
    const auto& v = volume.state;
    EXPECT_EQ(v.BytesPerSector, *sectorSize);
    EXPECT_EQ(v.BytesPerCluster, *clusterSize);
    EXPECT_EQ(v.SectorCount, *lastSector + 1);
    EXPECT_EQ(v.ClusterCount, *lastCluster + 1);
    EXPECT_EQ(h.ntfs.MFTStart, *mftCluster);

    ASSERT_TRUE(LocateMFT(volume, h.ntfs));
    ASSERT_GE(h.ntfs.MFTRunCount(), 2u);
    EXPECT_EQ(h.ntfs.MFTRunStart.front(), *mftCluster);
    // The fixture's point: the MFT continues beyond sector 2^32, inside the fingerprint.
    const auto farMft = ClusterToSectorNTFS(v, h.ntfs.MFTRunStart.back()) * v.BytesPerSector;
    ASSERT_GE(farMft, kTwoTiB);
    EXPECT_LE(farMft + h.ntfs.MFTRunLength.back() * v.BytesPerCluster, kTwoTiB + ImageFingerprint::kFarBytes);

    ScanContext ctx {volume, h.results, h.ScanActive, h.pump, h.progress, h.files};
    NTFSFind1(ctx, h.ntfs, Sender::QuickScan);
    const auto finds = test::allFinds(h.results);
    ASSERT_EQ(finds.size(), 1u);
    const auto& [name, value] = finds.front();
    const auto& find = value;
    EXPECT_EQ(name, "far.bin");
    EXPECT_EQ(find.folder, "X:\\far\\");
    EXPECT_EQ(find.size, content.size());

    // The Sleuth Kit lists the same record as the one deleted file.
    std::map<std::uint64_t, std::string> fls;
    std::istringstream in(test::run("fls -r -d -p " + test::quote(image)).out);
    const std::regex entry(R"(^[-r]/r \* (\d+)-128-\d+:\t(.*)$)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, entry))
            fls[std::stoull(m[1].str())] = m[2].str();
    }
    EXPECT_EQ(fls, (std::map<std::uint64_t, std::string> {{find.locator / h.ntfs.MFTRecordSize, "far/far.bin"}}));

    // Its data lies beyond sector 2^32 too, and comes back byte for byte.
    DecodeFileRecord(h.ntfs, volume, find.locator);
    ASSERT_FALSE(h.ntfs.MFTFile.ClusterList.empty());
    for (const auto& e : h.ntfs.MFTFile.ClusterList) {
        const auto at = ClusterToSectorNTFS(v, e.firstCluster) * v.BytesPerSector;
        EXPECT_GE(at, kTwoTiB);
        EXPECT_LE(at + e.clusterCount * v.BytesPerCluster, kTwoTiB + ImageFingerprint::kFarBytes);
    }
    const auto saveDir = dir / "restored";
    std::filesystem::create_directory(saveDir);
    h.ScanActive = true;
    const auto r = test::restoreInto(ReadContext {volume, h.ScanActive, h.pump}, h.ntfs, {name, value}, saveDir);
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    EXPECT_EQ(test::readFile(r.target), content);

    EXPECT_TRUE(ImageFingerprint(image) == before);
}

}  // namespace
}  // namespace tallowin
