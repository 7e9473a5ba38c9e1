/*
 * Reads a disk's partition table from raw sectors. The first sector is checked for a table: a
 * protective entry sends it to the GPT reader, which tries block sizes of 512, the disk's own and
 * 4096; otherwise the MBR and its chain of logical partitions are read. Each reader collects
 * partitions and readable problem texts into one PartitionTable, flagging partitions that leave
 * the disk rather than dropping them. The boot sector of each remaining partition is then probed
 * for its file system, and crc32 serves the GPT header and entry checks.
 */
#include "engine/volume/partition_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "engine/volume/byte_reader.h"
#include "engine/volume/volume_state.h"

namespace tallowin {
namespace {

// Byte offset, within the sector, of the first of the four 16-byte MBR entries.
constexpr std::size_t kMbrEntries = 0x1BE;
constexpr int kMostLogicalPartitions = 256;  // a chain longer than this is a loop or garbage
constexpr std::uint32_t kMostGptEntries = 16384;
// 4 MiB: the most bytes an entry array may claim before it is read.
constexpr std::uint64_t kLargestEntryArray = 4u << 20;

// Reads `length` bytes at `offset` whatever the disk's sector size: the whole sectors around
// them are read and cut. Empty when the read fails or leaves the disk.
std::vector<std::byte> readBytes(platform::RawVolume& disk, std::uint64_t offset, std::uint64_t length)
{
    // Example: with 4096-byte sectors, 512 bytes at offset 512 read the sector 0..4096 and return
    // its bytes 512..1024.
    const std::uint64_t sector = std::max<std::uint32_t>(disk.logicalSectorSize(), 1);
    if (length == 0 || offset > disk.size() || length > disk.size() - offset)
        return {};
    const auto first = offset / sector * sector;
    const auto end = (offset + length + sector - 1) / sector * sector;
    std::vector<std::byte> buffer(static_cast<std::size_t>(end - first));
    if (!disk.readAt(first, buffer))
        return {};
    const auto skip = static_cast<std::ptrdiff_t>(offset - first);
    return {buffer.begin() + skip, buffer.begin() + skip + static_cast<std::ptrdiff_t>(length)};
}

bool hasBootSignature(ByteSpan sector)
{
    return u8(sector, 510) == 0x55 && u8(sector, 511) == 0xAA;
}

bool isExtendedType(std::uint8_t type)
{
    return type == 0x05 || type == 0x0F || type == 0x85;
}

std::string hexType(std::uint8_t type)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(type));
    return text;
}

struct MbrSlot {
    std::uint8_t status = 0;
    std::uint8_t type = 0;
    std::uint32_t firstLba = 0;
    std::uint32_t sectors = 0;
};

MbrSlot slotOf(ByteSpan sector, int index)
{
    const std::size_t at = kMbrEntries + static_cast<std::size_t>(index) * 16;
    // An entry's status is its byte 0, its type byte 4, its first block bytes 8..11 and its block
    // count bytes 12..15.
    return {u8(sector, at), u8(sector, at + 4), u32(sector, at + 8), u32(sector, at + 12)};
}

// A partition of `sectors` blocks from block `firstLba`; refused when it leaves the disk.
Partition makePartition(int number, std::uint64_t firstLba, std::uint64_t sectors, std::uint32_t lba,
                        std::uint64_t diskBytes, std::string type, PartitionTable& table)
{
    Partition p;
    p.number = number;
    p.type = std::move(type);
    p.start = firstLba * lba;
    p.length = sectors * lba;
    // The bounds are compared in blocks as well as bytes, so a start or length that wrapped when
    // multiplied is still caught. A partition past the end is still returned, flagged, with a
    // problem text.
    if (firstLba > diskBytes / lba || sectors > diskBytes / lba || p.start > diskBytes || p.length > diskBytes - p.start) {
        p.beyondDisk = true;
        table.problems.push_back("Partition " + std::to_string(number) + " runs past the end of the disk (" + std::to_string(sectors)
                                 + " sectors of " + std::to_string(lba) + " bytes from sector " + std::to_string(firstLba)
                                 + ", on a disk of " + std::to_string(diskBytes / lba) + " sectors): it is not read.");
    }
    return p;
}

