#pragma once
// The Sleuth Kit's listing of deleted files, as the reference our scans are compared with.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tallowin::test {

struct FlsEntry {
    std::uint64_t address = 0;   // MFT record number (NTFS) or directory-entry address (FAT)
    std::string folder;          // "/docs/2016/" ("/" for the root)
    std::string name;            // "report.doc"
    bool reallocated = false;    // fls says "(realloc)": the entry now belongs to something else
    bool stream = false;         // a named data stream ("name:stream")
};

// Deleted regular files of an image, `fls -r -d -p -F`; empty when fls is missing.
[[nodiscard]] std::vector<FlsEntry> flsDeletedFiles(const std::filesystem::path& image);

// Parses fls output lines such as "r/r * 41-128-1:\tdocs/a.txt".
[[nodiscard]] std::vector<FlsEntry> parseFls(const std::string& text);

}  // namespace tallowin::test
