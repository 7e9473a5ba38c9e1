#pragma once
// The restore of every find of a scan into a fresh folder, for the whole-scan targets.
#include <cstdint>
#include <filesystem>
#include <functional>

#include "fuzz_support.h"

namespace tallowin::fuzz {

// A find listed larger than this is not restored: a damaged record can describe a file of any
// size, and the scratch folder lies on the machine's own disk.
inline constexpr std::uint64_t kLargestRestore = 4u << 20;

using RestoreOne = std::function<RestoreResult(ReadContext&, const ResultRow&, std::size_t, RestoreNames&)>;

// Restores every find of `drive` no larger than kLargestRestore into a new scratch folder with the run flag set, and aborts
// when a restore writes anywhere but directly into it. Returns how many came out whole.
std::size_t restoreEveryFind(MemoryDrive& drive, const RestoreOne& restore);

}  // namespace tallowin::fuzz
