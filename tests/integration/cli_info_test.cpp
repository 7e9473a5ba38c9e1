/*
 * Tests the command line's `info` command by running it as a child process and reading its "key:
 * value" output lines with keyValues. Each test builds a command with its own config and cache
 * folders, runs it on real, generated or hand-made images, and checks the reported file system
 * kind, sector and cluster sizes and partition placement, plus exit statuses: 0 on success, 2 for
 * bad usage, 3 for unreadable or missing sources. Images are hashed before and after, so the
 * commands must only read them. Tests that need mkfs.fat or mkntfs skip when the tool is absent.
 */
#include <gtest/gtest.h>

#include <map>

#include "support/test_support.h"

namespace tallowin {
namespace {

using test::quote;
using test::runCli;

// Splits at newlines and keeps each line holding ": ", with the key before its first occurrence
// and the value after; other lines are dropped, and a repeated key keeps its last value. For
// "FsKind: 16\nBytesPerSector: 512" the map is {BytesPerSector: 512, FsKind: 16}.
std::map<std::string, std::string> keyValues(const std::string& text)
{
    std::map<std::string, std::string> kv;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a newline still counts, ending at the text's end.
        if (end == std::string::npos)
            end = text.size();
        const auto line = text.substr(start, end - start);
        if (const auto colon = line.find(": "); colon != std::string::npos)
            kv[line.substr(0, colon)] = line.substr(colon + 2);
        // Skips the newline; after the last line start passes the size and the loop ends.
        start = end + 1;
    }
    return kv;
}

class CliInfo : public ::testing::Test {
protected:
    // Private config and cache folders under the temporary directory keep cached data from other
    // runs out of each test.
    void SetUp() override { env_ = "XDG_CONFIG_HOME=" + quote(dir_ / "config") + " XDG_CACHE_HOME=" + quote(dir_ / "cache") + " "; }
    test::CommandResult info(const std::filesystem::path& image)
    {
        return test::run(env_ + quote(TALLOWIN_CLI) + " --no-auto-drives info " + quote(image));
    }
    test::TempDir dir_;
    std::string env_;
};

TEST_F(CliInfo, ReportsTheKindOfRealImages)
{
    // Fixture file name to the FsKind value its output must report.
    const std::map<std::string, std::string> expected {
        {"fat12.raw.gz", "16"}, {"fat16.raw.gz", "16"}, {"fat_deleted_dir.raw.gz", "32"},
        {"ntfs3.raw.gz", "64"}, {"win10-ntfs.vol.gz", "64"},
    };
    for (const auto& [fixture, kind] : expected) {
        const auto image = test::unpackFixture(fixture, dir_.path());
        const auto hashBefore = test::sha256File(image);
        const auto r = info(image);
        EXPECT_EQ(r.status, 0) << fixture << r.err;
        const auto kv = keyValues(r.out);
        // The count guard makes a missing key compare as empty instead of throwing from at().
        EXPECT_EQ(kv.count("FsKind") ? kv.at("FsKind") : "", kind) << fixture << "\n" << r.out;
        EXPECT_EQ(kv.count("BytesPerSector") ? kv.at("BytesPerSector") : "", "512") << fixture;
        // The hash must be unchanged: info only reads the image.
        EXPECT_EQ(test::sha256File(image), hashBefore) << fixture << " was changed";
    }
}

TEST_F(CliInfo, RefusesWhatItCannotRead)
{
    const auto zeros = dir_ / "zeros.img";
    // One MiB of zeros: no boot sector at all.
    test::writeFile(zeros, std::vector<std::byte>(1 << 20));
    // A boot sector with the exFAT name at offset 3 and the 0x55 0xAA signature at bytes 510 and
    // 511: recognisable, yet not FAT or NTFS.
    auto exfat = std::vector<std::byte>(1 << 20);
    const std::string oem = "EXFAT   ";
    for (std::size_t i = 0; i < oem.size(); ++i)
        exfat[3 + i] = std::byte(static_cast<unsigned char>(oem[i]));
    exfat[510] = std::byte {0x55};
    exfat[511] = std::byte {0xAA};
    test::writeFile(dir_ / "exfat.img", exfat);

    for (const auto& image : {zeros, dir_ / "exfat.img"}) {
        const auto r = info(image);
        EXPECT_EQ(r.status, 3) << image;
        EXPECT_NE(r.err.find("The software supports only FAT and NTFS file systems!"), std::string::npos) << r.err;
    }
    const auto missing = info(dir_ / "no-such.img");
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("Drive not found!"), std::string::npos) << missing.err;

    // These run without the private folders; a missing drive argument or a malformed --drive is a
    // usage error, status 2.
    const auto usage = test::runCli("info");
    EXPECT_EQ(usage.status, 2);
    const auto badDrive = test::runCli("--drive nonsense info X:");
    EXPECT_EQ(badDrive.status, 2);
}

TEST_F(CliInfo, FourKilobyteSectorsAreProbed)
{
    // A FAT32 boot sector that says 4096 bytes per sector.
    if (!test::haveTool("mkfs.fat"))
        GTEST_SKIP() << "mkfs.fat is missing";
    const auto image = dir_ / "fat4k.img";
    // A 64 MiB file formatted as FAT32 with 4096-byte logical sectors.
    ASSERT_EQ(test::run("truncate -s 64M " + quote(image) + " && mkfs.fat -F 32 -S 4096 " + quote(image)).status, 0);
    const auto r = info(image);
    ASSERT_EQ(r.status, 0) << r.err;
    auto kv = keyValues(r.out);
    EXPECT_EQ(kv["BytesPerSector"], "4096");
    EXPECT_EQ(kv["FsKind"], "32");
}

