/*
 * Tests FAT chain following on tables built in memory. tableWith packs the given links into a
 * zeroed table of 12-, 16- or 32-bit entries. chainOf sends 32-bit tables to GetFAT32Chain and all
 * others to GetFAT16Chain. The cases cover end and bad-cluster marks, free starts, loops, links
 * outside the table, ignored FAT32 top bits, and chains cut into runs of consecutive clusters.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/fat/fat_chain.h"
#include "unit/fat_test_support.h"

namespace tallowin {
namespace {

// A FAT of `entries` entries of `bits` bits, with the given links set.
FatState tableWith(unsigned bits, std::size_t entries, const std::map<std::uint32_t, std::uint32_t>& links)
{
    FatState fat;
    fat.geometry.EntryBits = static_cast<std::uint8_t>(bits);
    // 64 entries take 96 bytes at 12 bits, 128 at 16 and 256 at 32.
    fat.FATTable.assign(entries * bits / 8, std::byte {0});
    for (const auto& [cluster, value] : links) {
        if (bits == 12) {
            // A FAT12 entry starts one and a half bytes per cluster in; for example, cluster 5
            // sits at byte 7.
            const std::size_t at = cluster + cluster / 2;
            auto pair = std::to_integer<unsigned>(fat.FATTable[at]) | std::to_integer<unsigned>(fat.FATTable[at + 1]) << 8;
            // The two bytes are read little-endian. An odd cluster owns the top 12 bits and keeps
            // the low nibble, which belongs to its even neighbour; an even cluster owns the low 12
            // bits and keeps the top nibble. This is what the neighbour-leak case checks.
            pair = (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | (value & 0x0FFF);
            fattest::put(fat.FATTable, at, pair, 2);
        } else {
            // 16- and 32-bit entries sit at cluster*bits/8 and take bits/8 bytes.
            fattest::put(fat.FATTable, std::size_t {cluster} * bits / 8, value, bits / 8);
        }
    }
    return fat;
}

std::vector<std::uint32_t> chainOf(const FatState& fat, unsigned bits, std::uint32_t start)
{
    // FAT12 tables also go through GetFAT16Chain.
    return bits == 32 ? GetFAT32Chain(fat, start) : GetFAT16Chain(fat, start);
}

TEST(FatChain, FollowsLinksAndEndsWhereTheTableSays)
{
    struct Case {
        const char* what;
        unsigned bits;
        std::map<std::uint32_t, std::uint32_t> links;
        std::uint32_t start;
        std::vector<std::uint32_t> chain;
    };
    const Case cases[] = {
        {"FAT16 5 -> 6 -> 9 -> end", 16, {{5, 6}, {6, 9}, {9, 0xFFFF}}, 5, {5, 6, 9}},
        {"FAT16 end mark written as 0xFFF8", 16, {{5, 6}, {6, 0xFFF8}}, 5, {5, 6}},
        {"FAT16 bad-cluster mark ends the chain", 16, {{5, 0xFFF7}}, 5, {5}},
        {"a free entry (a deleted file) gives the start alone", 16, {}, 7, {7}},
        {"a loop stops at the cluster already passed", 16, {{5, 6}, {6, 7}, {7, 5}}, 5, {5, 6, 7}},
        {"a cluster linked to itself", 16, {{5, 5}}, 5, {5}},
        {"a link outside the table stops before it", 16, {{5, 6}, {6, 500}}, 5, {5, 6}},
        {"a link to cluster 1 stops before it", 16, {{5, 1}}, 5, {5}},
        {"start outside the table", 16, {}, 100, {}},
        {"start 0", 16, {{0, 5}}, 0, {}},
        {"start 1", 16, {{1, 5}}, 1, {}},
        {"FAT32 end 0x0FFFFFFF", 32, {{3, 4}, {4, 0x0FFFFFFF}}, 3, {3, 4}},
        {"FAT32 end 0xFFFFFFFF (top bits set)", 32, {{3, 4}, {4, 0xFFFFFFFF}}, 3, {3, 4}},
        {"FAT32 end 0x0FFFFFF8", 32, {{3, 0x0FFFFFF8}}, 3, {3}},
        {"FAT32 top four bits are ignored: 0x1000000A is cluster 10", 32, {{3, 0x1000000A}, {10, 0x0FFFFFFF}}, 3, {3, 10}},
        {"FAT12 entries", 12, {{2, 3}, {3, 5}, {5, 0xFFF}}, 2, {2, 3, 5}},
        {"FAT12 odd and even neighbours do not leak into each other", 12, {{4, 0xFFF}, {5, 0}}, 5, {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With 64 entries, cluster 100 and the link to 500 lie outside the table.
        const auto fat = tableWith(c.bits, 64, c.links);
        EXPECT_EQ(chainOf(fat, c.bits, c.start), c.chain);
    }
}

TEST(FatChain, LongLoopsEndWithEveryClusterOnce)
{
    // 2 -> 3 -> ... -> 4999 -> 100: a loop far beyond the length checked by search.
    std::map<std::uint32_t, std::uint32_t> links;
    // The links run 2 to 4999, and 4999 loops back to 100.
    for (std::uint32_t c = 2; c < 4999; ++c)
        links[c] = c + 1;
    links[4999] = 100;
    for (const unsigned bits : {16u, 32u}) {
        const auto chain = chainOf(tableWith(bits, 5000, links), bits, 2);
        // Clusters 2 through 4999 once each is 4999-2+1 = 4998.
        ASSERT_EQ(chain.size(), 4998u);
        EXPECT_EQ(chain.front(), 2u);
        EXPECT_EQ(chain.back(), 4999u);
    }
}

TEST(FatChain, ConsecutiveClustersMergeIntoRuns)
{
    const std::vector<std::uint32_t> chain {5, 6, 7, 10, 11, 3};
    // A run ends wherever the next cluster is not one more than the last, so 11 followed by 3
    // starts a new run.
    const auto runs = consecutiveRuns(chain);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first, 5u);
    EXPECT_EQ(runs[0].count, 3u);
    EXPECT_EQ(runs[1].first, 10u);
    EXPECT_EQ(runs[1].count, 2u);
    EXPECT_EQ(runs[2].first, 3u);
    EXPECT_EQ(runs[2].count, 1u);
}

}  // namespace
}  // namespace tallowin
