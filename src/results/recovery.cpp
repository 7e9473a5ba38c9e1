/*
 * Runs a recovery. RecoverRows checks the session's source, builds a RecoveryRun and feeds it the
 * rows in order, pumping messages and watching the stop flag before each row. RecoveryRun::restore
 * either copies a recycle-bin file or calls the NTFS or FAT engine restore, with RestoreNames
 * choosing the names in the save folder. It then stamps the find's times on the written file.
 * count tallies each result, collects notes and forwards the result to the optional report, so
 * rows passed over after a stop are recorded too.
 */
#include "results/recovery.h"

#include <cmath>
#include <system_error>

#include "engine/fat/fat_restore.h"
#include "engine/ntfs/ntfs_restore.h"
#include "platform/file_times.h"
#include "platform/system.h"
#include "results/recovery_report.h"

namespace tallowin {
namespace {

// Each read and write of a recycle-bin copy moves at most 256 KiB.
constexpr std::size_t kCopyPieceBytes = 256u << 10;

// Example: "a\b\c.txt" gives "c.txt", and a path with no backslash is returned whole.
std::string fileNamePart(const std::string& volumePath)
{
    const auto cut = volumePath.find_last_of('\\');
    return cut == std::string::npos ? volumePath : volumePath.substr(cut + 1);
}

std::string folderPart(const std::string& volumePath)
{
    const auto cut = volumePath.find_last_of('\\');
    // The trailing backslash is kept: "a\b\c.txt" gives "a\b\", and a path with no backslash gives
    // an empty folder.
    return cut == std::string::npos ? std::string {} : volumePath.substr(0, cut + 1);
}

// The times a find's file is given: UTC, FAT's wall-clock times read in the local zone.
platform::FileTimes timesOf(const Find& find)
{
    // Only wall-clock times are converted to UTC. A missing time stays missing, and any other time
    // passes through unchanged.
    auto utc = [&](const std::optional<std::int64_t>& t) -> std::optional<std::int64_t> {
        if (!t || !find.wallClockTimes())
            return t;
        return platform::localTicksToUtc(*t);
    };
    return {utc(find.modified), utc(find.created)};
}

// A recycle-bin find is the file itself: copied as it is, under the name it has in the bin and
// no other (a file of that name in the save folder stays, and the find is not written). The
// copy takes the bin file's times.
RestoreResult copyRecycled(const VolumeFiles& files, const ResultRow& row, RestoreNames& names, std::size_t rowIndex,
                           platform::FileTimes& times)
{
    RestoreResult result;
    const auto source = files.openFile(row.find.folder);
    if (!source) {
        result.reason = RestoreReason::NotInRecycleBin;
        return result;
    }
    // The times come from the bin file, not from the find, and are taken before any byte is
    // copied.
    times = source->times();
    auto target = names.begin(fileNamePart(row.find.folder), rowIndex);
    if (!target.isOpen()) {
        result.reason = RestoreReason::CannotCreate;
        result.detail = target.error();
        return result;
    }
    std::vector<std::byte> buffer(kCopyPieceBytes);
    bool complete = true;
    RestoreReason why = RestoreReason::None;
    // The loop ends on end of file (a read of 0 bytes), a failed read or a refused write.
    for (;;) {
        const auto got = source->read(buffer);
        if (!got) {
            complete = false;
            why = RestoreReason::ReadFailed;
            break;
        }
        if (*got == 0)
            break;
        if (!target.write(std::span<const std::byte>(buffer).first(*got))) {
            complete = false;
            why = RestoreReason::WriteFailed;
            break;
        }
    }
    // The write error text is taken before finish is called with the target.
    const std::string writeError = target.error();
    result = names.finish(target, complete, false);
    // finish decides the status. Its own reason wins, and the loop's reason fills in only when
    // finish gave none. Only a write failure carries detail text.
    if (result.status != RestoreStatus::Restored && result.reason == RestoreReason::None) {
        result.reason = why;
        result.detail = why == RestoreReason::WriteFailed ? writeError : std::string {};
    }
    return result;
}

}  // namespace

RecoveryRun::RecoveryRun(ScanSession& session, std::atomic<bool>& ScanActive, Pump& pump,
                         const std::filesystem::path& saveDir, RestoreNames::Creator create)
    : session_(session), active_(ScanActive), pump_(pump), names_(saveDir, std::move(create))
{
}

// Each result raises exactly one counter. A row goes into notes when it is not plainly restored,
// is rebuilt, or carries any reason. The report's return value is ignored.
void RecoveryRun::count(const ResultRow& row, const RestoreResult& result)
{
    switch (result.status) {
    case RestoreStatus::Restored: ++tally_.restored; break;
    case RestoreStatus::Incomplete: ++tally_.incomplete; break;
    case RestoreStatus::NotWritten: ++tally_.notWritten; break;
    }
    if (result.status != RestoreStatus::Restored || result.rebuilt || result.reason != RestoreReason::None)
        tally_.notes.push_back({row, result});
    if (report_)
        (void)report_->add(row, result);
}

void RecoveryRun::setReport(RecoveryReport* report)
{
    report_ = report;
    // Files are hashed only when a report is set and that report asks for hashes.
    names_.hashWrites(report != nullptr && report->hashes());
}

RestoreResult RecoveryRun::restore(const ResultRow& row, std::size_t rowIndex)
{
    RestoreResult result;
    std::error_code ec;
    // Checked for every row, so a save folder removed mid-run gives SaveFolderGone for each row
    // that follows, and nothing is attempted for them.
    if (!std::filesystem::is_directory(names_.saveDir(), ec)) {
        result.reason = RestoreReason::SaveFolderGone;
    } else {
        ReadContext ctx {session_.volume, active_, pump_};
        platform::FileTimes times;
        if (row.find.recycled()) {
            // The folder it lies in, in the bin.
            names_.intoFolder(folderPart(row.find.folder));
            result = copyRecycled(session_.files(), row, names_, rowIndex, times);
        } else {
            names_.intoFolder(row.find.folder);
            times = timesOf(row.find);
            // With keepFolders the find's own name is used, and otherwise the name as listed.
            const std::string& listed = keepFolders_ ? row.find.name : row.name;
            if (row.find.onNtfs())
                result = RestoreFileNTFS(ctx, session_.ntfs, row.find, names_, listed, rowIndex);
            else
                result = RestoreFileFAT(ctx, session_.fat, row.find, names_, listed, rowIndex);
        }
        // Set once the file is closed and named, so no later write moves them. A time the save
        // folder's file system refuses leaves the file as it is: its bytes are what counts.
        if (result.status != RestoreStatus::NotWritten && !result.target.empty()) {
            // The refusal text is discarded, and the file keeps whatever times the system gave it.
            std::string refused;
            (void)platform::setFileTimes(result.target, times, refused);
        }
    }
    count(row, result);
    return result;
}

void RecoveryRun::passOver(const ResultRow& row, RestoreReason why)
{
    RestoreResult result;
    result.reason = why;
    count(row, result);
}

// Errors from create_directories stay in ec. The final directory test alone decides the answer, so
// a folder created at the same moment by someone else still counts.
bool ensureSaveDir(const std::filesystem::path& saveDir)
{
    std::error_code ec;
    if (std::filesystem::is_directory(saveDir, ec))
        return true;
    std::filesystem::create_directories(saveDir, ec);
    return std::filesystem::is_directory(saveDir, ec);
}

bool saveDirOnScannedVolume(const ScanSession& session, const std::filesystem::path& saveDir)
{
    return platform::folderIsOnSource(saveDir, session.source(), session.window());
}

// Example: index 1 of 8 is 12.5 and rounds to 12, while index 3 of 8 is 37.5 and rounds to 38. A
// count of zero gives 0.
int recoveryPercent(std::size_t index, std::size_t count)
{
    if (count == 0)
        return 0;
    // nearbyint rounds half to even in the default rounding mode.
    return static_cast<int>(std::nearbyint(static_cast<double>(index) * 100.0 / static_cast<double>(count)));
}

Recovery RecoverRows(ScanSession& session, const std::vector<ResultRow>& rows, const std::filesystem::path& saveDir,
                     std::atomic<bool>& ScanActive, Pump& pump,
                     const std::function<void(std::size_t, std::size_t)>& onRow, RecoveryReport* report,
                     const RecoveryOptions& options)
{
    Recovery recovery;
    // When the source is no longer the scanned volume, the tally stays empty and ScanActive is
    // left untouched.
    recovery.source = session.check();
    if (recovery.source != SourceCheck::Same)
        return recovery;
    RecoveryRun run(session, ScanActive, pump, saveDir);
    run.setReport(report);
    run.keepFolders(options.keepFolders);
    // The flag is set before the loop, and pump runs before each row. A stop request handled
    // during the pump is therefore seen before the next row starts.
    ScanActive.store(true);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        pump.pump();
        if (!ScanActive.load()) {
            run.tally().stopped = true;
            // Every remaining row, the current one included, is counted as Stopped. The counts
            // then add up to rows.size(), and the report gets a line for each row.
            for (std::size_t k = i; k < rows.size(); ++k)
                run.passOver(rows[k], RestoreReason::Stopped);
            break;
        }
        if (onRow)
            onRow(i, rows.size());
        (void)run.restore(rows[i], i);
    }
    // This catches a stop that arrived during the last row.
    if (!ScanActive.load())
        run.tally().stopped = true;
    ScanActive.store(false);
    recovery.tally = run.tally();
    return recovery;
}

}  // namespace tallowin
