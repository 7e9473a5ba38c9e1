#include "scan/recycle_bin_scan.h"

#include <string>

#include "engine/volume_files.h"
#include "platform/system.h"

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
    for (const auto& entry : *entries) {
        ctx.pump.pump();
        if (entry.name == "." || entry.name == "..")
            continue;
        if (entry.isDirectory) {
            ScanRecycleBin(ctx, sender, base + entry.name);
            continue;
        }
        // Only plain files are what they say: a link could lead anywhere on the host, and a pipe
        // or a device would block or never end when read.
        if (!entry.isRegular || !ctx.finds.wants(entry.name))
            continue;
        Find find;
        find.name = entry.name;
        find.folder = base + entry.name;
        find.date = creationDateText(entry.creationFileTime);
        find.size = entry.size;
        find.origin = FindOrigin::RecycleBin;
        const auto counts = ctx.finds.add(std::move(find));
        ctx.progress.categoryCount(counts.category, counts.categoryCount);
        if (counts.found % 50 == 0)
            ctx.progress.foundTotal(sender, counts.total);
    }
}

}  // namespace tallowin
