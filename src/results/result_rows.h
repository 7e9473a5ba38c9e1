#pragma once
// The finds of the store as rows: what the results list, the search and the command line show.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/find.h"
#include "scan/results_store.h"

namespace tallowin {

// One row of the results: the key a find is listed (and restored) under, and the find.
struct ResultRow {
    std::string name;
    Find find;
    bool operator==(const ResultRow&) const = default;
};

struct ListedFind {
    std::string section;  // "" for a find of OtherList
    int category = 6;
    ResultRow row;
};

// Every find in store order: the sections in order, their keys in order, then OtherList.
[[nodiscard]] std::vector<ListedFind> allFinds(const ResultsStore& store);
// The same, one at a time, without a list of them all.
void forEachFind(const ResultsStore& store, const std::function<void(const ListedFind&)>& visit);

// The results search: a pattern without "*" matches keys that contain it; with "*" it is a
// mask on the whole key. A find of OtherList matches when its line of text (name, locator,
// folder, date and size) contains the pattern, after "*." and ".*" are taken off; a pattern
// that nothing is left of matches none of them. Letter case never counts, for any letter the
// masks fold (not only ASCII).
[[nodiscard]] std::vector<ListedFind> searchFinds(const ResultsStore& store, std::string_view pattern);

// The recoverability of a find in words, as the command line prints it: "intact",
// "partly overwritten", "overwritten", "rebuilt", "encrypted" or "unknown".
[[nodiscard]] std::string_view stateName(Recoverability state);

// The category a section belongs to (1..6).
[[nodiscard]] int categoryOfSection(std::string_view section);

// A volume folder "E:\docs\2016\" in the command line's form "/docs/2016/".
[[nodiscard]] std::string slashPath(std::string_view volumePath);

}  // namespace tallowin
