#pragma once
// A restore's result in words for a test's failure message.
#include <string>

#include "engine/volume/restore_target.h"
#include "results/outcome_text.h"
#include "settings/catalog.h"

namespace tallowin::test {

[[nodiscard]] inline std::string describe(const RestoreResult& r)
{
    return outcomeLine("the file", r, Catalog {}) + " [" + r.target.filename().string() + "]";
}

}  // namespace tallowin::test
