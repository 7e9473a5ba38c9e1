#include "results/recovery.h"

#include <cmath>
#include <system_error>

#include "engine/fat/fat_restore.h"
#include "engine/ntfs/ntfs_restore.h"
#include "platform/system.h"
#include "scan/volume_files.h"

namespace tallowin {
namespace {

std::string fileNamePart(const std::string& volumePath)
{
    const auto cut = volumePath.find_last_of('\\');
    return cut == std::string::npos ? volumePath : volumePath.substr(cut + 1);
}

RestoreResult copyRecycled(AppState& app, const ResultRow& row, const std::filesystem::path& saveDir)
{
    RestoreResult result;
    const auto value = splitFindValue(row.value);
    const auto source = app.files.hostPath(value.path);
    std::error_code ec;
    if (!source || !std::filesystem::is_regular_file(*source, ec))
        return result;  // emptied from the bin since the scan
    const auto target = saveDir / safeFileName(fileNamePart(value.path));
    if (!platform::copyFileNoOverwrite(*source, target))
        return result;  // a file of that name is there already
    result.status = RestoreStatus::Restored;
    result.target = target;
    return result;
}

}  // namespace

RestoreResult RestoreRow(AppState& app, const ResultRow& row, std::size_t rowIndex, const std::filesystem::path& saveDir)
{
    if (!row.value.empty() && row.value[0] == 'R')
        return copyRecycled(app, row, saveDir);
    auto ctx = app.context();
    if (app.volume.state.FsKind == kFsNtfs)
        return RestoreFileNTFS(ctx, app.ntfs, row, rowIndex, saveDir);
    return RestoreFileFAT(ctx, app.fat, row, rowIndex, saveDir);
}

bool ensureSaveDir(const std::filesystem::path& saveDir)
{
    std::error_code ec;
    if (std::filesystem::is_directory(saveDir, ec))
        return true;
    std::filesystem::create_directories(saveDir, ec);
    return std::filesystem::is_directory(saveDir, ec);
}

int recoveryPercent(std::size_t index, std::size_t count)
{
    if (count == 0)
        return 0;
    // nearbyint rounds half to even in the default rounding mode.
    return static_cast<int>(std::nearbyint(static_cast<double>(index) * 100.0 / static_cast<double>(count)));
}

RecoveryTally RecoverRows(AppState& app, const std::vector<ResultRow>& rows, const std::filesystem::path& saveDir,
                          const std::function<void(std::size_t, std::size_t)>& onRow)
{
    RecoveryTally tally;
    app.ScanActive.store(true);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        app.pump->pump();
        if (!app.ScanActive.load()) {
            tally.stopped = true;
            break;
        }
        if (onRow)
            onRow(i, rows.size());
        std::error_code ec;
        if (!std::filesystem::is_directory(saveDir, ec))
            break;  // the save folder went away: every later row is skipped
        const auto result = RestoreRow(app, rows[i], i, saveDir);
        switch (result.status) {
        case RestoreStatus::Restored: ++tally.restored; break;
        case RestoreStatus::Incomplete: ++tally.incomplete; break;
        case RestoreStatus::WriteFailed:
            ++tally.failed;
            tally.errors.push_back(result.message);
            break;
        case RestoreStatus::NotWritten: ++tally.failed; break;
        }
    }
    if (!app.ScanActive.load())
        tally.stopped = true;
    app.ScanActive.store(false);
    return tally;
}

}  // namespace tallowin
