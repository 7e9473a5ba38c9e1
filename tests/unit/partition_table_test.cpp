// The partition table parser on disks built byte by byte, and the window a partition is read
// through.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/volume/partition_table.h"
#include "engine/volume/volume_state.h"

namespace tallowin {
namespace {

class DiskBytes {
public:
    // Both members start zeroed, so any byte a case does not write reads as 0; `lba_` is declared
    // before `bytes_`, so it is set first, matching this list.
    explicit DiskBytes(std::uint64_t sectors, std::uint32_t lba = 512) : lba_(lba), bytes_(sectors * lba) {}

    // `at` throws std::out_of_range when a case writes past the image, so an overrunning builder
    // fails the test rather than writing out of bounds.
    void put8(std::uint64_t at, std::uint8_t v) { bytes_.at(at) = std::byte {v}; }
    // Little-endian, lowest byte first: put32(at, 0x00010000) writes 00 00 01 00.
    void put32(std::uint64_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            put8(at + i, static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void put64(std::uint64_t at, std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            put8(at + i, static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void text(std::uint64_t at, std::string_view t)
    {
        for (std::size_t i = 0; i < t.size(); ++i)
            put8(at + i, static_cast<std::uint8_t>(t[i]));
    }
    // Sector numbers here count 512-byte sectors whatever `lba_` is, so the MBR helpers always lay
    // out 512-byte sectors.
    void signature(std::uint64_t sector) { put8(sector * 512 + 510, 0x55), put8(sector * 512 + 511, 0xAA); }
    // An MBR-style entry in the table of the 512-byte sector `sector`.
    void entry(std::uint64_t sector, int slot, std::uint8_t type, std::uint32_t first, std::uint32_t count,
               std::uint8_t status = 0)
    {
        // The four 16-byte slots start at byte 0x1BE (446): slot 2 of sector 0 begins at 446 + 32
        // = 478, with status at +0, type at +4, first sector at +8 and count at +12; each entry
        // also stamps the 0x55 0xAA signature.
        const auto at = sector * 512 + 0x1BE + static_cast<std::uint64_t>(slot) * 16;
        put8(at, status);
        put8(at + 4, type);
        put32(at + 8, first);
        put32(at + 12, count);
        signature(sector);
    }
    // The first bytes of a FAT16, FAT32 or NTFS boot sector at byte `at`: what the probe reads.
    void bootSector(std::uint64_t at, std::uint8_t kind)
    {
        // The first byte 0xEB and the trailing signature are written for every kind; only the type
        // text and its offset (3, 82 or 54) differ.
        put8(at, 0xEB);
        if (kind == kFsNtfs)
            text(at + 3, "NTFS    ");
        else if (kind == kFsFat32)
            text(at + 82, "FAT32   ");
        else
            text(at + 54, "FAT16   ");
        put8(at + 510, 0x55);
        put8(at + 511, 0xAA);
    }

    // Both bounds are inclusive block numbers: {64, 1063} covers 1063 - 64 + 1 = 1000 blocks.
    struct GptEntry {
        std::uint64_t first;
        std::uint64_t last;
    };
    // A protective MBR, the primary header and entries at blocks 1 and 2, and the backup
    // entries and header at the disk's end, all with their CRCs.
    void gpt(const std::vector<GptEntry>& entries)
    {
        const std::uint64_t blocks = bytes_.size() / lba_;
        // Type 0xEE spans block 1 to the end, with the count clamped to the 32-bit field, so disks
        // of more than 2^32 blocks still get a valid entry.
        entry(0, 0, 0xEE, 1, static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks - 1, 0xFFFFFFFF)));
        // 128 entries of 128 bytes each; entries past `entries.size()` stay all zero.
        std::vector<std::byte> array(128 * 128);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Every used entry gets the same 16-byte type GUID; the test expects no file-system
            // type from it.
            const std::uint8_t basicData[16] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                                0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
            std::memcpy(array.data() + i * 128, basicData, 16);
            // Byte 16 starts the entry's unique GUID; setting it to 1 keeps that GUID from being
            // all zero.
            array[i * 128 + 16] = std::byte {1};
            for (int k = 0; k < 8; ++k) {
                // First block at entry offset 32, last block at 40, both little-endian.
                array[i * 128 + 32 + k] = std::byte(static_cast<std::uint8_t>(entries[i].first >> (8 * k)));
                array[i * 128 + 40 + k] = std::byte(static_cast<std::uint8_t>(entries[i].last >> (8 * k)));
            }
        }
        // Rounds up: 16384 bytes are 32 blocks of 512 or 4 blocks of 4096.
        const auto arrayBlocks = array.size() / lba_ + (array.size() % lba_ != 0);
        // One CRC serves both headers, because the backup array is a byte-for-byte copy.
        const auto crc = crc32(array);
        // The primary header sits in block 1, names the last block as its alternate, and points at
        // entries from block 2.
        header(1, blocks - 1, 2, crc);
        std::memcpy(bytes_.data() + 2 * lba_, array.data(), array.size());
        // The backup array ends just before the backup header: with 8192 blocks it starts at 8191
        // - 32 = 8159.
        const auto backupEntries = blocks - 1 - arrayBlocks;
        header(blocks - 1, 1, backupEntries, crc);
        std::memcpy(bytes_.data() + backupEntries * lba_, array.data(), array.size());
    }

    platform::MemoryVolume volume() { return platform::MemoryVolume(bytes_, lba_); }
    std::uint32_t lba() const { return lba_; }
    std::uint64_t blocks() const { return bytes_.size() / lba_; }

private:
    // Writes a GPT header into block `at`: revision 1.0, 92-byte size, first usable block 34, last
    // usable `blocks() - 34`, 128 entries of 128 bytes.
    void header(std::uint64_t at, std::uint64_t alternate, std::uint64_t entriesAt, std::uint32_t entriesCrc)
    {
        const auto base = at * lba_;
        text(base, "EFI PART");
        put32(base + 8, 0x00010000);
        put32(base + 12, 92);
        put64(base + 24, at);
        put64(base + 32, alternate);
        put64(base + 40, 34);
        put64(base + 48, blocks() - 34);
        put64(base + 72, entriesAt);
        put32(base + 80, 128);
        put32(base + 84, 128);
        put32(base + 88, entriesCrc);
        // Computed last, over all 92 header bytes while the CRC field at +16 is still zero, so the
        // field does not feed its own checksum.
        put32(base + 16, crc32(std::span(bytes_).subspan(base, 92)));
    }

    std::uint32_t lba_;
    std::vector<std::byte> bytes_;
};

// `start` and `length` are in bytes; `fs` is 0 where no boot sector was written; `beyond` marks an
// entry running past the disk, `extended` an MBR container.
struct Expected {
    int number;
    std::uint64_t start;
    std::uint64_t length;
    std::uint8_t fs;
    bool beyond = false;
    bool extended = false;
};

struct Case {
    const char* name;
    std::function<DiskBytes()> make;
    PartitionScheme scheme;
    std::vector<Expected> partitions;
    const char* problem = nullptr;  // a word of the problem it must report
    // Expects `backupHeaderUsed`: true only when the primary GPT header or its array fails its
    // CRC.
    bool backup = false;
};

std::vector<Case> cases()
{
    return {
        {"primary partitions",
         [] {
             DiskBytes d(4096);
             // Status 0x80 marks the entry active; slot 1 stays empty, so the partitions are
             // numbered by slot, 1 and 3.
             d.entry(0, 0, 0x06, 64, 1000, 0x80);
             d.entry(0, 2, 0x07, 2048, 2048);
             d.bootSector(64 * 512, kFsFat16);
             d.bootSector(2048 * 512, kFsNtfs);
             return d;
         },
         PartitionScheme::Mbr,
         {{1, 64 * 512, 1000 * 512, kFsFat16}, {3, 2048 * 512, 2048 * 512, kFsNtfs}}},
        {"logical partitions in a chain",
         [] {
             DiskBytes d(8192);
             d.entry(0, 0, 0x0C, 64, 1000);
             // The extended partition at 2000 is listed as number 2 with no file system; logicals
             // are numbered from 5.
             d.entry(0, 1, 0x0F, 2000, 6000);
             d.entry(2000, 0, 0x07, 64, 1000);   // logical 5, relative to its own table
             d.entry(2000, 1, 0x05, 2000, 3000);  // next table, relative to the extended start
             // This table sits at 2000 + 2000 = 4000, so logical 6 starts at 4000 + 100 = 4100.
             d.entry(4000, 0, 0x0B, 100, 2000);  // logical 6
             d.bootSector(64 * 512, kFsFat32);
             d.bootSector(2064 * 512, kFsNtfs);
             d.bootSector(4100 * 512, kFsFat32);
             return d;
         },
         PartitionScheme::Mbr,
         {{1, 64 * 512, 1000 * 512, kFsFat32},
          {2, 2000 * 512, 6000 * 512, 0, false, true},
          {5, 2064 * 512, 1000 * 512, kFsNtfs},
          {6, 4100 * 512, 2000 * 512, kFsFat32}}},
        {"a chain of logical partitions that loops",
         [] {
             DiskBytes d(8192);
             d.entry(0, 0, 0x05, 2000, 6000);
             d.entry(2000, 0, 0x07, 64, 1000);
             // Links are relative to the extended start: 2000 + 1 = 2001; logical 6 then starts at
             // 2001 + 64 = 2065.
             d.entry(2000, 1, 0x05, 1, 3000);  // the next table at 2001
             d.entry(2001, 0, 0x07, 64, 100);
             d.entry(2001, 1, 0x05, 1, 3000);  // back to itself
             return d;
         },
         PartitionScheme::Mbr,
         {{1, 2000 * 512, 6000 * 512, 0, false, true}, {5, 2064 * 512, 1000 * 512, 0}, {6, 2065 * 512, 100 * 512, 0}},
         "loops"},
        {"an entry past the disk's end",
         [] {
             DiskBytes d(4096);
             d.entry(0, 0, 0x06, 64, 1000);
             // 2048 + 4096 = 6144 sectors, past the 4096-sector disk; slot 2's start plus count
             // would also overflow 32 bits.
             d.entry(0, 1, 0x07, 2048, 4096);
             d.entry(0, 2, 0x07, 0xFFFFFFF0, 0xFFFFFFF0);
             d.bootSector(64 * 512, kFsFat16);
             d.bootSector(2048 * 512, kFsNtfs);
             return d;
         },
         PartitionScheme::Mbr,
         {{1, 64 * 512, 1000 * 512, kFsFat16},
          {2, 2048 * 512, 4096 * 512, 0, true},
          {3, 0xFFFFFFF0ull * 512, 0xFFFFFFF0ull * 512, 0, true}},
         "runs past the end"},
        {"a volume's own boot sector is no table",
         [] {
             DiskBytes d(4096);
             // Written first, then overwritten by the entry only in the table bytes; the FAT16
             // text at 54 still marks sector 0 as a volume boot sector, so the scheme is None.
             d.bootSector(0, kFsFat16);
             d.entry(0, 0, 0x06, 64, 1000);
             return d;
         },
         PartitionScheme::None,
         {}},
        {"boot code whose status bytes are no table's",
         [] {
             DiskBytes d(4096);
             // A status byte that is neither 0x00 nor 0x80 makes sector 0 read as boot code, not a
             // table.
             d.entry(0, 0, 0x06, 64, 1000, 0x31);
             return d;
         },
         PartitionScheme::None,
         {}},
        {"a signature over empty entries",
         [] {
             DiskBytes d(4096);
             // A bare 0x55 0xAA with four zero entries yields no scheme and no problem.
             d.signature(0);
             return d;
         },
         PartitionScheme::None,
         {}},
        {"GPT",
         [] {
             DiskBytes d(8192);
             // Inclusive bounds give 1000 and 2048 blocks.
             d.gpt({{64, 1063}, {2048, 4095}});
             d.bootSector(64 * 512, kFsFat16);
             d.bootSector(2048 * 512, kFsNtfs);
             return d;
         },
         PartitionScheme::Gpt,
         {{1, 64 * 512, 1000 * 512, kFsFat16}, {2, 2048 * 512, 2048 * 512, kFsNtfs}}},
        {"GPT whose primary header is damaged",
         [] {
             DiskBytes d(8192);
             d.gpt({{64, 1063}, {2048, 4095}});
             d.put8(512 + 60, 0x77);  // the disk GUID: the header's CRC fails
             d.bootSector(64 * 512, kFsFat16);
             // Partition 2 gets no boot sector here, so its expected file system is 0.
             return d;
         },
         PartitionScheme::Gpt,
         {{1, 64 * 512, 1000 * 512, kFsFat16}, {2, 2048 * 512, 2048 * 512, 0}},
         "backup",
         true},
        {"GPT whose primary entries are damaged",
         [] {
             DiskBytes d(8192);
             d.gpt({{64, 1063}});
             // Sector 2 begins at byte 1024, so this is entry 1's last block; the backup copy
             // still gives 1000 blocks.
             d.put8(1024 + 40, 0x77);  // entry 1's last block: the array's CRC fails
             return d;
         },
         PartitionScheme::Gpt,
         {{1, 64 * 512, 1000 * 512, 0}},
         "backup",
         true},
        {"GPT with both headers damaged",
         [] {
             DiskBytes d(8192);
             d.gpt({{64, 1063}});
             d.put8(512 + 60, 0x77);
             // Block 8191 is the backup header of this 8192-block disk, so both headers fail and
             // no partitions are expected.
             d.put8(8191 * 512 + 60, 0x77);
             return d;
         },
         PartitionScheme::Gpt,
         {},
         "Neither"},
        {"GPT with an entry past the disk's end",
         [] {
             DiskBytes d(8192);
             // {4000, 9000} runs past block 8191; the third entry's byte start overflows 64 bits,
             // which is why the test skips start and length for `beyond` entries.
             d.gpt({{64, 1063}, {4000, 9000}, {~0ull - 5, ~0ull - 1}});
             return d;
         },
         PartitionScheme::Gpt,
         {{1, 64 * 512, 1000 * 512, 0},
          {2, 4000 * 512, 5001 * 512, 0, true},
          {3, (~0ull - 5) * 512, 5 * 512, 0, true}},
         "runs past the end"},
        {"GPT of 4096-byte blocks",
         [] {
             // 1024 blocks of 4096 bytes: the array fills 4 blocks, the backup array starts at
             // 1023 - 4 = 1019, and {40, 299} covers 260 blocks.
             DiskBytes d(1024, 4096);
             d.gpt({{40, 299}});
             d.bootSector(40 * 4096, kFsNtfs);
             return d;
         },
         PartitionScheme::Gpt,
         {{1, 40 * 4096, 260 * 4096, kFsNtfs}}},
    };
}

TEST(PartitionTable, ReadsTheTablesUsersDisksCarry)
{
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        auto disk = c.make();
        auto volume = disk.volume();
        const auto table = readPartitionTable(volume);
        EXPECT_EQ(table.scheme, c.scheme);
        EXPECT_EQ(table.backupHeaderUsed, c.backup);
        // ASSERT returns from the whole test, so a count mismatch also skips every later case.
        ASSERT_EQ(table.partitions.size(), c.partitions.size());
        for (std::size_t i = 0; i < c.partitions.size(); ++i) {
            const auto& got = table.partitions[i];
            const auto& want = c.partitions[i];
            EXPECT_EQ(got.number, want.number) << i;
            EXPECT_EQ(got.beyondDisk, want.beyond) << got.number;
            EXPECT_EQ(got.extended, want.extended) << got.number;
            // Start and length of an entry past the end can overflow or be clamped, so they are
            // checked only for entries inside the disk.
            if (!want.beyond) {
                EXPECT_EQ(got.start, want.start) << got.number;
                EXPECT_EQ(got.length, want.length) << got.number;
            }
            EXPECT_EQ(got.fileSystem, want.fs) << got.number;
        }
        if (c.problem) {
            bool named = false;
            // Any problem text containing the expected word counts.
            for (const auto& p : table.problems)
                named = named || p.find(c.problem) != std::string::npos;
            EXPECT_TRUE(named) << "no problem mentions '" << c.problem << "'";
        } else {
            // gtest evaluates the streamed message only on failure, so `front()` runs only when
            // `problems` is non-empty.
            EXPECT_TRUE(table.problems.empty()) << table.problems.front();
        }
        // Whatever `readable()` hands out must lie wholly inside the volume, including in the
        // damaged and overflowing cases.
        for (const auto* p : table.readable())
            EXPECT_LE(p->start + p->length, volume.size()) << p->number;
    }
}

TEST(PartitionTable, Crc32IsTheStandardOne)
{
    const std::string check = "123456789";
    // 0xCBF43926 is the well-known CRC-32 check value for "123456789".
    EXPECT_EQ(crc32(std::as_bytes(std::span(check))), 0xCBF43926u);
}

// A partition read through its window sees its own bytes and zeros after its end, never the
// next partition's, whatever the file system inside asks for.
TEST(PartitionWindow, EveryReadStaysInsideThePartition)
{
    std::vector<std::byte> bytes(64 * 512);
    // Each sector holds its index plus one: sector 20 is all 21s.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::byte(static_cast<std::uint8_t>(i / 512 + 1));
    // The window covers sectors 8 to 23 of the 64-sector disk.
    const platform::VolumeWindow window {2, 8 * 512, 16 * 512};
    auto volume = platform::openWindow(std::make_unique<platform::MemoryVolume>(bytes), window);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->size(), 16u * 512);
    std::vector<std::byte> out(8 * 512, std::byte {0xCC});
    // Reads window sectors 12 to 19, that is disk sectors 20 to 27: 20 to 23 hold 21 to 24 and the
    // rest must come back as zeros, not 0xCC.
    ASSERT_TRUE(volume->readAt(12 * 512, out));  // half inside, half past the end
    EXPECT_EQ(out[0], std::byte {21});
    EXPECT_EQ(out[4 * 512 - 1], std::byte {24});
    for (std::size_t i = 4 * 512; i < out.size(); ++i)
        ASSERT_EQ(out[i], std::byte {0}) << i;
    EXPECT_FALSE(volume->readAt(16 * 512, out));  // wholly past the end
    EXPECT_FALSE(volume->readAt(100, out));       // off a sector boundary

    const std::vector<platform::VolumeWindow> refused {
        {1, 60 * 512, 8 * 512}, {1, 0, 0}, {1, 100, 512}, {1, ~0ull - 511, 1024}, {1, 512, ~0ull - 511}};
    for (const auto& w : refused)
        EXPECT_FALSE(platform::openWindow(std::make_unique<platform::MemoryVolume>(bytes), w)) << w.offset << " " << w.length;
}

}  // namespace
}  // namespace tallowin
