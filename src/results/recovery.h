#pragma once
// Copying finds out into the save folder: a recycle-bin find by a plain copy, every other find
// by its engine's restore from the scanned volume, read through the scan's session only. Never
// writes to the scanned volume and never replaces a file in the save folder.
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

struct RecoveryTally {
    std::uint64_t restored = 0;    // complete files
    std::uint64_t incomplete = 0;  // written, but short or with unreadable parts
    std::uint64_t failed = 0;      // nothing could be written
    std::vector<std::string> errors;
    bool stopped = false;
};

// One recovery run: the session read from, the save folder with the names given in it so far,
// and the tally of what came out.
class RecoveryRun {
public:
    RecoveryRun(ScanSession& session, std::atomic<bool>& ScanActive, Pump& pump, const std::filesystem::path& saveDir);

    // Restores one row (its index is only used for the fallback name "File<row>") and counts it.
    RestoreResult restore(const ResultRow& row, std::size_t rowIndex);
    [[nodiscard]] const RecoveryTally& tally() const { return tally_; }
    [[nodiscard]] RecoveryTally& tally() { return tally_; }

private:
    ScanSession& session_;
    std::atomic<bool>& active_;
    Pump& pump_;
    RestoreNames names_;
    RecoveryTally tally_;
};

// Creates the save folder with its parents when missing. False when that is impossible.
[[nodiscard]] bool ensureSaveDir(const std::filesystem::path& saveDir);

// Restores the given rows in order with ScanActive set for the run; `onRow(index, count)` is
// called before each row (progress). A stop request (ScanActive cleared) skips the rest. The
// session's source is checked first: when it is no longer the scanned volume nothing is read.
struct Recovery {
    SourceCheck source = SourceCheck::Same;
    RecoveryTally tally;
};
[[nodiscard]] Recovery RecoverRows(ScanSession& session, const std::vector<ResultRow>& rows,
                                   const std::filesystem::path& saveDir, std::atomic<bool>& ScanActive, Pump& pump,
                                   const std::function<void(std::size_t, std::size_t)>& onRow = {});

// The progress of row `index` of `count` as the recovery shows it: rounded half to even.
[[nodiscard]] int recoveryPercent(std::size_t index, std::size_t count);

}  // namespace tallowin
