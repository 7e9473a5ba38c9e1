#pragma once
// The NTFS engine's state: where the master file table lies, its image in memory, and the
// record decoded last.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/image_pages.h"

namespace tallowin {

// One data extent: absolute first cluster and length in clusters.
struct Extent {
    std::uint64_t firstCluster = 0;
    std::uint64_t clusterCount = 0;
    bool operator==(const Extent&) const = default;
};

struct TMFTFile {
    std::int64_t MFTRec = 0;
    std::int64_t ParentMFTRec = 0;
    std::string FName;          // UTF-8
    std::string FPath;          // "E:\Docs\", ending in "\"
    std::uint64_t FSize = 0;
    double FDateTime = 0;       // OLE date, local time
    bool Resident = false;
    std::uint32_t ResidentLength = 0;
    std::vector<std::byte> ResidentBuf;
    std::vector<Extent> ClusterList;  // the data's extents in file order
};

// Allocates whole pages from the system (parts of the MFT image are then mapped from the
// volume instead of read into them), and leaves new elements of a growing vector as they come
// (default-initialised, no zeros): the image is mapped or read into right after each growth,
// and a read zeroes whatever it could not fill. Growth with a given value (`resize(n, value)`)
// fills.
template <typename T>
struct ImageAllocator {
    using value_type = T;
    ImageAllocator() noexcept = default;
    template <typename U>
    ImageAllocator(const ImageAllocator<U>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        if (void* pages = platform::allocateImagePages(n * sizeof(T)))
            return static_cast<T*>(pages);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t n) noexcept { platform::freeImagePages(p, n * sizeof(T)); }

    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const ImageAllocator<U>&) const noexcept
    {
        return true;
    }
};

using ImageBuffer = std::vector<std::byte, ImageAllocator<std::byte>>;

struct NtfsState {
    std::uint64_t MFTStart = 0;        // first cluster of the MFT
    std::uint32_t MFTRecordSize = 0;   // bytes per file record
    std::vector<std::uint64_t> MFTRunStart;
    std::vector<std::uint64_t> MFTRunLength;
    std::uint64_t VolumeSerial = 0;    // boot sector 0x48, to trust the geometry cache
    ImageBuffer MFTBuffer;             // the MFT image: MFT size + 1024 bytes
    std::uint64_t MFTSize = 0;         // bytes of MFTBuffer that hold the image
    TMFTFile MFTFile;

    [[nodiscard]] std::size_t MFTRunCount() const { return MFTRunStart.size(); }
};

}  // namespace tallowin
