#include "scan/recycle_bin_scan.h"

#include <string>

#include "platform/system.h"
#include "scan/results_store.h"
#include "scan/volume_files.h"

namespace tallowin {
namespace {

std::string creationDateText(std::uint64_t fileTime)
{
    if (fileTime == 0)
        return platform::shortDateText(0.0);  // 30 December 1899, as a zero time converts
    const auto local = platform::fileTimeToLocalOleDate(fileTime);
    return platform::shortDateText(local ? *local : platform::nowOleDate());
}

}  // namespace

void ScanRecycleBin(ScanContext& ctx, Sender sender, std::string_view folder)
{
    if (!ctx.ScanActive.load(std::memory_order_relaxed))
        return;
    std::string base(folder);
    if (base.empty() || base.back() != '\\')
        base.push_back('\\');
    const auto entries = ctx.files.list(base);
    if (!entries)
        return;
    auto& store = ctx.results;
    for (const auto& entry : *entries) {
        ctx.pump.pump();
        if (entry.name == "." || entry.name == "..")
            continue;
        if (entry.isDirectory) {
            ScanRecycleBin(ctx, sender, base + entry.name);
            continue;
        }
        if (!store.passesNameMask(entry.name))
            continue;
        ++store.FilesFound;
        const auto where = ClassifyFile(entry.name);
        const auto count = ++store.CategoryCount[static_cast<std::size_t>(where.category)];
        ctx.progress.categoryCount(where.category, count);
        if (store.FilesFound % 50 == 0)
            ctx.progress.foundTotal(sender, store.categoryTotal());
        auto value = joinFindValue("R", base + entry.name, creationDateText(entry.creationFileTime), entry.size);
        (void)AddFind(store, Writer::RecycleBin, where, entry.name, std::move(value), ctx.pump);
    }
}

}  // namespace tallowin
