#include "results/recovery.h"

#include <cmath>
#include <system_error>

#include "engine/fat/fat_restore.h"
#include "engine/ntfs/ntfs_restore.h"
#include "platform/host_path.h"
#include "platform/system.h"

namespace tallowin {
namespace {

std::string fileNamePart(const std::string& volumePath)
{
    const auto cut = volumePath.find_last_of('\\');
    return cut == std::string::npos ? volumePath : volumePath.substr(cut + 1);
}

RestoreResult copyRecycled(const VolumeFiles& files, const ResultRow& row, const std::filesystem::path& saveDir)
{
    RestoreResult result;
    const auto source = files.hostPath(row.find.folder);
    std::error_code ec;
    if (!source || !std::filesystem::is_regular_file(platform::pathFromUtf8(*source), ec)) {
        result.message = "the file is no longer in the recycle bin";
        return result;
    }
    const auto target = saveDir / platform::pathFromUtf8(safeFileName(fileNamePart(row.find.folder)));
    if (!platform::copyFileNoOverwrite(platform::pathFromUtf8(*source), target)) {
        result.message = "a file of that name is in the save folder already";
        return result;
    }
    result.status = RestoreStatus::Restored;
    result.target = target;
    return result;
}

}  // namespace

RecoveryRun::RecoveryRun(ScanSession& session, std::atomic<bool>& ScanActive, Pump& pump,
                         const std::filesystem::path& saveDir)
    : session_(session), active_(ScanActive), pump_(pump), names_(saveDir)
{
}

RestoreResult RecoveryRun::restore(const ResultRow& row, std::size_t rowIndex)
{
    RestoreResult result;
    ReadContext ctx {session_.volume, active_, pump_};
    if (row.find.recycled())
        result = copyRecycled(session_.files(), row, names_.saveDir());
    else if (row.find.onNtfs())
        result = RestoreFileNTFS(ctx, session_.ntfs, row.find, names_, row.name, rowIndex);
    else
        result = RestoreFileFAT(ctx, session_.fat, row.find, names_, row.name, rowIndex);
    switch (result.status) {
    case RestoreStatus::Restored: ++tally_.restored; break;
    case RestoreStatus::Incomplete: ++tally_.incomplete; break;
    case RestoreStatus::WriteFailed:
        ++tally_.failed;
        tally_.errors.push_back(result.message);
        break;
    case RestoreStatus::NotWritten: ++tally_.failed; break;
    }
    return result;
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

Recovery RecoverRows(ScanSession& session, const std::vector<ResultRow>& rows, const std::filesystem::path& saveDir,
                     std::atomic<bool>& ScanActive, Pump& pump,
                     const std::function<void(std::size_t, std::size_t)>& onRow)
{
    Recovery recovery;
    recovery.source = session.check();
    if (recovery.source != SourceCheck::Same)
        return recovery;
    RecoveryRun run(session, ScanActive, pump, saveDir);
    ScanActive.store(true);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        pump.pump();
        if (!ScanActive.load()) {
            run.tally().stopped = true;
            break;
        }
        if (onRow)
            onRow(i, rows.size());
        std::error_code ec;
        if (!std::filesystem::is_directory(saveDir, ec))
            break;  // the save folder went away: every later row is skipped
        (void)run.restore(rows[i], i);
    }
    if (!ScanActive.load())
        run.tally().stopped = true;
    ScanActive.store(false);
    recovery.tally = run.tally();
    return recovery;
}

}  // namespace tallowin