void readLogicalPartitions(platform::RawVolume& disk, const MbrSlot& extended, std::uint32_t lba, PartitionTable& table)
{
    const std::uint64_t diskBytes = disk.size();
    const std::uint64_t base = extended.firstLba;
    // Each EBR's own entry is relative to that EBR, while its link to the next EBR is relative to
    // the start of the extended partition.
    std::uint64_t ebr = base;
    std::set<std::uint64_t> seen;
    // Logical partitions are numbered from 5 on, after the four primary slots.
    int number = 5;
    for (int step = 0; step < kMostLogicalPartitions; ++step) {
        // A block seen before means the links form a loop; the partitions found up to it stay
        // listed.
        if (!seen.insert(ebr).second) {
            table.problems.push_back("The chain of logical partitions loops back on itself; it is read up to there.");
            return;
        }
        // Only the first 512 bytes of each EBR block are read, whatever the block size.
        const auto sector = readBytes(disk, ebr * lba, 512);
        if (sector.empty() || !hasBootSignature(sector)) {
            table.problems.push_back("A logical partition's table cannot be read; the partitions after it are not listed.");
            return;
        }
        const auto own = slotOf(sector, 0);
        const auto next = slotOf(sector, 1);
        if (own.type != 0 && own.sectors != 0)
            table.partitions.push_back(makePartition(number++, ebr + own.firstLba, own.sectors, lba, diskBytes,
                                                     hexType(own.type), table));
        // The chain ends when the second entry is not an extended type or points to offset 0.
        if (!isExtendedType(next.type) || next.firstLba == 0)
            return;
        ebr = base + next.firstLba;
    }
    table.problems.push_back("The chain of logical partitions is too long; it is read up to its "
                             + std::to_string(kMostLogicalPartitions) + "th link.");
}

// An MBR's four entries, and the logical partitions behind an extended one, in blocks of `lba`.
PartitionTable readMbr(platform::RawVolume& disk, ByteSpan sector, std::uint32_t lba)
{
    PartitionTable table;
    table.scheme = PartitionScheme::Mbr;
    table.sectorSize = lba;
    bool extendedSeen = false;
    for (int i = 0; i < 4; ++i) {
        const auto slot = slotOf(sector, i);
        if (slot.type == 0 || slot.sectors == 0)
            continue;
        auto p = makePartition(i + 1, slot.firstLba, slot.sectors, lba, disk.size(), hexType(slot.type), table);
        p.extended = isExtendedType(slot.type);
        // Only the first extended entry that lies on the disk has its chain followed; any later
        // extended entry is listed but not followed.
        if (p.extended && !p.beyondDisk && !extendedSeen) {
            extendedSeen = true;
            table.partitions.push_back(p);
            readLogicalPartitions(disk, slot, lba, table);
            continue;
        }
        table.partitions.push_back(p);
    }
    // Logical partitions were appended right after their extended entry. So with the extended
    // entry in slot 2, the order 1, 2, 5, 6, 3, 4 becomes 1 to 6.
    std::sort(table.partitions.begin(), table.partitions.end(),
              [](const Partition& a, const Partition& b) { return a.number < b.number; });
    return table;
}

std::string guidText(ByteSpan b, std::size_t at)
{
    char text[40];
    // The first three GUID fields are printed from little-endian values and the last eight bytes
    // in their stored order, as GUID text usually is.
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned>(u32(b, at)), static_cast<unsigned>(u16(b, at + 4)),
                  static_cast<unsigned>(u16(b, at + 6)), u8(b, at + 8), u8(b, at + 9), u8(b, at + 10), u8(b, at + 11),
                  u8(b, at + 12), u8(b, at + 13), u8(b, at + 14), u8(b, at + 15));
    return text;
}

