#pragma once
// How much of each find's data the volume still holds as it was: the clusters each find would
// read, set against the volume's cluster bitmap ($Bitmap, read once, front to back) and against
// the clusters of every other find.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/find.h"
#include "engine/ntfs/file_record_set.h"
#include "engine/ntfs/ntfs_state.h"
#include "engine/volume/volume_state.h"

namespace tallowin {

// $Bitmap's data as a reader of cluster ranges: one bit per cluster, set while a file owns it.
// Reads go forward through a window of the bitmap, so ranges asked in ascending order read
// every part of it at most once.
class VolumeBitmap {
public:
    VolumeBitmap(VolumeAccess& volume, DataStream bitmap);
    // Clusters in use among `count` from `first` on; empty when that part of the bitmap cannot
    // be read or lies beyond it.
    [[nodiscard]] std::optional<std::uint64_t> inUse(std::uint64_t first, std::uint64_t count);

private:
    [[nodiscard]] bool load(std::uint64_t byte);

    VolumeAccess& volume_;
    DataStream bitmap_;
    std::vector<std::byte> window_;
    std::uint64_t windowStart_ = 0;
    std::uint64_t windowBytes_ = 0;  // 0: nothing loaded
    bool windowOk_ = false;
};

// The unnamed data of $Bitmap (record 6 of the MFT whose extents `ntfs` holds); empty when the
// record cannot be read or holds no usable bitmap.
[[nodiscard]] std::optional<DataStream> readBitmapStream(VolumeAccess& volume, const NtfsState& ntfs);

// What each find of a scan would read, gathered while the scan runs and weighed once it ends.
class ClusterClaims {
public:
    // Find `owner` would read `count` clusters from `first` on.
    void add(std::uint32_t owner, std::uint64_t first, std::uint64_t count);

    struct Weight {
        std::uint64_t clusters = 0;  // clusters it would read
        std::uint64_t inUse = 0;     // of them, clusters the bitmap gives to a file now
        std::uint64_t shared = 0;    // of them, clusters another find would read too
        bool known = true;           // false when the bitmap could not tell
    };
    // The weight of owners 0 .. owners - 1; with no bitmap every owner is unknown.
    [[nodiscard]] std::vector<Weight> weigh(std::uint32_t owners, VolumeBitmap* bitmap);

private:
    struct Claim {
        std::uint64_t first = 0;
        std::uint64_t count = 0;
        std::uint32_t owner = 0;
    };
    std::vector<Claim> claims_;
};

// The state a find's weight gives: intact when none of its clusters is in use or shared,
// overwritten when every one is in use, partly overwritten otherwise (clustersInUse: those in
// use or shared); unknown when the bitmap could not tell.
void applyWeight(const ClusterClaims::Weight& weight, Find& find);

}  // namespace tallowin
