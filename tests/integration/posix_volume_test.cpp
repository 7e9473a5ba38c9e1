// The POSIX volume on real files: the system's own copy into a restored file, and an image file
// that is cut short while it is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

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

}  // namespace
}  // namespace tallowin
