#include "engine/fat/fat_find.h"

#include <algorithm>

namespace tallowin {
namespace {

constexpr int kFirstCategory = 1;
constexpr int kLastCategory = 6;
constexpr char kSeparator = '\\';
constexpr char kSeparatorStandIn = '_';

}  // namespace

bool plausibleFatFind(const FatDirEntry& entry, std::uint32_t cluster, std::uint64_t clusterCount, int latestYear)
{
    return plausibleFatStamp(entry.writeDate(), entry.writeTime(), latestYear) && entry.size() != 0 &&
           cluster <= clusterCount;
}

void recordFatFind(ScanContext& ctx, Writer writer, Sender sender, std::uint64_t showFoundEvery, std::string_view folder,
                   std::string_view name, const FatDirEntry& entry, std::uint32_t cluster)
{
    auto& results = ctx.results;
    ++results.FilesFound;
    const auto where = ClassifyFile(name);
    const auto category = static_cast<std::size_t>(std::clamp(where.category, kFirstCategory, kLastCategory));
    ++results.CategoryCount[category];
    if (showFoundEvery != 0 && results.FilesFound % showFoundEvery == 0) {
        ctx.progress.foundTotal(sender, results.categoryTotal());
        if (sender == Sender::QuickScan)
            ctx.progress.categoryCount(static_cast<int>(category), results.CategoryCount[category]);
    }
    AddFind(results, writer, where, name,
            joinFindValue(std::to_string(cluster), folder, fatDateText(entry.writeDate()), entry.size()), ctx.pump);
}

std::string fatPathComponent(std::string_view name)
{
    std::string out(name);
    std::replace(out.begin(), out.end(), kSeparator, kSeparatorStandIn);
    return out;
}

}  // namespace tallowin
