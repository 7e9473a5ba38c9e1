#pragma once
// Copying finds out into the save folder: a recycle-bin find by a plain copy of the file, every
// other find by its engine's restore from the scanned volume, read through the scan's session
// only. Never writes to the scanned volume and never replaces a file in the save folder; a file
// that did not come out complete never carries its clean name. Every file written (an incomplete
// one too) is given its find's times: the modification time, and the creation time where the
// system lets a program set it; a recycle-bin copy those of the file in the bin.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/volume/restore_target.h"
#include "results/result_rows.h"
#include "scan/scan_session.h"

namespace tallowin {

class RecoveryReport;

// What became of one row of a run.
struct RestoreOutcome {
    ResultRow row;
    RestoreResult result;
};

struct RecoveryTally {
    std::uint64_t restored = 0;    // complete files under their clean names
    std::uint64_t incomplete = 0;  // written, but short, with unreadable parts, or not renamed
    std::uint64_t notWritten = 0;  // nothing written (the rows a stop passed over among them)
    // Every row that is not simply restored, and every restored one that comes with a note
    // (rebuilt, overwritten), in list order.
    std::vector<RestoreOutcome> notes;
    bool stopped = false;

    [[nodiscard]] bool allRestored() const { return incomplete == 0 && notWritten == 0; }
};

// One recovery run: the session read from, the save folder with the names given in it so far,
// and the tally of what came out.
class RecoveryRun {
public:
    RecoveryRun(ScanSession& session, std::atomic<bool>& ScanActive, Pump& pump, const std::filesystem::path& saveDir,
                RestoreNames::Creator create = {});

    // Restores one row (its index is only used for the fallback name "File<row>") and counts it.
    RestoreResult restore(const ResultRow& row, std::size_t rowIndex);
    // Counts a row that the run passed over (after a stop) as not written.
    void passOver(const ResultRow& row, RestoreReason why);
    [[nodiscard]] const RecoveryTally& tally() const { return tally_; }
    [[nodiscard]] RecoveryTally& tally() { return tally_; }
    // Every row counted from now on also goes into `report` (which must outlive the run), and
    // the files are hashed as they are written for it.
    void setReport(RecoveryReport* report);
    // Whether each file goes into its find's folder below the save folder (see RestoreNames),
    // under the find's own name: the "(n)" that keeps equal names apart in the list is left to
    // the folder's own names.
    void keepFolders(bool on)
    {
        keepFolders_ = on;
        names_.keepFolders(on);
    }

private:
    void count(const ResultRow& row, const RestoreResult& result);

    ScanSession& session_;
    std::atomic<bool>& active_;
    Pump& pump_;
    RestoreNames names_;
    RecoveryTally tally_;
    RecoveryReport* report_ = nullptr;
    bool keepFolders_ = false;
};

// Creates the save folder with its parents when missing. False when that is impossible.
[[nodiscard]] bool ensureSaveDir(const std::filesystem::path& saveDir);

// Whether the save folder lies on the volume the session scanned: writing there could
// overwrite the very data still to be recovered, so no run may use it.
[[nodiscard]] bool saveDirOnScannedVolume(const ScanSession& session, const std::filesystem::path& saveDir);

// How a run writes its files.
struct RecoveryOptions {
    bool keepFolders = false;  // each file in its find's folder below the save folder
};

// Restores the given rows in order with ScanActive set for the run; `onRow(index, count)` is
// called before each row (progress). A stop request (ScanActive cleared) passes over the rest.
// The session's source is checked first: when it is no longer the scanned volume nothing is read.
struct Recovery {
    SourceCheck source = SourceCheck::Same;
    RecoveryTally tally;
};
// With a report, every row (the passed-over ones too) gets its line in it.
[[nodiscard]] Recovery RecoverRows(ScanSession& session, const std::vector<ResultRow>& rows,
                                   const std::filesystem::path& saveDir, std::atomic<bool>& ScanActive, Pump& pump,
                                   const std::function<void(std::size_t, std::size_t)>& onRow = {},
                                   RecoveryReport* report = nullptr, const RecoveryOptions& options = {});

// The progress of row `index` of `count` as the recovery shows it: rounded half to even.
[[nodiscard]] int recoveryPercent(std::size_t index, std::size_t count);

}  // namespace tallowin
