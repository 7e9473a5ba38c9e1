/*
 * Filters and records the deleted files a FAT scan meets: plausibleFatFind screens an entry,
 * recordFatFind copies its name, folder, stamps, size and first cluster into a Find, adds the
 * recoverability the settling gave that cluster and size, and hands it to the sink, and
 * fatPathComponent keeps a folder name to one path component.
 */
#include "engine/fat/fat_find.h"

#include <algorithm>

#include "engine/fat/fat_claims.h"

namespace tallowin {
namespace {

constexpr char kSeparator = '\\';
constexpr char kSeparatorStandIn = '_';

}  // namespace

bool plausibleFatFind(const FatDirEntry& entry, std::uint32_t cluster, std::uint64_t clusterCount, int latestYear)
{
    // All three tests must pass; an entry with a good stamp is still dropped when its size is 0 or
    // its first cluster is above clusterCount.
    return plausibleFatStamp(entry.writeDate(), entry.writeTime(), latestYear) && entry.size() != 0 &&
           cluster <= clusterCount;
}

void recordFatFind(ScanContext& ctx, const FatState& fat, FindOrigin origin, Sender sender, std::uint64_t showFoundEvery,
                   std::string_view folder, std::string_view name, const FatDirEntry& entry, std::uint32_t cluster)
{
    Find find;
    find.name = std::string(name);
    find.folder = std::string(folder);
    find.date = fatDateText(entry.writeDate());
    find.modified = fatStampTicks(entry.writeDate(), entry.writeTime());
    find.created = fatStampTicks(entry.createDate(), entry.createTime(), entry.createHundredths());
    find.size = entry.size();
    find.origin = origin;
    find.locator = cluster;
    // When settledFile returns null for this cluster and size, the find keeps its default state
    // and clustersInUse.
    if (const auto* settled = settledFile(fat, cluster, entry.size())) {
        find.state = settled->state;
        find.clustersInUse = settled->clustersInUse;
    }
    const auto counts = ctx.finds.add(std::move(find));
    // With showFoundEvery 50, progress shows at found counts 50, 100, 150 and so on; 0 turns the
    // display off and keeps the modulo from dividing by zero.
    if (showFoundEvery != 0 && counts.found % showFoundEvery == 0) {
        ctx.progress.foundTotal(sender, counts.total);
        if (sender == Sender::QuickScan)
            ctx.progress.categoryCount(counts.category, counts.categoryCount);
    }
}

std::string fatPathComponent(std::string_view name)
{
    std::string out(name);
    // "Docs\Old" becomes "Docs_Old", so splitting the path at "\" yields one component.
    std::replace(out.begin(), out.end(), kSeparator, kSeparatorStandIn);
    return out;
}

}  // namespace tallowin
