/*
 * Restores each find of a drive through the given callback into one scratch folder, one call per
 * row. Finds over kLargestRestore are skipped, each result's target must lie inside the folder,
 * and only files may remain afterwards.
 */
#include "restore_all.h"

namespace tallowin::fuzz {

std::size_t restoreEveryFind(MemoryDrive& drive, const RestoreOne& restore)
{
    const auto rows = drive.rows();
    // With no rows, no scratch folder is made and the run flag stays as it was.
    if (rows.empty())
        return 0;
    std::size_t restored = 0;
    ScratchDir scratch;
    drive.active = true;
    auto ctx = drive.reader();
    RestoreNames names(scratch.path());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].find.size > kLargestRestore)
            continue;
        const auto result = restore(ctx, rows[i], i, names);
        requireInside(scratch.path(), result.target);
        restored += result.status == RestoreStatus::Restored ? 1 : 0;
    }
    requireOnlyFiles(scratch);
    return restored;
}

}  // namespace tallowin::fuzz
