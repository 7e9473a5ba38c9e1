#pragma once
// Our FAT finds and folders side by side with The Sleuth Kit's listing of the same image.
#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "support/fls_reference.h"
#include "support/test_support.h"
#include "unit/fat_test_support.h"

namespace tallowin::fattest {

// "X:\Docs\Old\" -> "/Docs/Old/".
inline std::string slashPath(std::string_view volumePath)
{
    std::string out(volumePath.size() > 2 ? volumePath.substr(2) : "/");
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// fls shows the lost first character of a deleted short name as "_"; we show it through the
// short-name table as "õ".
inline std::string asFlsName(std::string name)
{
    static const std::string kShown = "\u00F5";
    if (name.compare(0, kShown.size(), kShown) == 0)
        name.replace(0, kShown.size(), "_");
    return name;
}

// Every find as "folder/name", by the file's own name (not the key it is listed under).
inline std::multiset<std::string> findsAsPaths(const FatRun& run)
{
    std::multiset<std::string> out;
    for (const auto& f : run.finds())
        out.insert(slashPath(f.find.folder) + asFlsName(f.find.name));
    return out;
}

// fls's deleted files in folders it can name (orphans and reused entries left out); with
// `sizes` only those whose size is above 0 (a scan skips empty files).
inline std::multiset<std::string> flsDeletedPaths(const std::filesystem::path& image, bool withDataOnly = true)
{
    std::multiset<std::string> out;
    for (const auto& e : test::flsDeletedFiles(image)) {
        if (e.reallocated || e.folder.rfind("/$OrphanFiles", 0) == 0)
            continue;
        if (withDataOnly) {
            const auto r = test::run("istat " + test::quote(image) + " " + std::to_string(e.address));
            if (r.out.find("\nSize: 0\n") != std::string::npos)
                continue;
        }
        out.insert(e.folder + e.name);
    }
    return out;
}

// fls's folders (deleted ones too) as volume paths folded for comparison.
inline std::set<std::u32string> flsFolders(const std::filesystem::path& image)
{
    std::set<std::u32string> out;
    std::istringstream in(test::run("fls -r -D -p " + test::quote(image)).out);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos || line.compare(0, 3, "d/d") != 0)
            continue;
        std::string path = "X:\\" + line.substr(tab + 1) + "\\";
        std::replace(path.begin(), path.end(), '/', '\\');
        out.insert(foldCase(path));
    }
    return out;
}

inline std::set<std::u32string> foldedDirList(const FatRun& run)
{
    std::set<std::u32string> out;
    for (const auto& d : run.fat.DirList)
        out.insert(foldCase(d));
    return out;
}

}  // namespace tallowin::fattest
