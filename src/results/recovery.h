#pragma once
// Copying finds out into the save folder: a recycle-bin find by a plain copy, every other find
// by its engine's restore from the raw volume. Never writes to the scanned volume and never
// replaces a file in the save folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "results/restore_target.h"
#include "scan/app_state.h"

namespace tallowin {

// Restores one row (its index is only used for the fallback name "File<row>").
[[nodiscard]] RestoreResult RestoreRow(AppState& app, const ResultRow& row, std::size_t rowIndex,
                                       const std::filesystem::path& saveDir);

struct RecoveryTally {
    std::uint64_t restored = 0;    // complete files
    std::uint64_t incomplete = 0;  // written, but short or with unreadable parts
    std::uint64_t failed = 0;      // nothing could be written
    std::vector<std::string> errors;
    bool stopped = false;
};

// Creates the save folder with its parents when missing. False when that is impossible.
[[nodiscard]] bool ensureSaveDir(const std::filesystem::path& saveDir);

// Restores the given rows in order with ScanActive set for the run; `onRow(index, count)` is
// called before each row (progress). A stop request (ScanActive cleared) skips the rest.
[[nodiscard]] RecoveryTally RecoverRows(AppState& app, const std::vector<ResultRow>& rows,
                                        const std::filesystem::path& saveDir,
                                        const std::function<void(std::size_t, std::size_t)>& onRow = {});

// The progress of row `index` of `count` as the recovery shows it: rounded half to even.
[[nodiscard]] int recoveryPercent(std::size_t index, std::size_t count);

}  // namespace tallowin
