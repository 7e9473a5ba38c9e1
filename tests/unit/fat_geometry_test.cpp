/*
 * Checks how ReadFATGeometry, reached through FatRun::open, derives sector and cluster layout from
 * the boot sectors of in-memory FAT images, and how ClusterToSector maps cluster numbers to
 * sectors. A table of GeometryCase rows pairs a MemoryFat layout with the values expected in the
 * volume state and the FAT geometry; each row builds an image, opens it at its own sector size and
 * compares every field. Further tests cover refusals, the fixed layout given to drive A:, loading
 * the first FAT copy in pieces, and 64-bit cluster arithmetic at both ends of its range.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/fat/fat_geometry.h"
#include "unit/fat_test_support.h"

namespace tallowin {
namespace {

using fattest::FatRun;
using fattest::MemoryFat;

// One table row: a label for SCOPED_TRACE, the layout to build, and the values expected in the
// volume state, the geometry and ClusterToSector(..., 2).
struct GeometryCase {
    const char* what;
    MemoryFat::Layout layout;
    std::uint64_t firstRootSector, rootDirSectors, fatBytes, sectorCount, clusterCount, cluster2Sector, bytesPerCluster;
    std::uint8_t entryBits;
};

TEST(FatGeometry, DecodesTheBootSector)
{
    // First row traced: root starts after 1 reserved sector and 2 FATs of 256, so 513; 512 root
    // entries of 32 bytes fill 32 sectors; cluster 2 sits at 513 + 32 = 545; 4 sectors make 2048
    // bytes per cluster and 70000 / 4 = 17500 clusters. A total of 0 is estimated as
    // bytesPerSector * sectorsPerFAT * sectorsPerCluster minus the first root sector. FAT32 has no
    // fixed root region, so cluster 2 is the first root sector itself.
    const GeometryCase cases[] = {
        {"FAT16, 4 sectors per cluster, 2 FATs of 256, 512 root entries",
         {kFsFat16, 512, 4, 1, 2, 256, 512, 70000, 1024}, 513, 32, 131072, 70000, 17500, 545, 2048, 16},
        {"FAT32, 32 reserved, 2 FATs of 1000, 8 sectors per cluster",
         {kFsFat32, 512, 8, 32, 2, 1000, 0, 600000, 2100}, 2032, 8, 512000, 600000, 75000, 2032, 4096, 32},
        {"FAT16 whose 32-bit total is 0: estimated from the FAT size",
         {kFsFat16, 512, 4, 1, 2, 256, 512, 0, 1024}, 513, 32, 131072, 512 * 256 * 4 - 513, (512 * 256 * 4 - 513) / 4, 545, 2048, 16},
        {"FAT32 whose 32-bit total is 0",
         {kFsFat32, 512, 8, 32, 2, 1000, 0, 0, 2100}, 2032, 8, 512000, 512 * 1000 * 8 - 2032, (512 * 1000 * 8 - 2032) / 8, 2032, 4096, 32},
        {"a small volume reported as FAT16 packs 12-bit entries",
         {kFsFat16, 512, 1, 1, 2, 12, 224, 4000, 0}, 25, 14, 6144, 4000, 4000, 39, 512, 12},
        {"4096-byte sectors", {kFsFat16, 4096, 1, 1, 2, 40, 512, 20000, 100}, 81, 4, 163840, 20000, 20000, 85, 4096, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFat image(c.layout);
        // The run is opened at the case's own sector size so its reads line up with the image.
        FatRun run(image.bytes(), c.layout.bytesPerSector);
        ASSERT_TRUE(run.open());
        const auto& v = run.volume.state;
        const auto& g = run.fat.geometry;
        EXPECT_EQ(v.BytesPerSector, c.layout.bytesPerSector);
        EXPECT_EQ(g.FirstRootSector, c.firstRootSector);
        EXPECT_EQ(g.RootDirSectors, c.rootDirSectors);
        EXPECT_EQ(g.FATBytes, c.fatBytes);
        EXPECT_EQ(v.SectorCount, c.sectorCount);
        EXPECT_EQ(v.ClusterCount, c.clusterCount);
        EXPECT_EQ(v.BytesPerCluster, c.bytesPerCluster);
        EXPECT_EQ(ClusterToSector(v, g, 2), c.cluster2Sector);
        EXPECT_EQ(g.EntryBits, c.entryBits);
        // FATTable holds exactly one FAT copy's bytes.
        EXPECT_EQ(run.fat.FATTable.size(), c.fatBytes);
    }
}

TEST(FatGeometry, RefusesZeroSectorsPerClusterAndAnUnreadableVolume)
{
    MemoryFat image({});
    // Byte 13 of the boot sector is the sectors-per-cluster field; zero must make open fail and
    // leave BytesPerCluster unset.
    image.bytes()[13] = std::byte {0};
    FatRun zero(image.bytes());
    EXPECT_FALSE(zero.open());
    EXPECT_EQ(zero.volume.state.BytesPerCluster, 0u);

    FatRun nothing(std::vector<std::byte> {});
    // FsKind is set by hand so that only the empty image causes the refusal.
    nothing.volume.state.FsKind = kFsFat16;
    EXPECT_FALSE(ReadFATGeometry(nothing.volume, nothing.fat));
}

TEST(FatGeometry, FloppyInDriveAGetsTheFixedLayoutWhateverItsBootSectorSays)
{
    MemoryFat image({kFsFat32, 512, 8, 32, 2, 16, 0, 20000, 200});
    FatRun run(image.bytes());
    // Drive A: takes a fixed floppy layout in place of the boot sector's FAT32 values: 2880
    // sectors, 9-sector FATs and 12-bit entries.
    run.volume.state.Drive = "A:";
    run.volume.state.FsKind = kFsFat16;
    ASSERT_TRUE(ReadFATGeometry(run.volume, run.fat));
    const auto& v = run.volume.state;
    const auto& g = run.fat.geometry;
    EXPECT_EQ(v.FsKind, kFsFat12);
    EXPECT_EQ(v.SectorPerCluster, 1u);
    EXPECT_EQ(v.BytesPerCluster, 512u);
    EXPECT_EQ(v.SectorCount, 2880u);
    EXPECT_EQ(v.ClusterCount, 2880u);
    EXPECT_EQ(g.ReservedSectors, 1u);
    EXPECT_EQ(g.NumberOfFATs, 2u);
    EXPECT_EQ(g.SectorsPerFAT, 9u);
    EXPECT_EQ(g.RootDirSectors, 14u);
    EXPECT_EQ(g.FirstRootSector, 19u);
    EXPECT_EQ(g.FATBytes, 4608u);
    // Cluster 2 sits at 33: root at 1 + 2 * 9 = 19, plus 14 root sectors.
    EXPECT_EQ(ClusterToSector(v, g, 2), 33u);
    // Twice in a row: the same outcome.
    ASSERT_TRUE(ReadFATGeometry(run.volume, run.fat));
    EXPECT_EQ(run.volume.state.FsKind, kFsFat12);
}

TEST(FatGeometry, LoadsTheFirstFatCopyInPiecesAndRefusesOneBeyondTheVolume)
{
    // 9000 sectors of FAT: more than one read piece.
    MemoryFat image({kFsFat32, 512, 1, 32, 2, 9000, 0, 40000, 18100});
    const std::uint64_t first = 32 * 512;
    const std::uint64_t fatBytes = 9000 * 512;
    for (std::uint64_t i = 0; i < fatBytes; ++i) {
        // The pattern shifts with each 4096-byte block, so a piece copied to the wrong offset
        // would not match.
        image.bytes()[first + i] = static_cast<std::byte>((i * 13 + i / 4096) & 0xFF);
        // The second copy gets a constant byte, so reading it by mistake would show in the
        // comparison.
        image.bytes()[first + fatBytes + i] = std::byte {0x5A};  // the second copy is not read
    }
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    ASSERT_EQ(run.fat.FATTable.size(), fatBytes);
    EXPECT_TRUE(std::equal(run.fat.FATTable.begin(), run.fat.FATTable.end(), image.bytes().begin() + first));

    // The image has 4000 sectors while 32 reserved plus 9000 FAT sectors are needed, so loading
    // fails and leaves FATTable empty.
    MemoryFat cut({kFsFat32, 512, 1, 32, 2, 9000, 0, 40000, 4000});
    FatRun shortVolume(cut.bytes());
    EXPECT_FALSE(shortVolume.open());
    EXPECT_TRUE(shortVolume.fat.FATTable.empty());

    // A FAT of zero sectors is refused too.
    MemoryFat noFat({kFsFat16, 512, 1, 1, 2, 0, 512, 4000, 0});
    FatRun empty(noFat.bytes());
    EXPECT_FALSE(empty.open());
}

TEST(FatGeometry, ClusterToSectorStaysIn64BitsAtBothEnds)
{
    TVolumeState v;
    v.FsKind = kFsFat16;
    v.SectorPerCluster = 4;
    TFATGeometry g;
    g.FirstRootSector = 513;
    g.RootDirSectors = 32;
    // Clusters 0 and 1 fall below cluster 2 at 545 - 8 and 545 - 4, since 545 + (c - 2) * 4 wraps
    // in unsigned 64-bit arithmetic.
    EXPECT_EQ(ClusterToSector(v, g, 0), 537u);
    EXPECT_EQ(ClusterToSector(v, g, 1), 541u);
    EXPECT_EQ(ClusterToSector(v, g, 0x0FFFFFF5), 545u + (0x0FFFFFF5ull - 2) * 4);
    // The largest input comes back unchanged rather than wrapped.
    EXPECT_EQ(ClusterToSector(v, g, std::numeric_limits<std::uint64_t>::max()), std::numeric_limits<std::uint64_t>::max());
    v.FsKind = kFsFat32;
    // On FAT32 no root region is added, so cluster 2 maps to FirstRootSector.
    EXPECT_EQ(ClusterToSector(v, g, 2), 513u);
}

}  // namespace
}  // namespace tallowin