std::string gptTypeName(const std::string& guid)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kKnown {{
        {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "Basic data"},
        {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI system"},
        {"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", "Microsoft reserved"},
        {"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", "Windows recovery"},
        {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux data"},
        {"0657FD6D-A4AB-43C4-84E5-0933C84B4F4F", "Linux swap"},
    }};
    for (const auto& [known, name] : kKnown)
        if (guid == known)
            return std::string(name);
    // An unknown type GUID is shown as its own text.
    return guid;
}

struct GptHeader {
    std::uint64_t myLba = 0;
    std::uint64_t alternateLba = 0;
    std::uint64_t firstUsable = 0;
    std::uint64_t lastUsable = 0;
    std::uint64_t entriesLba = 0;
    std::uint32_t entryCount = 0;
    std::uint32_t entrySize = 0;
    std::vector<std::byte> entries;
};

// The header at block `at` with its entry array, when both carry their right CRCs.
std::optional<GptHeader> readGptHeader(platform::RawVolume& disk, std::uint64_t at, std::uint32_t lba)
{
    const auto block = readBytes(disk, at * lba, lba);
    if (block.empty())
        return std::nullopt;
    const ByteSpan b = block;
    static constexpr char kSignature[] = "EFI PART";
    for (std::size_t i = 0; i < 8; ++i)
        if (u8(b, i) != static_cast<unsigned char>(kSignature[i]))
            return std::nullopt;
    const auto headerSize = u32(b, 12);
    // The header must be at least 92 bytes long and fit in one block.
    if (headerSize < 92 || headerSize > lba)
        return std::nullopt;
    std::vector<std::byte> copy(block.begin(), block.begin() + headerSize);
    // The header's CRC is computed over its own bytes with the CRC field, bytes 16..19, zeroed.
    std::fill(copy.begin() + 16, copy.begin() + 20, std::byte {0});
    if (crc32(copy) != u32(b, 16))
        return std::nullopt;
    GptHeader h;
    h.myLba = u64(b, 24);
    h.alternateLba = u64(b, 32);
    h.firstUsable = u64(b, 40);
    h.lastUsable = u64(b, 48);
    h.entriesLba = u64(b, 72);
    h.entryCount = u32(b, 80);
    h.entrySize = u32(b, 84);
    // A header whose own block number differs from where it was read is refused. So are entry
    // sizes under 128 or not a multiple of 8, empty or oversized arrays, and an array starting
    // past the disk.
    if (h.myLba != at || h.entrySize < 128 || h.entrySize % 8 != 0 || h.entryCount == 0 || h.entryCount > kMostGptEntries
        || static_cast<std::uint64_t>(h.entryCount) * h.entrySize > kLargestEntryArray
        || h.entriesLba > disk.size() / lba)
        return std::nullopt;
    h.entries = readBytes(disk, h.entriesLba * lba, static_cast<std::uint64_t>(h.entryCount) * h.entrySize);
    if (h.entries.empty() || crc32(h.entries) != u32(b, 88))
        return std::nullopt;
    return h;
}

// A GPT in blocks of `lba`: the primary header, else the backup at the disk's last block.
std::optional<PartitionTable> readGpt(platform::RawVolume& disk, std::uint32_t lba)
{
    const std::uint64_t blocks = disk.size() / lba;
    // Fewer than three blocks leave no room for block 0, the primary header at block 1 and a
    // backup at the last block.
    if (blocks < 3)
        return std::nullopt;
    PartitionTable table;
    table.scheme = PartitionScheme::Gpt;
    table.sectorSize = lba;
    auto header = readGptHeader(disk, 1, lba);
    if (!header) {
        header = readGptHeader(disk, blocks - 1, lba);
        if (!header)
            return std::nullopt;
        table.backupHeaderUsed = true;
        table.problems.push_back("The primary GPT header or its partition entries are damaged; the backup at the "
                                 "end of the disk was used.");
    }
    const ByteSpan entries = header->entries;
    for (std::uint32_t i = 0; i < header->entryCount; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * header->entrySize;
        bool unused = true;
        // An entry whose first 16 bytes, its type GUID, are all zero is unused.
        for (std::size_t k = 0; k < 16; ++k)
            unused = unused && u8(entries, at + k) == 0;
        if (unused)
            continue;
        const auto first = u64(entries, at + 32);
        const auto last = u64(entries, at + 40);
        // Numbers follow the entry's index, so unused entries leave gaps in the numbering.
        const int number = static_cast<int>(i) + 1;
        // An end of all ones is refused, which also keeps last − first + 1 from wrapping when
        // first is 0.
        if (last < first || last == ~std::uint64_t {0}) {
            table.problems.push_back("Partition " + std::to_string(number) + " ends before it starts: it is not read.");
            continue;
        }
        table.partitions.push_back(
            makePartition(number, first, last - first + 1, lba, disk.size(), gptTypeName(guidText(entries, at)), table));
    }
    return table;
}

void probeFileSystems(platform::RawVolume& disk, PartitionTable& table)
{
    for (auto& p : table.partitions) {
        // Partitions flagged past the disk, extended entries and partitions under 512 bytes are
        // left unprobed.
        if (p.beyondDisk || p.extended || p.length < 512)
            continue;
        const auto first = readBytes(disk, p.start, 512);
        if (!first.empty())
            p.fileSystem = fileSystemFromBootSector(first);
    }
}

}  // namespace

