#include "scan/scan_driver.h"

#include <algorithm>

#include "engine/fat/fat_deep_scan.h"
#include "engine/fat/fat_dir_scan.h"
#include "engine/fat/fat_geometry.h"
#include "engine/ntfs/mft_scan.h"
#include "engine/ntfs/ntfs_deep_scan.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "platform/system.h"
#include "scan/name_mask.h"
#include "scan/recycle_bin_scan.h"
#include "settings/registry_helpers.h"

namespace tallowin {
namespace {

// The folder loop of the FAT directory scan. False when a stop request ended it.
bool runFatFolderLoop(AppState& app, ScanContext& ctx, Sender sender)
{
    auto& dirs = app.fat.DirList;
    const auto root = app.volume.state.Drive + "\\";
    dirs.push_back(root);
    ScanDir(ctx, app.fat, root);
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
        FATFind1(ctx, app.fat, sender, folder);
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

std::optional<CatalogText> prepareVolume(AppState& app, std::string_view driveText)
{
    auto& v = app.volume;
    if (driveText.size() < 2)
        return messages::DriveNotFound;
    const std::string drive(driveText.substr(0, 2));
    if (!v.driveExists(drive))
        return messages::DriveNotFound;
    v.state.Drive = drive;
    const auto kind = v.GetFileSystem(drive);
    v.state.Drive = drive;
    v.state.FsKind = kind;
    if (kind != kFsFat12 && kind != kFsFat16 && kind != kFsFat32 && kind != kFsNtfs)
        return messages::Unsupported;
    if (kind == kFsFat16 || kind == kFsFat32) {
        if (v.state.WinMajorVersion > 5 && !ReadFATGeometry(v, app.fat))
            return messages::NoAccess;
        if (!ReadFATGeometry(v, app.fat))
            return messages::FatBootSector;
        if (!LoadFATTable(v, app.fat))
            return messages::FatBootSector;
    } else if (kind == kFsNtfs) {
        if (v.state.WinMajorVersion > 5 && !ReadNTFSGeometry(v, app.ntfs, app.paths.geometryCacheFile))
            return messages::NoAccess;
        if (!ReadNTFSGeometry(v, app.ntfs, app.paths.geometryCacheFile))
            return messages::NtfsBootSector;
        if (!LocateMFT(v, app.ntfs))
            return messages::MftList;
    }
    return std::nullopt;
}

ScanReport RunScan(AppState& app, const ScanRequest& request)
{
    ScanReport report;
    if (app.ScanActive.load())
        return report;  // a scan is running; the start controls do nothing
    if (auto refusal = prepareVolume(app, request.driveText)) {
        report.message = *refusal;
        return report;
    }

    auto& store = app.results;
    store.resetCounters();
    store.ClearResults();
    app.fat.DirList.clear();
    store.NameMask = nameMaskFor(request.mask, request.name);
    app.ScanActive.store(true);
    auto ctx = app.context();
    const auto kind = app.volume.state.FsKind;
    const auto& drive = app.volume.state.Drive;

    if (request.mode == ScanMode::Quick) {
        bool reachBins = true;
        if (kind == kFsNtfs)
            NTFSFind1(ctx, app.ntfs, request.sender);
        else if (kind == kFsFat16 || kind == kFsFat32)
            reachBins = runFatFolderLoop(app, ctx, request.sender);
        if (reachBins)
            scanRecycleBins(ctx, request.sender, drive);
    } else {
        if (kind == kFsNtfs)
            NTFSFind2(ctx, app.ntfs, request.sender);
        else
            FATFind2(ctx, app.fat, request.sender);
        // The deep engines clear ScanActive on their way out, so this lists nothing after them.
        scanRecycleBins(ctx, request.sender, drive);
    }

    // A deep engine clears ScanActive when it ends, so only a quick scan can tell a stop from it.
    report.stopped = request.mode == ScanMode::Quick && !app.ScanActive.load();
    app.ScanActive.store(false);
    app.fat.DirList.clear();
    ctx.progress.percent(request.sender, 100, 500);
    RegWriteDate(app.registry, RegRoot::CurrentUser, SettingsKey, "LastRun", platform::nowOleDate());
    RegWriteInteger(app.registry, RegRoot::CurrentUser, SettingsKey, "nFound",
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
