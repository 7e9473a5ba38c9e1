// The POSIX volume on real files: the system's own copy into a restored file, an image file
// that is cut short while it is open, and the holes of a sparse image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

#include "platform/raw_volume.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

using test::TempDir;

TEST(PosixVolume, CopiesAnImageFilesBytesToAFileByTheSystemsCopy)
{
    // Within one file system (copy_file_range), and from a memory file system to the disk
    // (another file system: sendfile).
    TempDir dir;
    std::vector<std::filesystem::path> folders {dir.path()};
    std::error_code ec;
    const auto shm = std::filesystem::path("/dev/shm") / dir.path().filename();
    if (std::filesystem::create_directory(shm, ec))
        folders.push_back(shm);
    const auto image = test::randomBytes(8192, 5);
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.string());
        test::writeFile(folder / "volume.img", image);
        auto volume = platform::openRawVolume(folder / "volume.img");
        ASSERT_TRUE(volume);
        std::FILE* out = std::fopen((dir / "out.bin").string().c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("head", out);  // still in the stream's buffer: it must come out first
        EXPECT_EQ(volume->copyToFile(1024, 4096, out), 4096u);
        EXPECT_EQ(volume->copyToFile(5120, 4096, out), 3072u) << "the copy ends with the volume";
        EXPECT_EQ(volume->copyToFile(9216, 512, out), 0u);
        EXPECT_EQ(volume->copyToFile(100, 512, out), 0u) << "an offset inside a sector is refused, as reads are";
        std::fclose(out);
        std::vector<std::byte> want {std::byte {'h'}, std::byte {'e'}, std::byte {'a'}, std::byte {'d'}};
        want.insert(want.end(), image.begin() + 1024, image.end());
        const auto got = test::readFile(dir / "out.bin");
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
    }
    std::filesystem::remove_all(shm, ec);
}

// An image file cut short while it is open: what it had when opened and has lost since reads as
// a failure with zeros (never a fault), what lies past its first size reads as before.
TEST(PosixVolume, AnImageCutShortWhileOpenFailsTheReadsOfWhatItLost)
{
    TempDir dir;
    const auto file = dir / "volume.img";
    const auto bytes = test::randomBytes(64 * 1024, 11);
    test::writeFile(file, bytes);
    auto volume = platform::openRawVolume(file);
    ASSERT_TRUE(volume);
    std::filesystem::resize_file(file, 20 * 1024 + 100);

    std::vector<std::byte> out(8192, std::byte {0xAB});
    EXPECT_TRUE(volume->readAt(8192, out));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 8192));
    EXPECT_FALSE(volume->readAt(16384, out)) << "a read across the new end";
    EXPECT_FALSE(volume->readAt(32768, out)) << "a read wholly past the new end";
    std::fill(out.begin(), out.end(), std::byte {0xAB});
    EXPECT_TRUE(volume->readAt(64 * 1024, out)) << "past the size it had when opened: a short read";
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::byte b) { return b == std::byte {0}; }));
}

// The holes of a sparse image file are passed over by scans that read every byte: what is said
// to be a hole must read as zeros, and no byte that holds data may lie in one. The file system
// decides how finely it keeps holes (and whether it keeps any): the test holds for all.
TEST(PosixVolume, SparseImageHolesReadAsZerosAndHideNoData)
{
    TempDir dir;
    const auto file = dir / "sparse.img";
    constexpr std::uint64_t kMiB = 1u << 20;
    const std::vector<std::pair<std::uint64_t, std::size_t>> written {{kMiB, 8192}, {6 * kMiB, 4096}};
    {
        std::ofstream out(file, std::ios::binary);
        for (const auto& [at, length] : written) {
            const auto bytes = test::randomBytes(length, static_cast<std::uint32_t>(at / 4096));
            out.seekp(static_cast<std::streamoff>(at));
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    std::filesystem::resize_file(file, 8 * kMiB);
    const auto disk = platform::openRawVolume(file);
    ASSERT_TRUE(disk);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    if (static_cast<std::uint64_t>(st.st_blocks) * 512 < kMiB) {
        // This file system keeps the holes: the first one is seen.
        EXPECT_GE(disk->dataFrom(0).begin, 512u * 1024);
    }
    const auto window = platform::openWindow(platform::openRawVolume(file), {1, 512 * 1024, 7 * kMiB});
    ASSERT_TRUE(window);
    struct Source {
        const char* what;
        platform::RawVolume* volume;
        std::uint64_t shift;  // where its byte 0 lies in the file
    };
    for (const auto& source : {Source {"the image", disk.get(), 0}, Source {"a window of it", window.get(), 512 * 1024}}) {
        SCOPED_TRACE(source.what);
        for (const std::uint64_t from : {std::uint64_t {0}, std::uint64_t {4096}, kMiB - source.shift, kMiB + 8192 - source.shift,
                                         3 * kMiB, 6 * kMiB - source.shift, 7 * kMiB - 4096}) {
            SCOPED_TRACE(from);
            const auto stretch = source.volume->dataFrom(from);
            ASSERT_GE(stretch.begin, from);
            ASSERT_GT(stretch.end, stretch.begin);
            // No written byte lies between `from` and the stretch's start.
            for (const auto& [at, length] : written) {
                const std::uint64_t end = at + length - source.shift;
                if (end > from) {
                    EXPECT_LE(stretch.begin, std::max(from, at - source.shift)) << "data at " << at << " passed over";
                }
            }
            // And what is passed over reads as zeros.
            const std::uint64_t skipped = std::min(stretch.begin, source.volume->size()) - from;
            std::vector<std::byte> bytes(static_cast<std::size_t>(skipped));
            ASSERT_TRUE(source.volume->readAt(from, bytes));
            EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte {0}; }));
        }
    }
}

}  // namespace
}  // namespace tallowin
