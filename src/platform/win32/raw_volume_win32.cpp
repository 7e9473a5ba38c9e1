// A volume or an image file read through a handle opened for reading only.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <array>
#include <optional>

#include "platform/raw_volume.h"
#include "platform/win32/win_handle.h"

namespace tallowin::platform {
namespace {

using win32::FileHandle;

// ReadFile takes a 32-bit count; large reads go in pieces of this size.
constexpr std::uint64_t kLargestPiece = 64u << 20;
constexpr DWORD kShareWithEveryone = FILE_SHARE_READ | FILE_SHARE_WRITE;

class Win32Volume final : public RawVolume {
public:
    Win32Volume(FileHandle handle, std::uint32_t sectorSize, std::uint64_t size)
        : handle_(std::move(handle)), sectorSize_(sectorSize), size_(size) {}

    bool readAt(std::uint64_t offset, std::span<std::byte> out) override
    {
        if (offset % sectorSize_ != 0 || out.size() % sectorSize_ != 0)
            return false;
        std::size_t done = 0;
        while (done < out.size()) {
            const auto want = static_cast<DWORD>(std::min<std::uint64_t>(out.size() - done, kLargestPiece));
            const auto at = offset + done;
            OVERLAPPED where {};
            where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
            where.OffsetHigh = static_cast<DWORD>(at >> 32);
            DWORD got = 0;
            if (!::ReadFile(handle_.get(), out.data() + done, want, &got, &where)) {
                // Reading at or past the end is a short read, as on any volume.
                if (::GetLastError() == ERROR_HANDLE_EOF)
                    break;
                return false;
            }
            if (got == 0)
                break;
            done += got;
        }
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::byte {0});
        return true;
    }

    std::uint32_t logicalSectorSize() const override { return sectorSize_; }
    std::uint64_t size() const override { return size_; }

private:
    FileHandle handle_;
    std::uint32_t sectorSize_;
    std::uint64_t size_;
};

// The device's own sector size, when the handle is a disk or volume that says.
std::optional<std::uint32_t> deviceSectorSize(HANDLE h)
{
    DISK_GEOMETRY geometry {};
    DWORD returned = 0;
    if (::DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry, &returned, nullptr)
        && geometry.BytesPerSector > 0)
        return geometry.BytesPerSector;
    return std::nullopt;
}

std::uint64_t sizeOf(HANDLE h)
{
    LARGE_INTEGER fileSize {};
    if (::GetFileSizeEx(h, &fileSize) && fileSize.QuadPart > 0)
        return static_cast<std::uint64_t>(fileSize.QuadPart);
    GET_LENGTH_INFORMATION length {};
    DWORD returned = 0;
    if (::DeviceIoControl(h, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned, nullptr))
        return static_cast<std::uint64_t>(length.Length.QuadPart);
    return 0;
}

std::uint32_t sectorSizeFromFirstBytes(HANDLE h)
{
    std::array<std::byte, 512> first {};
    OVERLAPPED start {};
    DWORD got = 0;
    if (!::ReadFile(h, first.data(), static_cast<DWORD>(first.size()), &got, &start) || got == 0)
        return 512;
    return sectorSizeFromBootSector(std::span(first).first(got));
}

}  // namespace

std::unique_ptr<RawVolume> openRawVolume(const std::filesystem::path& source)
{
    // GENERIC_READ is the only access this program ever asks for on a source volume.
    FileHandle handle(::CreateFileW(source.wstring().c_str(), GENERIC_READ, kShareWithEveryone, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!handle)
        return nullptr;
    auto sectorSize = deviceSectorSize(handle.get());
    if (!sectorSize)
        sectorSize = sectorSizeFromFirstBytes(handle.get());
    const auto size = sizeOf(handle.get());
    return std::make_unique<Win32Volume>(std::move(handle), *sectorSize, size);
}

// Windows names a volume by its letter; whether it is still the one scanned is told by its
// boot sector alone.
std::optional<SourceIdentity> identifySource(const std::filesystem::path&) { return std::nullopt; }

}  // namespace tallowin::platform
