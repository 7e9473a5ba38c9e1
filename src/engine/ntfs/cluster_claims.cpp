#include "engine/ntfs/cluster_claims.h"

#include <algorithm>
#include <bit>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_layout.h"

namespace tallowin {

using namespace ntfs_layout;

namespace {

// Bytes of the bitmap read at a time: 8 Mi clusters, 32 GiB of a volume of 4 KiB clusters.
constexpr std::uint64_t kWindowBytes = 1u << 20;

}  // namespace

VolumeBitmap::VolumeBitmap(VolumeAccess& volume, DataStream bitmap) : volume_(volume), bitmap_(std::move(bitmap)) {}

bool VolumeBitmap::load(std::uint64_t byte)
{
    const auto& v = volume_.state;
    const std::uint64_t cb = v.BytesPerCluster;
    windowStart_ = byte - byte % kWindowBytes;
    windowBytes_ = std::min(kWindowBytes, bitmap_.size - windowStart_);
    window_.assign(static_cast<std::size_t>(windowBytes_), std::byte {0});
    windowOk_ = true;
    if (bitmap_.resident) {
        const std::uint64_t from = std::min<std::uint64_t>(windowStart_, bitmap_.bytes.size());
        const auto take = std::min<std::uint64_t>(windowBytes_, bitmap_.bytes.size() - from);
        std::copy_n(bitmap_.bytes.begin() + static_cast<std::ptrdiff_t>(from), take, window_.begin());
        windowOk_ = take == windowBytes_;
        return windowOk_;
    }
    if (cb == 0 || v.BytesPerSector == 0)
        return windowOk_ = false;
    // The window's bytes, run by run.
    std::uint64_t runStart = 0;  // the stream byte where the run begins
    std::uint64_t done = 0;
    for (const auto& run : bitmap_.runs) {
        if (done == windowBytes_)
            break;
        const std::uint64_t runBytes = run.length > (UINT64_MAX - runStart) / cb ? UINT64_MAX - runStart : run.length * cb;
        const std::uint64_t at = windowStart_ + done;
        if (at >= runStart + runBytes) {
            runStart += runBytes;
            continue;
        }
        const std::uint64_t inside = at - runStart;
        const std::uint64_t take = std::min(windowBytes_ - done, runBytes - inside);
        if (!run.hole) {
            const std::uint64_t sector = ClusterToSectorNTFS(v, run.firstCluster);
            if (sector > UINT64_MAX / v.BytesPerSector || inside > UINT64_MAX - sector * v.BytesPerSector
                || !volume_.ReadBytes(sector * v.BytesPerSector + inside,
                                      std::span<std::byte>(window_).subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(take))))
                windowOk_ = false;
        }
        done += take;
        runStart += runBytes;
    }
    if (done < windowBytes_)
        windowOk_ = false;  // the run list ends before the bitmap does
    return windowOk_;
}

std::optional<std::uint64_t> VolumeBitmap::inUse(std::uint64_t first, std::uint64_t count)
{
    if (count == 0)
        return 0;
    if (first > UINT64_MAX - count || (first + count - 1) / 8 >= bitmap_.size)
        return std::nullopt;
    std::uint64_t set = 0;
    std::uint64_t cluster = first;
    const std::uint64_t end = first + count;
    while (cluster < end) {
        const std::uint64_t byte = cluster / 8;
        if (windowBytes_ == 0 || byte < windowStart_ || byte >= windowStart_ + windowBytes_) {
            if (!load(byte))
                return std::nullopt;
        } else if (!windowOk_) {
            return std::nullopt;
        }
        // Whole bytes where the range covers them; the edges bit by bit.
        const auto value = std::to_integer<unsigned>(window_[static_cast<std::size_t>(byte - windowStart_)]);
        const unsigned bit = static_cast<unsigned>(cluster % 8);
        const std::uint64_t inByte = std::min<std::uint64_t>(8 - bit, end - cluster);
        const unsigned mask = ((1u << inByte) - 1u) << bit;
        set += static_cast<std::uint64_t>(std::popcount(value & mask));
        cluster += inByte;
    }
    return set;
}

