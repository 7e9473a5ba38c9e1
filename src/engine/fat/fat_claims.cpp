#include "engine/fat/fat_claims.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_geometry.h"

namespace tallowin {
namespace {

constexpr std::uint32_t kFirstDataCluster = 2;

bool isFat32(const TVolumeState& v)
{
    return v.FsKind == kFsFat32;
}

// Appends [first, end) to `runs`, merged with the last run when they touch.
void appendRun(std::vector<ClusterRun>& runs, std::uint64_t first, std::uint64_t end)
{
    if (!runs.empty() && runs.back().first + runs.back().count == first)
        runs.back().count += end - first;
    else
        runs.push_back({static_cast<std::uint32_t>(first), end - first});
}

// Up to `need` clusters from `from` on that `busy` leaves clear, before `limit`, as runs.
void takeClear(const ClusterBits& busy, std::uint64_t from, std::uint64_t need, std::uint64_t limit,
               std::vector<ClusterRun>& runs)
{
    while (need > 0 && from < limit) {
        const std::uint64_t first = busy.nextClear(from, limit);
        if (first >= limit)
            break;
        const std::uint64_t end = busy.nextSet(first, std::min(limit, first + need));
        appendRun(runs, first, end);
        need -= end - first;
        from = end;
    }
}

std::uint64_t clustersOf(std::uint64_t size, std::uint64_t clusterBytes)
{
    return (size + clusterBytes - 1) / clusterBytes;
}

// One deleted file as the settling sees it.
struct Candidate {
    std::size_t file = 0;    // index into FatClaims::files
    std::uint64_t end = 0;   // end of its contiguous run, at most the limit
    std::uint64_t clusters = 0;
    bool rebuilt = false;
};

}  // namespace

void beginClaims(FatState& fat)
{
    auto& claims = fat.claims;
    claims.settled = false;
    claims.owned.resize(fatEntryCount(fat));
    claims.deleted.clear();
    claims.files.clear();
    claims.runs.clear();
}

void claimLiveChain(const TVolumeState& v, FatState& fat, std::uint32_t first)
{
    auto& owned = fat.claims.owned;
    if (first < kFirstDataCluster || first >= owned.size() || clusterIsFree(fat, isFat32(v), first))
        return;
    for (std::uint32_t at = first; !owned.test(at);) {
        owned.set(at);
        const auto next = nextCluster(fat, isFat32(v), at);
        if (!next)
            break;
        at = *next;
    }
}

void noteDeletedEntry(FatState& fat, std::uint32_t first, std::uint32_t size, bool folder)
{
    if (first >= kFirstDataCluster)
        fat.claims.deleted.push_back({first, folder ? 0u : size, folder});
}

std::vector<std::uint32_t> fittingChain(const TVolumeState& v, const FatState& fat, std::uint64_t cluster,
                                        std::uint64_t size)
{
    if (size < v.BytesPerCluster || cluster > std::numeric_limits<std::uint32_t>::max() ||
        clusterIsFree(fat, isFat32(v), static_cast<std::uint32_t>(cluster)))
        return {};
    std::vector<std::uint32_t> chain;
    if (v.FsKind == kFsFat16)
        chain = GetFAT16Chain(fat, static_cast<std::uint32_t>(cluster));
    else if (v.FsKind == kFsFat32)
        chain = GetFAT32Chain(fat, static_cast<std::uint32_t>(cluster));
    if (chain.size() < 2)
        return {};
    const std::uint64_t chainBytes = chain.size() * v.BytesPerCluster;
    const std::uint64_t gap = chainBytes > size ? chainBytes - size : size - chainBytes;
    return gap <= v.BytesPerCluster ? chain : std::vector<std::uint32_t> {};
}

void settleClaims(const TVolumeState& v, FatState& fat, std::uint64_t lastCluster)
{
    auto& claims = fat.claims;
    claims.files.clear();
    claims.runs.clear();
    claims.settled = true;
    const std::uint64_t clusterBytes = v.BytesPerCluster;
    const std::uint64_t limit = std::min(fatEntryCount(fat), lastCluster + 1);
    if (clusterBytes == 0 || limit <= kFirstDataCluster)
        return;
    const bool fat32 = isFat32(v);

    auto& met = claims.deleted;
    std::sort(met.begin(), met.end(), [](const FatDeletedEntry& a, const FatDeletedEntry& b) {
        return std::tie(a.first, a.size, a.folder) < std::tie(b.first, b.size, b.folder);
    });
    met.erase(std::unique(met.begin(), met.end(),
                          [](const FatDeletedEntry& a, const FatDeletedEntry& b) {
                              return a.first == b.first && a.size == b.size && a.folder == b.folder;
                          }),
              met.end());
    if (met.empty())
        return;

    // Step 1: what nobody may take.
    ClusterBits allocated(limit);
    for (std::uint64_t c = kFirstDataCluster; c < limit; ++c)
        if (!clusterIsFree(fat, fat32, static_cast<std::uint32_t>(c)))
            allocated.set(c);
    ClusterBits firsts(limit);
    for (const auto& e : met)
        firsts.set(e.first);
    ClusterBits taken = allocated;
    for (const auto& e : met)
        taken.set(e.first);

    // Step 2: the files, and which of them have their own first cluster to start from.
    std::vector<Candidate> candidates;
    std::vector<bool> contested;  // by file: its first cluster is not its own alone
    for (std::size_t i = 0; i < met.size(); ++i) {
        const auto& e = met[i];
        if (e.folder || e.size == 0)
            continue;
        FatSettledFile file;
        file.first = e.first;
        file.size = e.size;
        claims.files.push_back(file);
        const bool shared = (i > 0 && met[i - 1].first == e.first) || (i + 1 < met.size() && met[i + 1].first == e.first);
        contested.push_back(shared || allocated.test(e.first));
        if (e.first >= limit || contested.back())
            continue;
        const std::uint64_t clusters = clustersOf(e.size, clusterBytes);
        candidates.push_back({claims.files.size() - 1, std::min<std::uint64_t>(limit, e.first + clusters), clusters, false});
    }

    // Step 3: files whose run meets what nobody may take, and the files their reach crosses.
    ClusterBits reach(limit);
    std::vector<ClusterRun> scratch;
    for (auto& c : candidates) {
        const auto first = claims.files[c.file].first;
        if (taken.nextSet(first + std::uint64_t {1}, c.end) >= c.end)
            continue;
        c.rebuilt = true;
        scratch.clear();
        takeClear(taken, first + std::uint64_t {1}, c.clusters - 1, limit, scratch);
        for (const auto& run : scratch)
            reach.setRange(run.first, run.first + run.count);
    }
    for (auto& c : candidates)
        if (!c.rebuilt && reach.nextSet(claims.files[c.file].first, c.end) < c.end)
            c.rebuilt = true;

    // Step 4: the others keep their contiguous runs.
    ClusterBits claimed = taken;
    for (const auto& c : candidates)
        if (!c.rebuilt)
            claimed.setRange(claims.files[c.file].first, c.end);

    // Step 5: the rebuilt ones, by first cluster (the candidates are in that order already).
    for (const auto& c : candidates) {
        if (!c.rebuilt)
            continue;
        auto& file = claims.files[c.file];
        scratch.clear();
        scratch.push_back({file.first, 1});
        takeClear(claimed, file.first + std::uint64_t {1}, c.clusters - 1, limit, scratch);
        for (const auto& run : scratch)
            claimed.setRange(run.first, run.first + run.count);
        const bool plain = scratch.size() == 1 && scratch.front().count == c.clusters;
        if (plain)
            continue;
        file.runsBegin = static_cast<std::uint32_t>(claims.runs.size());
        claims.runs.insert(claims.runs.end(), scratch.begin(), scratch.end());
        file.runsEnd = static_cast<std::uint32_t>(claims.runs.size());
    }

    // What each file's reading holds of the volume now. Clusters of live files count as in
    // use; clusters of other deleted entries are in use by them.
    for (std::size_t i = 0; i < claims.files.size(); ++i) {
        auto& file = claims.files[i];
        if (file.runsBegin != file.runsEnd) {
            file.state = Recoverability::Rebuilt;
            continue;
        }
        if (file.first >= limit)
            continue;  // nothing of it lies on the volume: Unknown
        std::uint64_t total = 0;
        std::uint64_t live = 0;
        std::uint64_t others = 0;
        auto chain = fittingChain(v, fat, file.first, file.size);
        if (chain.empty() && (v.FsKind == kFsFat16 || fat32) && allocated.test(file.first) &&
            !claims.owned.test(file.first)) {
            // A chain no live file holds, exactly as long as the file: its own, left in the FAT
            // when only its folder's entry was marked deleted.
            auto lost = fat32 ? GetFAT32Chain(fat, file.first) : GetFAT16Chain(fat, file.first);
            if (lost.size() == clustersOf(file.size, clusterBytes))
                chain = std::move(lost);
        }
        if (!chain.empty()) {
            total = chain.size();
            for (const auto c : chain) {
                live += claims.owned.test(c) ? 1 : 0;
                others += !claims.owned.test(c) && c != file.first && firsts.test(c) ? 1 : 0;
            }
        } else {
            const std::uint64_t end = std::min<std::uint64_t>(limit, file.first + clustersOf(file.size, clusterBytes));
            total = end - file.first;
            live = claims.owned.count(file.first, end);
            // A file with a first cluster of its own claimed exactly its run; one without
            // claimed nothing, so whatever is claimed in its run is someone else's.
            others = contested[i] ? claimed.count(file.first, end) - live : 0;
        }
        file.clustersInUse = live + others;
        if (live == total)
            file.state = Recoverability::Overwritten;
        else if (live + others != 0)
            file.state = Recoverability::PartlyOverwritten;
        else
            file.state = Recoverability::Intact;
    }
}

const FatSettledFile* settledFile(const FatState& fat, std::uint64_t first, std::uint64_t size)
{
    const auto& files = fat.claims.files;
    if (!fat.claims.settled || first > std::numeric_limits<std::uint32_t>::max() ||
        size > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    const auto key = std::make_pair(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(size));
    const auto it = std::lower_bound(files.begin(), files.end(), key, [](const FatSettledFile& f, const auto& k) {
        return std::make_pair(f.first, f.size) < k;
    });
    return it != files.end() && it->first == key.first && it->size == key.second ? &*it : nullptr;
}

std::span<const ClusterRun> rebuiltRuns(const FatState& fat, const FatSettledFile& file)
{
    const auto& runs = fat.claims.runs;
    if (file.runsBegin >= file.runsEnd || file.runsEnd > runs.size())
        return {};
    return std::span<const ClusterRun>(runs.data() + file.runsBegin, file.runsEnd - file.runsBegin);
}

}  // namespace tallowin
