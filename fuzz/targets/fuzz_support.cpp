/*
 * Gives the fuzz targets in-memory drives, builds their inputs and checks where restores write.
 * Input bytes become a sector-padded volume, or patches applied to the hot spans of a copy of a
 * valid volume. A MemoryDrive then serves those bytes to the engine under "X:". ScratchDir,
 * requireInside and requireOnlyFiles check that a restore writes only plain files directly inside
 * a fresh save folder, and abort through finding otherwise.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <unistd.h>

namespace tallowin::fuzz {

namespace {

// Hands out the one MemoryVolume of a drive each time the engine opens it.
class SharedMemory final : public platform::RawVolume {
public:
    // Every open of the drive wraps the same shared MemoryVolume, so each handle reads the one set
    // of bytes.
    explicit SharedMemory(std::shared_ptr<platform::MemoryVolume> m) : m_(std::move(m)) {}
    bool readAt(std::uint64_t offset, std::span<std::byte> out) override { return m_->readAt(offset, out); }
    std::uint32_t logicalSectorSize() const override { return m_->logicalSectorSize(); }
    std::uint64_t size() const override { return m_->size(); }

private:
    std::shared_ptr<platform::MemoryVolume> m_;
};

// Aborting makes libFuzzer keep the input as a crash, with the message on stderr.
[[noreturn]] void finding(const std::string& what)
{
    std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
    std::abort();
}

}  // namespace

std::vector<std::byte> patchedVolume(const std::vector<std::byte>& base, std::span<const HotSpan> hot,
                                     const std::uint8_t* data, std::size_t size)
{
    std::vector<std::byte> out = base;
    std::size_t total = 0;
    for (const auto& span : hot)
        total += span.length;
    // With no hot bytes the base comes back untouched, and the modulo below never divides by zero.
    if (total == 0)
        return out;
    for (std::size_t at = 0; at + 3 <= size;) {
        // Example: position bytes 0x01 0x02 with spans of 512 and 64 bytes give 258 % 576 = 258.
        std::size_t position = (std::size_t {data[at]} << 8 | data[at + 1]) % total;
        // Low nibble plus one gives 1 to 16 bytes, cut to what the input still holds: 0x13 asks
        // for 4, but only 2 are written if just 2 remain.
        std::size_t length = std::min<std::size_t>((data[at + 2] & 0x0F) + 1, size - at - 3);
        at += 3;
        for (std::size_t i = 0; i < length; ++i, ++at) {
            // Walk to the span that holds this byte of the patch (patches wrap around the end).
            std::size_t p = (position + i) % total;
            // Spans count in order: with spans of 512 and 64, p = 520 lands at byte 8 of the
            // second.
            for (const auto& span : hot) {
                if (p < span.length) {
                    // A span reaching past the volume's end drops its bytes there instead of
                    // growing the volume.
                    if (span.offset + p < out.size())
                        out[span.offset + p] = static_cast<std::byte>(data[at]);
                    break;
                }
                p -= span.length;
            }
        }
    }
    return out;
}

std::vector<std::byte> volumeBytes(const std::uint8_t* data, std::size_t size, std::size_t minimum)
{
    const std::size_t wanted = std::max(size, minimum);
    // Example: 700 input bytes with a 512 minimum become 1024 bytes, the last 324 zero.
    std::vector<std::byte> bytes((wanted + 511) / 512 * 512, std::byte {0});
    if (size != 0)
        std::memcpy(bytes.data(), data, size);
    return bytes;
}

MemoryDrive::MemoryDrive(std::vector<std::byte> bytes)
    : memory(std::make_shared<platform::MemoryVolume>(std::move(bytes))),
      volume([m = memory](std::string_view) -> std::unique_ptr<platform::RawVolume> {
                 return std::make_unique<SharedMemory>(m);
             },
             [](std::string_view drive) { return drive == "X:"; })
{
    volume.state.Drive = "X:";
}

std::vector<ResultRow> MemoryDrive::rows() const
{
    std::vector<ResultRow> out;
    for (auto& f : allFinds(results))
        out.push_back(std::move(f.row));
    return out;
}

ScratchDir::ScratchDir()
{
    std::random_device random;
    // Process id and two random numbers keep parallel fuzz processes and repeated calls apart.
    const auto name = "tallowin-fuzz-" + std::to_string(::getpid()) + "-" + std::to_string(random()) +
                      std::to_string(random());
    path_ = std::filesystem::temp_directory_path() / name / "save";
    std::filesystem::create_directories(path_);
    // Canonical here, so requireInside compares it against an equally resolved target.
    path_ = std::filesystem::canonical(path_);
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // Removes the per-call parent, taking the save folder and any geometry cache with it; errors
    // are ignored.
    std::filesystem::remove_all(path_.parent_path(), ignored);
}

void requireInside(const std::filesystem::path& dir, const std::filesystem::path& target)
{
    if (target.empty())
        return;
    // Resolving ".." and existing links first judges a name by where it lands; a subfolder fails
    // too, as its parent is not dir.
    const auto where = std::filesystem::weakly_canonical(target);
    if (where.parent_path() != dir)
        finding("restore target " + target.string() + " is not directly inside " + dir.string());
}

void requireOnlyFiles(const ScratchDir& scratch)
{
    const auto& dir = scratch.path();
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (!entry.is_regular_file() || entry.is_symlink())
            finding("the save folder holds " + entry.path().string() + ", which is no plain file");
    // Nothing may have been made next to the save folder either.
    for (const auto& entry : std::filesystem::directory_iterator(dir.parent_path()))
        if (entry.path() != dir && entry.path() != scratch.cacheFile())
            finding("something was written beside the save folder: " + entry.path().string());
}

}  // namespace tallowin::fuzz
