/*
 * Reads links out of the in-memory FAT bytes and follows them from cluster to cluster. entryOf
 * decodes one 12-, 16- or 32-bit entry. walk uses it to build a whole chain, nextCluster takes a
 * single step, and clusterIsFree tests an entry for zero. consecutiveRuns then groups a chain into
 * runs. Every reader counts the table's entries as its byte size times 8 over the entry width, and
 * treats a cluster at or past that count as having no entry.
 */
#include "engine/fat/fat_chain.h"

#include <algorithm>

#include "engine/volume/byte_reader.h"

namespace tallowin {
namespace {

constexpr std::uint32_t kFirstDataCluster = 2;
constexpr std::uint32_t kFat32LinkMask = 0x0FFFFFFF;
// From these values on an entry is no link: bad-cluster mark, then the end-of-chain marks.
constexpr std::uint32_t kFat12NoLinkFrom = 0xFF7;
constexpr std::uint32_t kFat16NoLinkFrom = 0xFFF7;
constexpr std::uint32_t kFat32NoLinkFrom = 0x0FFFFFF7;
// Short chains look for a repeat in themselves; longer ones switch to a bitmap of the table.
constexpr std::size_t kLinearRepeatCheck = 64;

std::uint32_t entryOf(ByteSpan table, unsigned bits, std::uint32_t cluster)
{
    switch (bits) {
    case 12: {
        // Entries of 12 bits pack two into three bytes. For cluster 3 the offset is 4, and since 3
        // is odd its entry is the upper 12 bits of the 16 bits read there. For cluster 4 the
        // offset is 6, and its entry is the low 12 bits.
        const std::uint64_t offset = std::uint64_t {cluster} + cluster / 2;
        const std::uint16_t pair = u16(table, offset);
        return (cluster & 1u) ? pair >> 4 : pair & 0x0FFFu;
    }
    case 32:
        return u32(table, std::uint64_t {cluster} * 4) & kFat32LinkMask;
    default:
        return u16(table, std::uint64_t {cluster} * 2);
    }
}

std::vector<std::uint32_t> walk(const std::vector<std::byte>& tableBytes, unsigned bits, std::uint32_t start)
{
    const ByteSpan table(tableBytes);
    // For example, a 1536-byte table of 12-bit entries holds 1536 * 8 / 12 = 1024 entries.
    const std::uint64_t entries = tableBytes.size() * 8 / bits;
    std::vector<std::uint32_t> chain;
    if (start < kFirstDataCluster || start >= entries)
        return chain;
    const std::uint32_t noLinkFrom = bits == 12 ? kFat12NoLinkFrom : bits == 32 ? kFat32NoLinkFrom : kFat16NoLinkFrom;
    std::vector<bool> seen;
    chain.push_back(start);
    for (std::uint32_t at = start;;) {
        const std::uint32_t next = entryOf(table, bits, at);
        if (next < kFirstDataCluster || next >= noLinkFrom || next >= entries)
            break;
        // While the chain is short, a linear search of it finds a repeat.
        if (chain.size() < kLinearRepeatCheck) {
            if (std::find(chain.begin(), chain.end(), next) != chain.end())
                break;
        } else {
            // The bitmap is built once, the first time the chain reaches the threshold, and is
            // seeded with every cluster already in the chain.
            if (seen.empty()) {
                seen.assign(entries, false);
                for (const auto c : chain)
                    seen[c] = true;
            }
            if (seen[next])
                break;
            seen[next] = true;
        }
        chain.push_back(next);
        at = next;
    }
    return chain;
}

}  // namespace

std::vector<std::uint32_t> GetFAT16Chain(const FatState& fat, std::uint32_t start)
{
    // Any width other than 12 is read as 16 bits.
    return walk(fat.FATTable, fat.geometry.EntryBits == 12 ? 12u : 16u, start);
}

std::vector<std::uint32_t> GetFAT32Chain(const FatState& fat, std::uint32_t start)
{
    return walk(fat.FATTable, 32u, start);
}

bool clusterIsFree(const FatState& fat, bool fat32, std::uint32_t cluster)
{
    const unsigned bits = fat32 ? 32u : fat.geometry.EntryBits == 12 ? 12u : 16u;
    if (cluster >= fat.FATTable.size() * 8 / bits)
        return false;
    return entryOf(ByteSpan(fat.FATTable), bits, cluster) == 0;
}

std::optional<std::uint32_t> nextCluster(const FatState& fat, bool fat32, std::uint32_t cluster)
{
    const unsigned bits = fat32 ? 32u : fat.geometry.EntryBits == 12 ? 12u : 16u;
    const std::uint64_t entries = fat.FATTable.size() * 8 / bits;
    if (cluster >= entries)
        return std::nullopt;
    const std::uint32_t next = entryOf(ByteSpan(fat.FATTable), bits, cluster);
    const std::uint32_t noLinkFrom = bits == 12 ? kFat12NoLinkFrom : bits == 32 ? kFat32NoLinkFrom : kFat16NoLinkFrom;
    if (next < kFirstDataCluster || next >= noLinkFrom || next >= entries)
        return std::nullopt;
    return next;
}

std::vector<ClusterRun> consecutiveRuns(std::span<const std::uint32_t> chain)
{
    std::vector<ClusterRun> runs;
    for (const auto cluster : chain) {
        // A cluster that directly follows the last run extends it. For example, the chain 5, 6, 7,
        // 10 gives the runs {5, 3} and {10, 1}.
        if (!runs.empty() && runs.back().first + runs.back().count == cluster)
            ++runs.back().count;
        else
            runs.push_back({cluster, 1});
    }
    return runs;
}

}  // namespace tallowin
