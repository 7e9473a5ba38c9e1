#include "restore_all.h"

namespace tallowin::fuzz {

void restoreEveryFind(MemoryDrive& drive, const RestoreOne& restore)
{
    const auto rows = drive.rows();
    if (rows.empty())
        return;
    ScratchDir scratch;
    drive.active = true;
    auto ctx = drive.context();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto result = restore(ctx, rows[i], i, scratch.path());
        requireInside(scratch.path(), result.target);
    }
    requireOnlyFiles(scratch);
}

}  // namespace tallowin::fuzz