std::vector<const Partition*> PartitionTable::readable() const
{
    std::vector<const Partition*> out;
    // The pointers point into `partitions` and stay valid only while that vector is not changed.
    for (const auto& p : partitions)
        if (p.fileSystem != kFsNone && !p.beyondDisk && !p.extended)
            out.push_back(&p);
    return out;
}

const Partition* PartitionTable::find(int number) const
{
    for (const auto& p : partitions)
        if (p.number == number)
            return &p;
    return nullptr;
}

bool isVolumeBootSector(ByteSpan sector)
{
    return fileSystemFromBootSector(sector) != kFsNone;
}

PartitionTable readPartitionTable(platform::RawVolume& disk)
{
    const auto first = readBytes(disk, 0, 512);
    // A first sector that is itself a volume's boot sector means an unpartitioned volume, so no
    // table is returned.
    if (first.empty() || !hasBootSignature(first) || isVolumeBootSector(first))
        return {};
    bool protective = false;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        const auto slot = slotOf(first, i);
        // Boot code or a volume's own sector is no table: its status bytes are rarely all 0 or 0x80.
        if (slot.status != 0x00 && slot.status != 0x80)
            return {};
        protective = protective || slot.type == 0xEE;
        any = any || (slot.type != 0 && slot.sectors != 0);
    }
    if (!any)
        return {};
    // The block size of the table: 512 on nearly every disk; a disk of larger sectors says so.
    std::vector<std::uint32_t> sizes {512};
    if (const auto own = disk.logicalSectorSize(); own > 512 && own <= 4096)
        sizes.push_back(own);
    if (std::find(sizes.begin(), sizes.end(), 4096u) == sizes.end())
        sizes.push_back(4096);
    // The first block size whose header, primary or backup, checks out wins. If none does, the
    // result is a GPT table with only a problem text.
    if (protective) {
        for (const auto lba : sizes) {
            if (auto gpt = readGpt(disk, lba)) {
                probeFileSystems(disk, *gpt);
                return *gpt;
            }
        }
        PartitionTable damaged;
        damaged.scheme = PartitionScheme::Gpt;
        damaged.problems.push_back("Neither GPT header of the disk is intact: no partition is read.");
        return damaged;
    }
    PartitionTable best;
    for (const auto lba : sizes) {
        // An MBR is read only in blocks of 512 or of the disk's own size, so 4096 is used only
        // when it is the disk's own size.
        if (lba != 512 && lba != disk.logicalSectorSize())
            continue;
        auto table = readMbr(disk, first, lba);
        probeFileSystems(disk, table);
        // A later reading replaces the first only when the first has no readable partition and the
        // later one does.
        if (best.scheme == PartitionScheme::None || (best.readable().empty() && !table.readable().empty()))
            best = std::move(table);
    }
    return best;
}

platform::VolumeWindow windowOf(const Partition& partition)
{
    return {partition.number, partition.start, partition.length};
}

std::string schemeName(PartitionScheme scheme)
{
    switch (scheme) {
    case PartitionScheme::Mbr: return "MBR";
    case PartitionScheme::Gpt: return "GPT";
    default: return "none";
    }
}

std::string fileSystemName(std::uint8_t kind)
{
    switch (kind) {
    case kFsFat12:
    // FAT12 is reported as FAT16.
    case kFsFat16: return "FAT16";
    case kFsFat32: return "FAT32";
    case kFsNtfs: return "NTFS";
    default: return "-";
    }
}

std::uint32_t crc32(ByteSpan bytes, std::uint32_t crc)
{
    static constexpr auto kTable = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The value is inverted on entry and on return, so passing an earlier result as `crc`
    // continues the CRC over further bytes.
    crc = ~crc;
    for (const auto b : bytes)
        crc = kTable[(crc ^ std::to_integer<std::uint8_t>(b)) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

}  // namespace tallowin
