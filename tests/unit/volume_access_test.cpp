/*
 * Checks VolumeAccess, which reads sectors through an opener callback and an existence callback,
 * against files mapped as drive letters and against in-memory volumes. ReadSector must reach
 * offsets past 4 GiB and must zero its buffer on any failure. ProbeSectorSize finds the sector
 * size and fills the boot buffer, and GetFileSystem and fileSystemFromBootSector name the file
 * system from the boot sector. Each test sets state.Drive before calling in, and also
 * state.BytesPerSector where it reads sectors directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "engine/volume/volume_state.h"
#include "platform/drive_table.h"
#include "platform/raw_volume.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

using test::TempDir;

// A volume access over a drive table with one drive, X:, mapped to `source`.
struct MappedDrive {
    // Maps X: to the file and points the access state at it.
    explicit MappedDrive(const std::filesystem::path& source)
    {
        EXPECT_TRUE(drives.add("X:", source));
        access.state.Drive = "X:";
    }
    platform::DriveTable drives;
    // Both callbacks go through the table: opening reads the mapped file, and existence is only a
    // lookup.
    VolumeAccess access {[this](std::string_view d) { return drives.open(d); },
                         [this](std::string_view d) { return drives.find(d) != nullptr; }};
};

VolumeAccess memoryAccess(std::shared_ptr<platform::MemoryVolume> memory)
{
    // Wraps the shared memory volume so each open hands out a fresh RawVolume over the same bytes.
    struct Shared final : platform::RawVolume {
        explicit Shared(std::shared_ptr<platform::MemoryVolume> m) : m_(std::move(m)) {}
        bool readAt(std::uint64_t o, std::span<std::byte> out) override { return m_->readAt(o, out); }
        std::uint32_t logicalSectorSize() const override { return m_->logicalSectorSize(); }
        std::uint64_t size() const override { return m_->size(); }
        std::shared_ptr<platform::MemoryVolume> m_;
    };
    // Every drive name opens the memory volume, and every name exists.
    VolumeAccess access([memory](std::string_view) { return std::make_unique<Shared>(memory); },
                        [](std::string_view) { return true; });
    access.state.Drive = "M:";
    return access;
}

TEST(VolumeAccess, ReadBeyondFourGiBLandsAtTheRightOffset)
{
    TempDir dir;
    const auto image = dir / "sparse.img";
    // An offset truncated to 32 bits would land on byte 1536, where the second marker sits, so
    // reading the first marker shows the full 64-bit offset is used.
    constexpr std::uint64_t sector = (std::uint64_t {1} << 23) + 3;  // 4 GiB + 1.5 KiB with 512-byte sectors
    {
        std::ofstream out(image, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(sector * 512));
        out << "MARKER-BEYOND-4GIB";
        out.seekp(static_cast<std::streamoff>(3 * 512));
        out << "MARKER-MODULO-4GIB";
    }
    MappedDrive x(image);
    x.access.state.BytesPerSector = 512;
    std::vector<std::byte> buffer(512);
    ASSERT_TRUE(x.access.ReadSector(sector, buffer));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 18), "MARKER-BEYOND-4GIB");
}

TEST(VolumeAccess, FailedReadLeavesZerosNeverStaleBytes)
{
    // 4096 bytes make eight 512-byte sectors, so sector 100 lies past the end.
    auto memory = std::make_shared<platform::MemoryVolume>(std::vector<std::byte>(4096, std::byte {0x5A}));
    auto access = memoryAccess(memory);
    access.state.BytesPerSector = 512;
    // Prefilled with 0xAB so any byte a failed read leaves untouched would show.
    std::vector<std::byte> buffer(512, std::byte {0xAB});
    ASSERT_TRUE(access.ReadSector(0, buffer));
    EXPECT_EQ(buffer[0], std::byte {0x5A});

    struct Case { const char* what; std::uint64_t sector; std::size_t size; };
    // 700 is no multiple of 512, and sector 100 starts past the end; both reads must fail and zero
    // the buffer.
    for (const auto& c : {Case {"length not a sector multiple", 0, 700}, Case {"beyond the end", 100, 512}}) {
        std::vector<std::byte> b(c.size, std::byte {0xAB});
        EXPECT_FALSE(access.ReadSector(c.sector, b)) << c.what;
        EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](std::byte v) { return v == std::byte {0}; })) << c.what;
    }
    // A drive that cannot be opened.
    VolumeAccess none([](std::string_view) { return nullptr; }, [](std::string_view) { return false; });
    none.state.Drive = "Q:";
    none.state.BytesPerSector = 512;
    std::vector<std::byte> b(512, std::byte {0xAB});
    EXPECT_FALSE(none.ReadSector(0, b));
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](std::byte v) { return v == std::byte {0}; }));
}

TEST(VolumeAccess, ProbeFindsTheSmallestAcceptedReadSize)
{
    for (std::uint32_t sectorSize : {512u, 1024u, 4096u}) {
        // The memory volume takes its sector size as a parameter, and the probe must report
        // exactly that size and size the boot buffer to match.
        auto memory = std::make_shared<platform::MemoryVolume>(std::vector<std::byte>(65536, std::byte {1}), sectorSize);
        auto access = memoryAccess(memory);
        std::vector<std::byte> boot;
        ASSERT_TRUE(access.ProbeSectorSize(boot)) << sectorSize;
        EXPECT_EQ(access.state.BytesPerSector, sectorSize);
        EXPECT_EQ(boot.size(), sectorSize);
    }
    VolumeAccess none([](std::string_view) { return nullptr; }, [](std::string_view) { return false; });
    none.state.Drive = "Q:";
    std::vector<std::byte> boot;
    EXPECT_FALSE(none.ProbeSectorSize(boot));
    // A drive that cannot be opened has no file system.
    EXPECT_EQ(none.GetFileSystem("Q:"), kFsNone);
}

TEST(VolumeAccess, ImageFileTakesItsSectorSizeFromTheBootSector)
{
    TempDir dir;
    struct Case { std::uint16_t field; std::uint32_t expected; };
    // 4096, 2048 and 512 are taken from the field; 256, 0 and 3000 each fall back to 512.
    for (const auto& c : {Case {4096, 4096}, Case {2048, 2048}, Case {512, 512}, Case {256, 512}, Case {0, 512}, Case {3000, 512}}) {
        const auto image = dir / ("bps" + std::to_string(c.field) + ".img");
        std::vector<std::byte> bytes(16384);
        // The 16-bit field at 0x0B is stored little-endian, low byte first.
        bytes[0x0B] = std::byte(c.field & 0xFF);
        bytes[0x0C] = std::byte(c.field >> 8);
        test::writeFile(image, bytes);
        auto volume = platform::openRawVolume(image);
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->logicalSectorSize(), c.expected) << c.field;
        // Probing through the drive table must arrive at the same size the raw volume reports.
        MappedDrive x(image);
        std::vector<std::byte> boot;
        ASSERT_TRUE(x.access.ProbeSectorSize(boot));
        EXPECT_EQ(x.access.state.BytesPerSector, c.expected) << c.field;
    }
}

TEST(VolumeAccess, FileSystemDetectionOnRealImages)
{
    TempDir dir;
    // FAT12 images report as kFsFat16, and a lone .mft file reports none.
    const std::map<std::string, std::uint8_t> expected {
        {"fat12.raw.gz", kFsFat16}, {"fat16.raw.gz", kFsFat16}, {"fat_deleted_dir.raw.gz", kFsFat32},
        {"fat32_loop.raw.gz", kFsFat32}, {"ntfs3.raw.gz", kFsNtfs}, {"win10-ntfs.vol.gz", kFsNtfs},
        {"deleted.mft.gz", kFsNone},
    };
    for (const auto& [fixture, kind] : expected) {
        MappedDrive x(test::unpackFixture(fixture, dir.path()));
        EXPECT_EQ(x.access.GetFileSystem("X:"), kind) << fixture;
        // A drive name with a trailing backslash names the same drive.
        EXPECT_EQ(x.access.GetFileSystem("X:\\"), kind) << fixture << " with a trailing backslash";
    }
    MappedDrive x(test::unpackFixture("ntfs3.raw.gz", dir.path()));
    // An empty drive name finds nothing even with X: mapped.
    EXPECT_EQ(x.access.GetFileSystem(""), kFsNone);
}

TEST(VolumeAccess, BootSectorNamesDecideTheKind)
{
    auto sector = [](std::size_t offset, std::string_view text) {
        std::vector<std::byte> s(512);
        for (std::size_t i = 0; i < text.size(); ++i)
            s[offset + i] = std::byte(static_cast<unsigned char>(text[i]));
        return s;
    };
    struct Case { const char* what; std::vector<std::byte> bytes; std::uint8_t kind; };
    // Only the OEM name at offset 3 and the FAT type fields at 54 and 82 decide the kind. FAT12
    // counts as FAT16, exFAT is not recognised, and FAT in the volume label at 43 is ignored.
    const Case cases[] = {
        {"NTFS OEM name", sector(3, "NTFS    "), kFsNtfs},
        {"FAT32 type", sector(82, "FAT32   "), kFsFat32},
        {"FAT16 type", sector(54, "FAT16   "), kFsFat16},
        {"FAT12 type", sector(54, "FAT12   "), kFsFat16},
        {"exFAT", sector(3, "EXFAT   "), kFsNone},
        {"zeros", std::vector<std::byte>(512), kFsNone},
        {"FAT in the volume label only", sector(43, "FAT DISK   "), kFsNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileSystemFromBootSector(c.bytes), c.kind) << c.what;
}

}  // namespace
}  // namespace tallowin
