// The partition table parser on any bytes taken as a disk, and every partition it lets through
// read whole through its window.
#include <vector>

#include "engine/volume/partition_table.h"
#include "fuzz_targets.h"

namespace tallowin::fuzz {

int fuzzPartitionTable(const std::uint8_t* data, std::size_t size)
{
    // Whole sectors, at least the MBR and a GPT header.
    std::vector<std::byte> bytes(std::max<std::size_t>((size + 511) / 512 * 512, 1024));
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::byte {data[i]};
    platform::MemoryVolume disk(bytes);
    const auto table = readPartitionTable(disk);
    for (const auto& p : table.partitions) {
        if (p.beyondDisk || p.extended)
            continue;
        if (p.start > bytes.size() || p.length > bytes.size() - p.start)
            __builtin_trap();  // a partition the parser let through leaves the disk
        auto window = platform::openWindow(std::make_unique<platform::MemoryVolume>(bytes), windowOf(p));
        if (!window)
            continue;
        std::vector<std::byte> sector(window->logicalSectorSize());
        for (std::uint64_t at = 0; at < window->size(); at += sector.size())
            if (!window->readAt(at, sector))
                __builtin_trap();
    }
    return 0;
}

}  // namespace tallowin::fuzz
