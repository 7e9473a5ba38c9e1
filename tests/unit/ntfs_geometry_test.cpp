/*
 * Tests the NTFS geometry code. They cover decoding the sectors-per-cluster byte, parsing and
 * validating the boot sector, ReadNTFSGeometry with its per-drive INI cache, cluster-to-sector
 * conversion, and LocateMFT, which reads the run list of MFT record 0. ReadNTFSGeometry fills
 * h.volume.state and h.ntfs from the boot sector, and it writes a "[X:]" cache section only when a
 * source path is given. The cache is consulted only when the boot sector fails validation.
 * LocateMFT depends on the MFTStart and cluster size that ReadNTFSGeometry stored, so every
 * LocateMFT test calls ReadNTFSGeometry first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/ntfs/geometry_cache.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "support/test_support.h"
#include "unit/ntfs_test_volume.h"

namespace tallowin {
namespace {

using test::NtfsHarness;
using test::VolumeBytes;

// Builds an in-memory volume that is all zero except for the boot bytes copied at offset 0; the
// default size is 1 MiB.
std::shared_ptr<VolumeBytes> volumeWithBoot(std::vector<std::byte> boot, std::size_t size = 1 << 20)
{
    auto data = std::make_shared<VolumeBytes>();
    data->bytes.resize(size);
    std::copy(boot.begin(), boot.end(), data->bytes.begin());
    return data;
}

std::string slurp(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(NtfsGeometry, SectorsPerClusterByte)
{
    struct Case { int byte; std::optional<std::uint64_t> sectors; };
    // Bytes 1 through 0x80 are taken as a plain count, and 0 means 8. Higher bytes give a power of
    // two, 2^(256 - byte): 0xF4 is 244, 256 - 244 = 12, so 4096. The accepted range ends at 0xEC
    // (2^20); 0xEB would give 2^21 and is refused, as is 0x81 (2^127).
    for (const auto& c : {Case {0, 8}, Case {1, 1}, Case {8, 8}, Case {0x40, 0x40}, Case {0x7F, 0x7F}, Case {0xF4, 4096},
                          Case {0xFF, 2}, Case {0xF7, 512}, Case {0xEC, 1u << 20}, Case {0xEB, std::nullopt},
                          Case {0x80, 0x80}, Case {0x81, std::nullopt}})
        EXPECT_EQ(sectorsPerClusterFromByte(static_cast<std::uint8_t>(c.byte)), c.sectors) << c.byte;
}

TEST(NtfsGeometry, BootSectorValues)
{
    // The arguments are bytes per sector, the cluster byte, sector count, MFT cluster and serial.
    // ClusterCount is 131071 / 8 = 16383, so a trailing partial cluster is dropped.
    const auto g = parseNtfsBootSector(test::ntfsBootSector(512, 0, 131071, 4, 0xABCDEFull));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->BytesPerSector, 512u);
    EXPECT_EQ(g->SectorPerCluster, 8u);  // a byte of 0 means 8
    EXPECT_EQ(g->BytesPerCluster, 4096u);
    EXPECT_EQ(g->SectorCount, 131071u);
    EXPECT_EQ(g->ClusterCount, 16383u);
    EXPECT_EQ(g->MFTStart, 4u);
    EXPECT_EQ(g->VolumeSerial, 0xABCDEFu);

    // The 0xF4 byte gives 4096 sectors of 512 bytes, a 2 MiB cluster, and 2^40 sectors hold 2^40 /
    // 4096 clusters.
    const auto big = parseNtfsBootSector(test::ntfsBootSector(512, 0xF4, std::uint64_t {1} << 40, 786432));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->SectorPerCluster, 4096u);
    EXPECT_EQ(big->BytesPerCluster, 2u << 20);
    EXPECT_EQ(big->ClusterCount, (std::uint64_t {1} << 40) / 4096);

    // A 256-byte sector is refused, 600 is not a power of two, an MFT at cluster 0 is refused, the
    // 0x81 cluster byte is refused, and a sector cut to 0x40 bytes is too short to parse.
    EXPECT_FALSE(parseNtfsBootSector(test::ntfsBootSector(256, 8, 1000, 4)));
    EXPECT_FALSE(parseNtfsBootSector(test::ntfsBootSector(600, 8, 1000, 4)));
    EXPECT_FALSE(parseNtfsBootSector(test::ntfsBootSector(512, 8, 1000, 0)));
    EXPECT_FALSE(parseNtfsBootSector(test::ntfsBootSector(512, 0x81, 1000, 4)));
    EXPECT_FALSE(parseNtfsBootSector(ByteSpan(test::ntfsBootSector(512, 8, 1000, 4)).first(0x40)));
}

TEST(NtfsGeometry, BytesPerSector256IsRefused)
{
    // The empty cache path means no cache is read or written, so the refused sector alone decides
    // the result.
    NtfsHarness h(volumeWithBoot(test::ntfsBootSector(256, 8, 2048, 4)));
    EXPECT_FALSE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
}

TEST(NtfsGeometry, ReadsTheBootSectorAndWritesTheCache)
{
    test::TempDir dir;
    const auto cache = dir / "cache/Quenwood.ini";
    NtfsHarness h(volumeWithBoot(test::ntfsBootSector(512, 0, 2048, 4, 77)));
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, cache, "/images/x.img"));
    EXPECT_EQ(h.volume.state.BytesPerSector, 512u);
    EXPECT_EQ(h.volume.state.SectorPerCluster, 8u);
    EXPECT_EQ(h.volume.state.BytesPerCluster, 4096u);
    EXPECT_EQ(h.volume.state.SectorCount, 2048u);
    EXPECT_EQ(h.volume.state.ClusterCount, 256u);
    EXPECT_EQ(h.ntfs.MFTStart, 4u);
    EXPECT_EQ(h.ntfs.VolumeSerial, 77u);
    const auto text = slurp(cache);
    // Checking rfind at position 0 tests that the text starts with this prefix, so the key order
    // is fixed while the BootHash value is left unchecked.
    EXPECT_EQ(text.rfind("[X:]\nSectorPerCluster=8\nBytesPerCluster=4096\nSectorCount=2048\nMFTStart=4\n"
                         "BytesPerSector=512\nClusterCount=256\nVolumeSerial=77\nSource=/images/x.img\nBootHash=", 0),
              0u)
        << text;
    // Without a source to key it by, the cache plays no part.
    test::TempDir other;
    // No source argument is passed here, so nothing is written even though the boot sector is
    // valid.
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, other / "Quenwood.ini"));
    EXPECT_FALSE(std::filesystem::exists(other / "Quenwood.ini"));
}

// A valid boot sector wins over whatever the cache says of the drive: another volume under the
// same letter and serial (every image is drive C: on the command line), the same volume after a
// resize, or a hostile copy that wrote its own section.
TEST(NtfsGeometry, AValidBootSectorWinsOverTheCache)
{
    struct Case {
        const char* what;
        std::string section;
    };
    // Each section disagrees with the boot sector, or carries a stale hash, another serial, or a
    // zero field. All of them must lose to the valid sector and be rewritten with its values and
    // source.
    const Case cases[] = {
        {"same serial, other geometry", "[X:]\nSectorPerCluster=8\nBytesPerCluster=4096\nSectorCount=4096\nMFTStart=9\n"
                                        "BytesPerSector=512\nClusterCount=512\nVolumeSerial=77\n"},
        {"same source and serial, other boot sector",
         "[X:]\nSectorPerCluster=8\nBytesPerCluster=4096\nSectorCount=4096\nMFTStart=9\nBytesPerSector=512\n"
         "ClusterCount=512\nVolumeSerial=77\nSource=/images/x.img\nBootHash=0123456789abcdef\n"},
        {"another serial", "[C:]\nMFTStart=1\n\n[X:]\nSectorPerCluster=8\nBytesPerCluster=4096\nSectorCount=4096\n"
                           "MFTStart=9\nBytesPerSector=512\nClusterCount=512\nVolumeSerial=78\n[D:]\nBytesPerSector=4096\n"},
        {"zeros", "[X:]\nSectorPerCluster=8\nBytesPerCluster=0\nSectorCount=4096\nMFTStart=9\nBytesPerSector=512\n"
                  "ClusterCount=512\nVolumeSerial=77\n"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto cache = dir / "Quenwood.ini";
        // The temporary ofstream flushes and closes at the end of this statement, before
        // ReadNTFSGeometry reads the file.
        std::ofstream(cache) << c.section;
        NtfsHarness h(volumeWithBoot(test::ntfsBootSector(512, 8, 2048, 4, 77)));
        ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, cache, "/images/x.img")) << c.what;
        EXPECT_EQ(h.ntfs.MFTStart, 4u) << c.what;
        EXPECT_EQ(h.volume.state.ClusterCount, 256u) << c.what;
        const auto rewritten = readGeometryCache(cache, "X:");
        ASSERT_TRUE(rewritten) << c.what;
        EXPECT_EQ(rewritten->MFTStart, 4u) << c.what;
        EXPECT_EQ(rewritten->Source, "/images/x.img") << c.what;
        const auto text = slurp(cache);
        // Rewriting the X: section must keep the other drives' sections intact.
        if (c.section.find("[C:]") != std::string::npos) {
            EXPECT_NE(text.find("[C:]\nMFTStart=1\n"), std::string::npos) << text;
            EXPECT_NE(text.find("[D:]\nBytesPerSector=4096\n"), std::string::npos) << text;
        }
    }
}

// Only a boot sector that does not validate asks the cache, and then only a section written for
// the same source, serial and boot-sector bytes is believed.
TEST(NtfsGeometry, TheCacheAnswersOnlyForTheSourceAndBootSectorItWasWrittenFor)
{
    auto boot = test::ntfsBootSector(512, 8, 2048, 4, 77);
    // The hash is taken after this change, so it matches the bytes the volume really holds.
    boot[0x0D] = std::byte {0x81};  // a cluster byte out of range: the sector does not validate
    const auto hash = bootSectorHash(boot);
    // The fields follow the INI key order: SectorPerCluster, BytesPerCluster, SectorCount,
    // MFTStart, BytesPerSector, ClusterCount, VolumeSerial, Source, BootHash.
    CachedGeometry good {8, 4096, 2048, 4, 512, 256, 77, "/images/x.img", hash};
    struct Case {
        const char* what;
        CachedGeometry section;
        bool believed;
    };
    // Copies the good section and changes exactly one field, so each refusal traces to that field
    // alone.
    auto with = [&](auto change) {
        auto c = good;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"written for this source and sector", good, true},
        {"another source", with([](CachedGeometry& c) { c.Source = "/images/copy.img"; }), false},
        {"another boot sector", with([](CachedGeometry& c) { c.BootHash = "0123456789abcdef"; }), false},
        {"no hash", with([](CachedGeometry& c) { c.BootHash.clear(); }), false},
        {"another serial", with([](CachedGeometry& c) { c.VolumeSerial = 78; }), false},
        {"values that do not hold", with([](CachedGeometry& c) { c.BytesPerCluster = 0; }), false},
    };
    // The "another serial" case shows the serial is still compared with the boot sector even
    // though that sector does not validate.
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto cache = dir / "Quenwood.ini";
        ASSERT_TRUE(writeGeometryCache(cache, "X:", c.section));
        NtfsHarness h(volumeWithBoot(boot));
        // With the boot sector refused, a true result can only come from the cache, so it must
        // match whether the section is believed.
        EXPECT_EQ(ReadNTFSGeometry(h.volume, h.ntfs, cache, "/images/x.img"), c.believed) << c.what;
        if (c.believed) {
            EXPECT_EQ(h.ntfs.MFTStart, 4u);
            EXPECT_EQ(h.volume.state.ClusterCount, 256u);
        }
    }
    NtfsHarness none(volumeWithBoot(boot));
    // Without a cache path, an invalid boot sector leaves nothing to fall back on.
    EXPECT_FALSE(ReadNTFSGeometry(none.volume, none.ntfs, {}, "/images/x.img"));
}

TEST(NtfsGeometry, CacheThatCannotBeWrittenIsNoFailure)
{
    test::TempDir dir;
    // "plain" is a regular file, so "plain/sub" cannot be created and the cache write must fail.
    test::writeFile(dir / "plain", {});
    NtfsHarness h(volumeWithBoot(test::ntfsBootSector(512, 8, 2048, 4, 77)));
    // The failed cache write does not change the result; the geometry from the boot sector still
    // counts.
    EXPECT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, dir / "plain/sub/Quenwood.ini", "/images/x.img"));
    EXPECT_EQ(h.ntfs.MFTStart, 4u);
    EXPECT_FALSE(writeGeometryCache(dir / "plain/sub/Quenwood.ini", "X:", {}));
}

TEST(NtfsGeometry, ClusterToSector)
{
    TVolumeState v;
    v.SectorPerCluster = 8;
    // 786432 × 8 = 6291456 and 2^40 × 8 = 2^43. (UINT64_MAX / 4) × 8 would overflow, and the
    // expected UINT64_MAX shows the result saturates instead.
    EXPECT_EQ(ClusterToSectorNTFS(v, 786432), 6291456u);
    EXPECT_EQ(ClusterToSectorNTFS(v, std::uint64_t {1} << 40), std::uint64_t {1} << 43);
    EXPECT_EQ(ClusterToSectorNTFS(v, UINT64_MAX / 4), UINT64_MAX);
}

TEST(NtfsLocateMft, OneKiBRecords)
{
    // The expected runs show that syntheticVolume places 64 records of 1 KiB at cluster 4: 64 KiB
    // is 16 clusters of 4 KiB.
    std::vector<std::vector<std::byte>> records(64);
    NtfsHarness h(test::syntheticVolume(records));
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    EXPECT_EQ(h.ntfs.MFTRecordSize, 1024u);
    EXPECT_EQ(h.ntfs.MFTRunStart, (std::vector<std::uint64_t> {4}));
    EXPECT_EQ(h.ntfs.MFTRunLength, (std::vector<std::uint64_t> {16}));
}

TEST(NtfsLocateMft, FourKiBRecordsOnFourKiBSectors)
{
    // Two extents of 40 + 24 clusters give 64 × 4096 bytes, matching the declared data size.
    auto record0 = test::RecordBuilder(1, 4096)
                       .standardInformation(0)
                       .fileName(5, u"$MFT")
                       .nonResidentData(64 * 4096, test::encodeRunList({{4, 40}, {100, 24}}))
                       .build();
    // 1024 sectors of 4096 bytes, one sector per cluster, so the MFT at cluster 4 starts at byte 4
    // × 4096.
    auto data = volumeWithBoot(test::ntfsBootSector(4096, 1, 1024, 4), 1024 * 4096);
    // Device reads must now be aligned to 4096 bytes, which matches the boot sector's
    // BytesPerSector.
    data->sectorSize = 4096;
    std::copy(record0.begin(), record0.end(), data->bytes.begin() + 4 * 4096);
    NtfsHarness h(data);
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    EXPECT_EQ(h.volume.state.BytesPerSector, 4096u);
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    EXPECT_EQ(h.ntfs.MFTRecordSize, 4096u);
    EXPECT_EQ(h.ntfs.MFTRunStart, (std::vector<std::uint64_t> {4, 100}));
    EXPECT_EQ(h.ntfs.MFTRunLength, (std::vector<std::uint64_t> {40, 24}));
}

TEST(NtfsLocateMft, RunOutsideTheVolumeEndsTheList)
{
    // The volume has 2048 / 8 = 256 clusters. The run at 200 of length 100 ends at 300, so the
    // list stops there and the later run at 20 is dropped too.
    auto record0 = test::RecordBuilder(1)
                       .fileName(5, u"$MFT")
                       .nonResidentData(64 * 1024, test::encodeRunList({{4, 8}, {200, 100}, {20, 8}}))
                       .build();
    auto data = volumeWithBoot(test::ntfsBootSector(512, 8, 2048, 4));
    std::copy(record0.begin(), record0.end(), data->bytes.begin() + 4 * 4096);
    NtfsHarness h(data);
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    EXPECT_EQ(h.ntfs.MFTRunStart, (std::vector<std::uint64_t> {4}));
    EXPECT_EQ(h.ntfs.MFTRunLength, (std::vector<std::uint64_t> {8}));
}

TEST(NtfsLocateMft, ListLargerThanTheVolumeOrTheDeviceIsCut)
{
    // The boot sector claims 512 clusters; the device holds 256.
    auto record0 = test::RecordBuilder(1)
                       .fileName(5, u"$MFT")
                       .nonResidentData(64 * 1024, test::encodeRunList({{4, 100}, {0, 150}, {10, 10}, {300, 5}}))
                       .build();
    // The boot sector claims 4096 / 8 = 512 clusters, but the device holds only 256.
    auto data = volumeWithBoot(test::ntfsBootSector(512, 8, 4096, 4), 256 * 4096);
    std::copy(record0.begin(), record0.end(), data->bytes.begin() + 4 * 4096);
    NtfsHarness h(data);
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    // 100 + 150 clusters fit in 256; 10 more would make the MFT larger than the device.
    EXPECT_EQ(h.ntfs.MFTRunStart, (std::vector<std::uint64_t> {4, 0}));
    EXPECT_EQ(h.ntfs.MFTRunLength, (std::vector<std::uint64_t> {100, 150}));

    auto beyond = test::RecordBuilder(1)
                      .fileName(5, u"$MFT")
                      .nonResidentData(64 * 1024, test::encodeRunList({{4, 8}, {300, 5}}))
                      .build();
    std::copy(beyond.begin(), beyond.end(), data->bytes.begin() + 4 * 4096);
    // The same harness is reused; the expected single-entry lists show each LocateMFT call
    // replaces the previous run lists.
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    EXPECT_EQ(h.ntfs.MFTRunLength, (std::vector<std::uint64_t> {8}));

    // The device ends inside the MFT's only extent (an image copied in part): the part on the
    // device is kept.
    auto cut = test::RecordBuilder(1)
                   .fileName(5, u"$MFT")
                   .nonResidentData(64 * 1024, test::encodeRunList({{4, 300}, {400, 5}}))
                   .build();
    std::copy(cut.begin(), cut.end(), data->bytes.begin() + 4 * 4096);
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    EXPECT_EQ(h.ntfs.MFTRunStart, (std::vector<std::uint64_t> {4}));
    // The first extent is cut at the device end: 256 - 4 = 252 clusters.
    EXPECT_EQ(h.ntfs.MFTRunLength, (std::vector<std::uint64_t> {252}));
}

TEST(NtfsLocateMft, FailsWithoutAFileRecordOrDataAttribute)
{
    // Nothing at the MFT cluster.
    {
        // The volume is zero past the boot sector, so cluster 4 holds no record.
        NtfsHarness h(volumeWithBoot(test::ntfsBootSector(512, 8, 2048, 4)));
        ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
        EXPECT_FALSE(LocateMFT(h.volume, h.ntfs));
    }
    // A record 0 without data, one with resident data, one with a zero-length attribute.
    std::vector<std::vector<std::byte>> bad = {
        test::RecordBuilder(1).fileName(5, u"$MFT").indexRoot().build(),
        test::RecordBuilder(1).fileName(5, u"$MFT").residentData(test::bytesOf({1, 2, 3})).build(),
        test::RecordBuilder(1).rawAttribute(0x10, 0).build(),
    };
    for (const auto& record0 : bad) {
        auto data = volumeWithBoot(test::ntfsBootSector(512, 8, 2048, 4));
        std::copy(record0.begin(), record0.end(), data->bytes.begin() + 4 * 4096);
        NtfsHarness h(data);
        ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
        EXPECT_FALSE(LocateMFT(h.volume, h.ntfs));
    }
    // An MFT cluster beyond the volume.
    NtfsHarness h(volumeWithBoot(test::ntfsBootSector(512, 8, 2048, 300)));
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    EXPECT_FALSE(LocateMFT(h.volume, h.ntfs));
}

}  // namespace
}  // namespace tallowin
