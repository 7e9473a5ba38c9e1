// The POSIX volume's two ways around copying through the program, on real files: the system's
// own copy into a restored file, and the mapping of an image file's pages into image memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "engine/ntfs/ntfs_state.h"
#include "platform/image_pages.h"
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

// Mapping an image file's pages into image memory: which requests map, how much, and that
// writing to the memory afterwards never reaches the file.
TEST(PosixVolume, MapsWholePagesInsideTheFileOnlyAndWritesStayInMemory)
{
    const std::uint64_t page = platform::imagePageSize();
    TempDir dir;
    const auto file = dir / "volume.img";
    // Five pages and a bit: the last page of the file is partly filled.
    const auto bytes = test::randomBytes(static_cast<std::size_t>(5 * page + 1000), 9);
    test::writeFile(file, bytes);
    const auto hash = test::sha256File(file);

    struct Case {
        const char* what;
        std::uint64_t offset;       // in the volume
        std::uint64_t at;           // in the memory
        std::uint64_t length;
        std::uint64_t mapped;
    };
    const Case cases[] = {
        {"pages inside the file", page, 0, 2 * page, 2 * page},
        {"up to the end: the partly filled page is left to a read", 2 * page, 0, 4 * page, 3 * page},
        {"a length inside a page maps its whole pages only", 0, 0, page + 100, page},
        {"an offset inside a page", 512, 0, page, 0},
        {"memory not on a page boundary", 0, 512, page, 0},
        {"the partly filled last page alone", 5 * page, 0, page, 0},
        {"past the end", 6 * page, 0, page, 0},
    };
    auto volume = platform::openRawVolume(file);
    ASSERT_TRUE(volume);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuffer memory(static_cast<std::size_t>(8 * page), std::byte {0xAB});
        const std::span<std::byte> target(memory.data() + c.at, static_cast<std::size_t>(c.length));
        ASSERT_EQ(volume->mapInto(c.offset, target), c.mapped);
        for (std::uint64_t i = 0; i < c.length; ++i) {
            const auto want = i < c.mapped ? bytes[static_cast<std::size_t>(c.offset + i)] : std::byte {0xAB};
            ASSERT_EQ(target[static_cast<std::size_t>(i)], want) << "byte " << i;
        }
        std::fill(target.begin(), target.end(), std::byte {0x5A});  // copy-on-write: the file keeps its bytes
    }
    volume.reset();
    EXPECT_EQ(test::sha256File(file), hash);

    // A volume held in memory is never mapped.
    platform::MemoryVolume memoryVolume(bytes);
    ImageBuffer memory(static_cast<std::size_t>(page));
    EXPECT_EQ(memoryVolume.mapInto(0, memory), 0u);
}

}  // namespace
}  // namespace tallowin
