#include "scan/scan_driver.h"

#include <algorithm>

#include "engine/fat/fat_deep_scan.h"
#include "engine/fat/fat_dir_scan.h"
#include "engine/ntfs/mft_scan.h"
#include "engine/ntfs/ntfs_deep_scan.h"
#include "platform/system.h"
#include "scan/name_mask.h"
#include "scan/recycle_bin_scan.h"
#include "settings/registry_helpers.h"

namespace tallowin {
namespace {

// The folder loop of the FAT directory scan. False when a stop request ended it.
bool runFatFolderLoop(ScanSession& session, ScanContext& ctx, Sender sender)
{
    auto& dirs = session.fat.DirList;
    const auto root = session.drive() + "\\";
    dirs.push_back(root);
    ScanDir(ctx, session.fat, root);
    std::stable_sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) {
        return foldKey(a) < foldKey(b);
    });
    if (!ctx.pumpAndCheck())
        return false;
    // FATFind1 may append folders it meets in the raw entries; they are visited in turn.
    int shown = 0;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        if (!ctx.pumpAndCheck())
            return false;
        const auto p = static_cast<int>(i * 100 / dirs.size());
        if (p > shown) {
            shown = p;
            ctx.progress.percent(sender, p, p * 5);
        }
        const std::string folder = dirs[i];
        FATFind1(ctx, session.fat, sender, folder);
    }
    return true;
}

void scanRecycleBins(ScanContext& ctx, Sender sender, const std::string& drive)
{
    ScanRecycleBin(ctx, sender, drive + "\\RECYCLER\\");
    ScanRecycleBin(ctx, sender, drive + "\\$RECYCLE.BIN\\");
}

}  // namespace

std::string nameMaskFor(std::string_view mask, std::string_view name)
{
    if (!name.empty())
        return std::string(name);
    if (mask.empty())
        return std::string(kAllFiles);
    return std::string(mask);
}

ScanReport RunScan(ScanSession& session, const ScanRequest& request, ScanRun run)
{
    ScanReport report;
    if (run.ScanActive.load())
        return report;  // a scan is running; the start controls do nothing

    auto& store = session.results;
    store.resetCounters();
    store.ClearResults();
    session.fat.DirList.clear();
    store.NameMask = nameMaskFor(request.mask, request.name);
    store.HideOverwritten = request.hideOverwritten;
    run.ScanActive.store(true);
    ScanContext ctx {session.volume, store, run.ScanActive, run.pump, run.progress, session.files()};
    const auto kind = session.kind();
    const auto& drive = session.drive();

    if (request.mode == ScanMode::Quick) {
        bool reachBins = true;
        if (kind == kFsNtfs)
            NTFSFind1(ctx, session.ntfs, request.sender);
        else if (kind == kFsFat16 || kind == kFsFat32)
            reachBins = runFatFolderLoop(session, ctx, request.sender);
        if (reachBins)
            scanRecycleBins(ctx, request.sender, drive);
    } else {
        if (kind == kFsNtfs)
            NTFSFind2(ctx, session.ntfs, request.sender);
        else
            FATFind2(ctx, session.fat, request.sender);
        // The deep engines clear ScanActive on their way out, so this lists nothing after them.
        scanRecycleBins(ctx, request.sender, drive);
    }

    // A deep engine clears ScanActive when it ends, so only a quick scan can tell a stop from it.
    report.stopped = request.mode == ScanMode::Quick && !run.ScanActive.load();
    run.ScanActive.store(false);
    session.fat.DirList.clear();
    run.progress.percent(request.sender, 100, 500);
    RegWriteDate(run.registry, RegRoot::CurrentUser, SettingsKey, "LastRun", platform::nowOleDate());
    RegWriteInteger(run.registry, RegRoot::CurrentUser, SettingsKey, "nFound",
                    static_cast<std::int32_t>(std::min<std::uint64_t>(store.FilesFound, INT32_MAX)));
    if (store.FilesFound == 0) {
        store.ClearResults();
        report.outcome = ScanOutcome::NoFinds;
        report.message = request.sender == Sender::QuickScan ? messages::NotFoundQuick : messages::NotFoundAdvanced;
        return report;
    }
    report.outcome = ScanOutcome::Found;
    return report;
}

}  // namespace tallowin
