#include "platform/raw_volume.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <cstdint>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallowin::platform {
namespace {

SourceIdentity identityOf(const struct stat& st)
{
    if (S_ISBLK(st.st_mode))
        return {static_cast<std::uint64_t>(st.st_rdev), 0};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

class PosixVolume final : public RawVolume {
public:
    PosixVolume(int fd, std::uint32_t sectorSize, std::uint64_t size, SourceIdentity identity, bool imageFile)
        : fd_(fd), sectorSize_(sectorSize), size_(size), identity_(identity), imageFile_(imageFile) {}
    ~PosixVolume() override { ::close(fd_); }
    PosixVolume(const PosixVolume&) = delete;
    PosixVolume& operator=(const PosixVolume&) = delete;

    bool readAt(std::uint64_t offset, std::span<std::byte> out) override
    {
        if (offset % sectorSize_ != 0 || out.size() % sectorSize_ != 0)
            return false;
        std::size_t done = 0;
        while (done < out.size()) {
            const auto want = out.size() - done;
            const auto got = ::pread(fd_, out.data() + done, want, static_cast<off_t>(offset + done));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (got == 0) {
                // The end of the file: past the size the volume had when it was opened, a short
                // read as Windows reports it; before it, the file was cut short since, and what
                // is gone cannot be read.
                if (offset + done < size_) {
                    std::fill(out.begin(), out.end(), std::byte {0});
                    return false;
                }
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::byte {0});
        return true;
    }

    std::uint64_t copyToFile(std::uint64_t offset, std::uint64_t bytes, std::FILE* out) override
    {
        // Whatever the stream holds goes out first: the copy writes behind its back.
        if (offset % sectorSize_ != 0 || bytes == 0 || std::fflush(out) != 0)
            return 0;
        const int target = ::fileno(out);
        if (target < 0)
            return 0;
        std::uint64_t done = 0;
        while (done < bytes) {
            // The system's calls take a signed size; a few MiB at a time keeps them short.
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, kLargestCopy));
            auto from = static_cast<off_t>(offset + done);
            ssize_t got = -1;
            if (sameFileSystemCopy_) {
                got = ::copy_file_range(fd_, &from, target, nullptr, want, 0);
                // Another file system, a block device or an old kernel: the splice route.
                if (got < 0 && errno != EINTR && errno != EIO && errno != ENOSPC && errno != EDQUOT) {
                    sameFileSystemCopy_ = false;
                    from = static_cast<off_t>(offset + done);
                }
            }
            if (!sameFileSystemCopy_)
                got = ::sendfile(target, fd_, &from, want);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;  // the end of the volume, or a failure the caller's own read will report
            done += static_cast<std::uint64_t>(got);
        }
        return done;
    }

    std::uint32_t logicalSectorSize() const override { return sectorSize_; }
    std::uint64_t size() const override { return size_; }
    std::optional<SourceIdentity> identity() const override { return identity_; }

    DataStretch dataFrom(std::uint64_t offset) override
    {
        const DataStretch unknown {offset, UINT64_MAX};
        if (!imageFile_ || offset > static_cast<std::uint64_t>(INT64_MAX))
            return unknown;
        const off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
        if (data < 0) {
            // ENXIO: nothing but a hole from there to the end of the file. Anything else: the
            // file system cannot tell.
            return errno == ENXIO ? DataStretch {std::max(offset, size_), UINT64_MAX} : unknown;
        }
        const off_t hole = ::lseek(fd_, data, SEEK_HOLE);
        return {static_cast<std::uint64_t>(data), hole < 0 ? UINT64_MAX : static_cast<std::uint64_t>(hole)};
    }

private:
    static constexpr std::uint64_t kLargestCopy = 8u << 20;

    int fd_;
    std::uint32_t sectorSize_;
    std::uint64_t size_;
    SourceIdentity identity_;
    bool imageFile_;                  // a regular file, which may have holes
    bool sameFileSystemCopy_ = true;  // copy_file_range still worth trying
};

}  // namespace

std::unique_ptr<RawVolume> openRawVolume(const std::filesystem::path& source)
{
    // O_RDONLY is the only mode this program ever opens a source volume with.
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::uint32_t sectorSize = 512;
    std::uint64_t size = 0;
    if (S_ISBLK(st.st_mode)) {
        int logical = 0;
        if (::ioctl(fd, BLKSSZGET, &logical) == 0 && logical > 0)
            sectorSize = static_cast<std::uint32_t>(logical);
        std::uint64_t bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0)
            size = bytes;
    } else if (S_ISREG(st.st_mode)) {
        size = static_cast<std::uint64_t>(st.st_size);
        std::array<std::byte, 512> first {};
        const auto got = ::pread(fd, first.data(), first.size(), 0);
        if (got > 0)
            sectorSize = sectorSizeFromBootSector(std::span(first).first(static_cast<std::size_t>(got)));
    } else {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixVolume>(fd, sectorSize, size, identityOf(st), S_ISREG(st.st_mode));
}

std::optional<SourceIdentity> identifySource(const std::filesystem::path& source)
{
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)))
        return std::nullopt;
    return identityOf(st);
}

}  // namespace tallowin::platform
