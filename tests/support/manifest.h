#pragma once
// The manifest that comes with each generated volume: what was written and deleted on it.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tallowin::test {

struct ManifestEntry {
    std::string folder;  // "/docs/2016/"
    std::string name;
    std::uint64_t size = 0;
    std::string sha256;
    std::set<std::string> flags;  // deleted, live, intact, fragmented, filtered, deep, ...
    [[nodiscard]] bool has(const std::string& flag) const { return flags.contains(flag); }
};

// Reads FOLDER<TAB>NAME<TAB>SIZE<TAB>SHA256<TAB>FLAGS lines after a header line.
[[nodiscard]] std::vector<ManifestEntry> readManifest(const std::filesystem::path& file);

}  // namespace tallowin::test
