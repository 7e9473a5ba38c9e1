// Every committed fuzz reproducer (fuzz/crashes/<harness>/) and seed (fuzz/corpus/<harness>/)
// run through its target in the normal build: a fault the fuzzers once found stays fixed, and
// the targets themselves keep working outside the fuzzer build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/targets/fuzz_support.h"
#include "../../fuzz/targets/fuzz_targets.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

namespace fs = std::filesystem;

// A fuzz target as the replay sees it. The name is both the directory under fuzz/crashes and
// fuzz/corpus and the label in traces, and replay expects the entry to return 0.
struct Harness {
    const char* name;
    int (*entry)(const std::uint8_t*, std::size_t);
};

// Only the harnesses listed here have their committed files replayed, and each name must match its
// directory exactly.
constexpr Harness kHarnesses[] {
    {"fat_boot", fuzz::fuzzFatBoot},       {"fat_directory", fuzz::fuzzFatDirectory},
    {"mft_record", fuzz::fuzzMftRecord},   {"run_list", fuzz::fuzzRunList},
    {"catalog", fuzz::fuzzCatalog},        {"fat_image", fuzz::fuzzFatImage},
    {"ntfs_image", fuzz::fuzzNtfsImage},   {"fat_patch", fuzz::fuzzFatPatch},
    {"ntfs_patch", fuzz::fuzzNtfsPatch},   {"lznt1", fuzz::fuzzLznt1},
    {"attribute_list", fuzz::fuzzAttributeList},
    {"partition_table", fuzz::fuzzPartitionTable},
};

// The files of fuzz/<kind>/<harness>/, in name order; gzip-compressed seeds are unpacked.
std::vector<std::vector<std::byte>> inputsOf(const std::string& kind, const std::string& harness,
                                             const fs::path& scratch)
{
    // A harness with no directory gives no inputs, so its replay tests pass without running it.
    const auto dir = test::sourceDir() / "fuzz" / kind / harness;
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                files.push_back(entry.path());
    // Sorting the paths gives a fixed name order, so failures come out in the same order on every
    // run.
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::byte>> out;
    for (const auto& file : files) {
        if (file.extension() == ".gz") {
            // The unpacked copy goes into the scratch directory under the name without ".gz", for
            // example "seed.bin.gz" becomes "seed.bin".
            const auto plain = scratch / file.stem();
            // Unpacks through the shell's gzip. A failure is only recorded with EXPECT, so the
            // loop still reads the output and moves on to the next file.
            const auto r = test::run("gzip -dc " + test::quote(file) + " > " + test::quote(plain));
            EXPECT_EQ(r.status, 0) << file;
            out.push_back(test::readFile(plain));
        } else {
            out.push_back(test::readFile(file));
        }
    }
    return out;
}

void replay(const Harness& h, const std::vector<std::byte>& input)
{
    // The bytes are handed over as the libFuzzer-style pointer and length. An empty input passes
    // size 0.
    EXPECT_EQ(h.entry(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
}

TEST(FuzzReplay, EveryCommittedReproducerRunsThroughItsTarget)
{
    test::TempDir scratch;
    for (const auto& h : kHarnesses)
        for (const auto& input : inputsOf("crashes", h.name, scratch.path())) {
            // Puts the harness name on any failure raised inside the replay.
            SCOPED_TRACE(h.name);
            replay(h, input);
        }
}

TEST(FuzzReplay, EverySeedRunsThroughItsTarget)
{
    test::TempDir scratch;
    for (const auto& h : kHarnesses)
        for (const auto& input : inputsOf("corpus", h.name, scratch.path())) {
            SCOPED_TRACE(h.name);
            replay(h, input);
        }
}

TEST(FuzzReplay, EveryTargetTakesEmptyAndTinyInputs)
{
    // Three inputs for every target: empty, one zero byte, and three 0xFF bytes.
    const std::vector<std::vector<std::byte>> inputs {{}, {std::byte {0}}, std::vector<std::byte>(3, std::byte {0xFF})};
    for (const auto& h : kHarnesses)
        for (const auto& input : inputs) {
            SCOPED_TRACE(h.name);
            replay(h, input);
        }
}

TEST(FuzzReplay, PatchTargetsStartFromVolumesTheScansRead)
{
    // FAT: nineteen deleted files, most of them restored whole by each scan; NTFS: four
    // deleted files, each scan restoring nearly all of them.
    EXPECT_GE(fuzz::fatPatchBaseRestores(false), 30u);
    // Both values of the flag must still give at least 30 restores on the base volume, and the
    // NTFS base at least 7.
    EXPECT_GE(fuzz::fatPatchBaseRestores(true), 30u);
    EXPECT_GE(fuzz::ntfsPatchBaseRestores(), 7u);
}

TEST(FuzzReplay, PatchesLandOnlyInTheHotSpans)
{
    // 64 zero bytes with hot spans at offsets 8 to 11 and 40 to 43, eight hot bytes in all.
    const std::vector<std::byte> base(64, std::byte {0});
    const std::vector<fuzz::HotSpan> hot {{8, 4}, {40, 4}};
    const auto patched = [&](std::vector<std::uint8_t> input) {
        return fuzz::patchedVolume(base, hot, input.data(), input.size());
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> input;
        std::vector<std::size_t> changed;
    };
    // Read from these cases: the second byte picks a hot position modulo 8, and the third byte
    // plus one is how many data bytes follow. For example, {0, 13, 0, 0xAA} gives 13 mod 8 = 5,
    // the sixth hot byte, which is offset 41.
    const Case cases[] {
        {"first span", {0, 1, 1, 0xAA, 0xBB}, {9, 10}},
        {"across into the second span", {0, 3, 2, 0xAA, 0xBB, 0xCC}, {11, 40, 41}},
        {"position taken modulo the hot length", {0, 13, 0, 0xAA}, {41}},
        {"wraps from the end to the start", {0, 7, 1, 0xAA, 0xBB}, {43, 8}},
        {"a patch cut short by the input's end", {0, 0, 15, 0xAA}, {8}},
        {"too short to be a patch", {0, 0}, {}},
    };
    for (const auto& c : cases) {
        const auto out = patched(c.input);
        std::vector<std::size_t> changed;
        // All patch bytes are non-zero and the base is all zero, so the non-zero positions are
        // exactly the bytes written.
        for (std::size_t i = 0; i < out.size(); ++i)
            if (out[i] != std::byte {0})
                changed.push_back(i);
        auto expected = c.changed;
        // The wrap case writes 43 before 8, so both lists are compared in sorted order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(changed, expected) << c.what;
    }
}

}  // namespace
}  // namespace tallowin