TEST_F(CliInfo, NtfsClusterSizesOfMkntfs)
{
    // 64 KiB clusters on 512-byte sectors are written as the count 0x80; 128 KiB as the power 0xF8.
    if (!test::haveTool("mkntfs"))
        GTEST_SKIP() << "mkntfs is missing";
    // Cluster bytes and the expected sectors per cluster on 512-byte sectors: 4096/512 = 8,
    // 65536/512 = 128, 131072/512 = 256.
    for (const auto& [bytes, sectors] : {std::pair {"4096", "8"}, std::pair {"65536", "128"}, std::pair {"131072", "256"}}) {
        const auto image = dir_ / (std::string("ntfs-") + bytes + ".img");
        ASSERT_EQ(test::run("truncate -s 256M " + quote(image) + " && mkntfs -Q -F -q -c " + bytes + " " + quote(image)).status, 0);
        // mkntfs seeds the volume serial with the clock: volumes made in the same second share
        // it, and the geometry cache would take one for the other. Each gets its own cache.
        const auto r = test::run("XDG_CONFIG_HOME=" + quote(dir_ / "config") + " XDG_CACHE_HOME=" +
                                 quote(dir_ / (std::string("cache-") + bytes)) + " " + quote(TALLOWIN_CLI) +
                                 " --no-auto-drives info " + quote(image));
        ASSERT_EQ(r.status, 0) << bytes << r.err;
        auto kv = keyValues(r.out);
        EXPECT_EQ(kv["SectorPerCluster"], sectors);
        EXPECT_EQ(kv["BytesPerCluster"], bytes);
        EXPECT_EQ(kv["MFTRecordSize"], "1024") << bytes;
    }
}

TEST_F(CliInfo, DriveLettersMapImages)
{
    const auto image = test::unpackFixture("ntfs3.raw.gz", dir_.path());
    // The letter is given in lower case but reported as "E:".
    const auto r = test::run(env_ + quote(TALLOWIN_CLI) + " --no-auto-drives --drive e:=" + quote(image) + " info E:");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(keyValues(r.out)["Drive"], "E:");
    // A letter mapped to nothing is a missing drive, status 3.
    const auto unknown = test::run(env_ + quote(TALLOWIN_CLI) + " --no-auto-drives info Q:");
    EXPECT_EQ(unknown.status, 3);
}

// A disk image from another tool: an MBR in front of one NTFS partition. The partition is listed,
// reads as the volume cut out of the disk, and is the drive when the disk is named alone, with
// --partition, with DISK#1 and through --drive X:=DISK#1.
TEST_F(CliInfo, WholeDiskFromAnotherTool)
{
    const auto disk = test::unpackFixture("ntfs_index.raw.gz", dir_.path());
    const auto hashBefore = test::sha256File(disk);
    const auto listing = info(disk);
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_NE(listing.out.find("PartitionTable: MBR\n"), std::string::npos) << listing.out;
    // Partition 1 starts at byte 65536 (sector 128) and is 30408704 bytes (59392 sectors) long,
    // type 0x07.
    EXPECT_NE(listing.out.find("1\t65536\t30408704\t0x07\tNTFS\n"), std::string::npos) << listing.out;

    const auto volume = dir_ / "partition.raw";
    // Cuts out exactly that partition: skip 128 and count 59392 sectors of 512 bytes match the
    // listed row.
    ASSERT_EQ(test::run("dd if=" + quote(disk) + " of=" + quote(volume) + " bs=512 skip=128 count=59392 status=none").status, 0);
    auto alone = keyValues(info(volume).out);
    // Drive is dropped because it differs between the cut-out volume and the disk namings; every
    // other key must match.
    alone.erase("Drive");
    ASSERT_EQ(alone["FsKind"], "64");
    const std::vector<std::string> namings {"info " + quote(disk.string() + "#1"), "info --partition 1 " + quote(disk),
                                            "--drive K:=" + quote(disk.string() + "#1") + " info K:"};
    for (const auto& naming : namings) {
        const auto r = test::run(env_ + quote(TALLOWIN_CLI) + " --no-auto-drives " + naming);
        ASSERT_EQ(r.status, 0) << naming << r.err;
        auto kv = keyValues(r.out);
        EXPECT_EQ(kv["Partition"], "1") << naming;
        EXPECT_EQ(kv["PartitionStart"], "65536") << naming;
        for (const auto& [key, value] : alone)
            EXPECT_EQ(kv[key], value) << naming << ": " << key;
    }
    // With one readable partition, scanning the disk unnamed must give the same JSON and status as
    // scanning the cut-out volume.
    const auto scanDisk = test::run(env_ + quote(TALLOWIN_CLI) + " --no-auto-drives scan --json " + quote(disk));
    const auto scanVolume = test::run(env_ + quote(TALLOWIN_CLI) + " --no-auto-drives scan --json " + quote(volume));
    EXPECT_EQ(scanDisk.status, scanVolume.status) << scanDisk.err;
    EXPECT_EQ(scanDisk.out, scanVolume.out);
    // Naming partition 2 with --partition while the source already says #1 is a usage error.
    const auto clash = test::run(env_ + quote(TALLOWIN_CLI) + " --no-auto-drives info --partition 2 " + quote(disk.string() + "#1"));
    EXPECT_EQ(clash.status, 2);
    EXPECT_EQ(test::sha256File(disk), hashBefore) << "the disk was changed";
}

}  // namespace
}  // namespace tallowin
