/*
 * Checks DecodeRunList and extentsInsideVolume on hand-made run lists. Each table case states the
 * extents decoded, how decoding ended (RunListEnd) and the number of bytes consumed, so a change
 * that alters any one of them fails. Further tests check that decoding stays inside the given
 * span, that the test encoder and the decoder round-trip, and how the volume bounds check treats
 * edges and overflowing extents.
 */
#include <gtest/gtest.h>

#include "engine/ntfs/run_list.h"
#include "unit/ntfs_test_volume.h"

namespace tallowin {
namespace {

using test::bytesOf;

// One table row: the input bytes and the expected DecodeRunList result.
struct RunCase {
    const char* what;
    std::vector<std::byte> bytes;
    std::vector<Extent> extents;
    RunListEnd end;
    // Bytes DecodeRunList reports as consumed; the table shows this can be fewer than the buffer
    // holds.
    std::size_t consumed;
};

TEST(NtfsRunList, DecodesTable)
{
    const RunCase cases[] = {
        {"two runs, the second backwards", bytesOf({0x31, 0x40, 0x00, 0x00, 0x0C, 0x11, 0x10, 0xF0, 0x00}),
         {{786432, 64}, {786416, 16}}, RunListEnd::Terminator, 9},
        {"sparse second run ends the list", bytesOf({0x31, 0x40, 0x00, 0x00, 0x0C, 0x01, 0x10, 0x11, 0x10, 0x05, 0x00}),
         {{786432, 64}}, RunListEnd::Sparse, 7},
        {"offset of eight 0xFF bytes", bytesOf({0x11, 0x08, 0x20, 0x81, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}),
         {{0x20, 8}}, RunListEnd::Malformed, 3},
        {"huge count is kept for the caller to check", bytesOf({0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x10, 0x00}),
         {{0x10, 0x7FFFFFFFFFFFFFFFull}}, RunListEnd::Terminator, 11},
        {"count field wider than 8 bytes", bytesOf({0x19, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x10, 0x00}), {}, RunListEnd::Malformed, 0},
        {"truncated inside the offset field", bytesOf({0x11, 0x08, 0x20, 0x31, 0x40, 0x00}), {{0x20, 8}}, RunListEnd::EndOfBuffer, 3},
        {"truncated before a terminator", bytesOf({0x11, 0x08, 0x20}), {{0x20, 8}}, RunListEnd::EndOfBuffer, 3},
        {"empty buffer", {}, {}, RunListEnd::EndOfBuffer, 0},
        {"terminator only", bytesOf({0x00, 0x11, 0x01, 0x01}), {}, RunListEnd::Terminator, 1},
        {"offset below cluster 0", bytesOf({0x11, 0x08, 0x20, 0x11, 0x08, 0xC0, 0x00}), {{0x20, 8}}, RunListEnd::Malformed, 3},
        {"zero count is left out but moves the cluster", bytesOf({0x11, 0x00, 0x20, 0x11, 0x04, 0x10, 0x00}), {{0x30, 4}},
         RunListEnd::Terminator, 7},
        {"header without a count field ends the list", bytesOf({0x11, 0x04, 0x10, 0x10, 0x10, 0x11, 0x04, 0x10, 0x00}), {{0x10, 4}},
         RunListEnd::Terminator, 5},
        {"three-byte offsets and four-byte counts", bytesOf({0x34, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00}),
         {{0x100000, 0x10000}}, RunListEnd::Terminator, 9},
    };
    // All three outputs are compared for every row, including those ending in an error state.
    for (const auto& c : cases) {
        const auto runs = DecodeRunList(c.bytes);
        EXPECT_EQ(runs.extents, c.extents) << c.what;
        EXPECT_EQ(runs.end, c.end) << c.what;
        EXPECT_EQ(runs.consumed, c.consumed) << c.what;
    }
}

TEST(NtfsRunList, StopsAtTheEndOfTheSpanNotOfTheBuffer)
{
    // The span ends after the first run; the bytes after it (a second run) are never read.
    const auto bytes = bytesOf({0x11, 0x08, 0x20, 0x11, 0x08, 0x20, 0x00});
    // The span holds three bytes of a seven-byte buffer. Decoding reports EndOfBuffer even though
    // the buffer goes on to a second run and an end marker.
    const auto runs = DecodeRunList(ByteSpan(bytes).first(3));
    EXPECT_EQ(runs.extents, (std::vector<Extent> {{0x20, 8}}));
    EXPECT_EQ(runs.end, RunListEnd::EndOfBuffer);
}

TEST(NtfsRunList, EncoderAndDecoderAgree)
{
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> extents = {
        {786432, 64}, {786416, 16}, {5, 1}, {0x1234567890ull, 300}, {7, 0x10000}};
    const auto runs = DecodeRunList(test::encodeRunList(extents));
    ASSERT_EQ(runs.extents.size(), extents.size());
    for (std::size_t i = 0; i < extents.size(); ++i)
        EXPECT_EQ(runs.extents[i], (Extent {extents[i].first, extents[i].second}));
    EXPECT_EQ(runs.end, RunListEnd::Terminator);
}

TEST(NtfsRunList, ExtentsInsideVolume)
{
    // A run may end exactly at the cluster count: clusters 0 to 99 of 100.
    EXPECT_TRUE(extentsInsideVolume({{0, 100}}, 100));
    EXPECT_TRUE(extentsInsideVolume({{99, 1}, {10, 5}}, 100));
    // This run ends at cluster 101, one past the end.
    EXPECT_FALSE(extentsInsideVolume({{99, 2}}, 100));
    EXPECT_FALSE(extentsInsideVolume({{10, 5}, {100, 1}}, 100));
    // Counts large enough to overflow the end sum must be rejected, not allowed to wrap.
    EXPECT_FALSE(extentsInsideVolume({{0x10, 0x7FFFFFFFFFFFFFFFull}}, 100));
    EXPECT_FALSE(extentsInsideVolume({{UINT64_MAX, UINT64_MAX}}, 100));
    // An empty list fits any volume, even one of 0 clusters.
    EXPECT_TRUE(extentsInsideVolume({}, 0));
}

}  // namespace
}  // namespace tallowin