std::optional<DataStream> readBitmapStream(VolumeAccess& volume, const NtfsState& ntfs)
{
    auto record = readImageRecord(volume, ntfs, kBitmapRecord * ntfs.MFTRecordSize);
    if (!record || !hasFileSignature(*record) || !applyFixups(*record))
        return std::nullopt;
    const auto set = readFileRecordSet(*record, kBitmapRecord, mftExtensionLoader(volume, ntfs),
                                       volumeClusterReader(volume), RecordDetail::WithBytes, volume.state.BytesPerCluster);
    if (!set || !set->unnamedStream() || !set->complete)
        return std::nullopt;
    auto stream = *set->unnamedStream();
    if (!stream.runsComplete || stream.compressed() || stream.size < (volume.state.ClusterCount + 7) / 8)
        return std::nullopt;
    return stream;
}

void ClusterClaims::add(std::uint32_t owner, std::uint64_t first, std::uint64_t count)
{
    if (count > 0 && first <= UINT64_MAX - count)
        claims_.push_back({first, count, owner});
}

std::vector<ClusterClaims::Weight> ClusterClaims::weigh(std::uint32_t owners, VolumeBitmap* bitmap)
{
    std::vector<Weight> weights(owners);
    for (auto& w : weights)
        w.known = bitmap != nullptr;
    std::sort(claims_.begin(), claims_.end(), [](const Claim& a, const Claim& b) { return a.first < b.first; });

    // Most volumes have no two finds that claim one cluster: then no sweep is needed.
    bool overlaps = false;
    std::uint64_t reach = 0;
    for (std::size_t i = 0; i < claims_.size() && !overlaps; ++i) {
        overlaps = i > 0 && claims_[i].first < reach;
        reach = std::max(reach, claims_[i].first + claims_[i].count);
    }
    for (const auto& c : claims_)
        if (c.owner < owners)
            weights[c.owner].clusters += c.count;

    // Clusters two finds would both read: a sweep over the claims' edges. While two or more
    // finds are active, every active one accrues the stretch; each keeps the running total it
    // saw when it became active and takes the difference when it stops.
    struct Edge {
        std::uint64_t at = 0;
        std::uint32_t owner = 0;
        bool opens = false;
    };
    std::vector<Edge> edges;
    if (overlaps) {
        edges.reserve(2 * claims_.size());
        for (const auto& c : claims_) {
            if (c.owner >= owners)
                continue;
            edges.push_back({c.first, c.owner, true});
            edges.push_back({c.first + c.count, c.owner, false});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
        return a.at != b.at ? a.at < b.at : (!a.opens && b.opens);  // a stretch closes before the next opens
    });
    std::vector<std::uint32_t> openCount(overlaps ? owners : 0, 0);
    std::vector<std::uint64_t> seenAt(overlaps ? owners : 0, 0);
    std::uint64_t accrued = 0;
    std::uint64_t active = 0;  // finds with at least one open claim
    std::uint64_t last = 0;
    for (const auto& e : edges) {
        if (active >= 2)
            accrued += e.at - last;
        last = e.at;
        if (e.opens) {
            if (openCount[e.owner]++ == 0) {
                seenAt[e.owner] = accrued;
                ++active;
            }
        } else if (--openCount[e.owner] == 0) {
            weights[e.owner].shared += accrued - seenAt[e.owner];
            --active;
        }
    }

    if (bitmap) {
        for (const auto& c : claims_) {  // ascending: the bitmap is read forward once
            if (c.owner >= owners || !weights[c.owner].known)
                continue;
            if (const auto used = bitmap->inUse(c.first, c.count))
                weights[c.owner].inUse += *used;
            else
                weights[c.owner].known = false;
        }
    }
    claims_.clear();
    claims_.shrink_to_fit();
    return weights;
}

void applyWeight(const ClusterClaims::Weight& weight, Find& find)
{
    if (find.state == Recoverability::Encrypted)
        return;
    if (!weight.known) {
        find.state = Recoverability::Unknown;
        find.clustersInUse = 0;
        return;
    }
    // A cluster may be both in use and shared; it counts once, up to the clusters read.
    const std::uint64_t doubtful = std::min(weight.clusters, weight.inUse + weight.shared);
    find.clustersInUse = doubtful;
    if (doubtful == 0)
        find.state = Recoverability::Intact;
    else if (weight.inUse >= weight.clusters)
        find.state = Recoverability::Overwritten;
    else
        find.state = Recoverability::PartlyOverwritten;
}

}  // namespace tallowin
