#pragma once
// The finds of the store as rows: what the results list, the search and the command line show.
#include <string>
#include <string_view>
#include <vector>

#include "results/restore_target.h"
#include "scan/results_store.h"

namespace tallowin {

struct ListedFind {
    std::string section;  // "" for a line of OtherList
    int category = 6;
    ResultRow row;
};

// Every find in store order: the sections in order, their keys in order, then OtherList.
[[nodiscard]] std::vector<ListedFind> allFinds(const ResultsStore& store);

// The results search: a pattern without "*" matches keys that contain it (any case); with
// "*" it is a mask on the whole key. OtherList lines match when they contain the pattern
// (after "*." and ".*" are taken off) anywhere, in capitals.
[[nodiscard]] std::vector<ListedFind> searchFinds(const ResultsStore& store, std::string_view pattern);

// The category a section belongs to (1..6).
[[nodiscard]] int categoryOfSection(std::string_view section);

// A volume folder "E:\docs\2016\" in the command line's form "/docs/2016/".
[[nodiscard]] std::string slashPath(std::string_view volumePath);

}  // namespace tallowin
