#pragma once
// The restore of every find of a scan into a fresh folder, for the whole-scan targets.
#include <filesystem>
#include <functional>

#include "fuzz_support.h"

namespace tallowin::fuzz {

using RestoreOne = std::function<RestoreResult(ReadContext&, const ResultRow&, std::size_t, RestoreNames&)>;

// Restores every find of `drive` into a new scratch folder with the run flag set, and aborts
// when a restore writes anywhere but directly into it. Returns how many came out whole.
std::size_t restoreEveryFind(MemoryDrive& drive, const RestoreOne& restore);

}  // namespace tallowin::fuzz
