#pragma once
// What a recovery tells the user about its files, in full sentences from the language catalog
// (English defaults at the call sites): the counts of a run, and for each file that did not
// simply come back, what became of it and why.
#include <string>
#include <string_view>

#include "engine/volume/restore_target.h"
#include "results/recovery.h"
#include "settings/catalog.h"

namespace tallowin {

// The reason of a result as a sentence: "Some of its data could not be read (...)."; empty for
// a plain restore.
[[nodiscard]] std::string reasonSentence(const RestoreResult& result, const Catalog& catalog);

// One line for one file: "photo.jpg came out incomplete: ... It was saved as "...".", "a.doc was
// not written: ...", or for a restored file with a note "x.doc: ...".
[[nodiscard]] std::string outcomeLine(std::string_view listedName, const RestoreResult& result, const Catalog& catalog);

// "23 file(s) restored!", followed by " 2 file(s) came out incomplete." and " 1 file(s) could not
// be written." when there are any.
[[nodiscard]] std::string recoverySummary(const RecoveryTally& tally, const Catalog& catalog);

}  // namespace tallowin
