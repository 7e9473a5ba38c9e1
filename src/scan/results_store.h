#pragma once
// The finds of the last scan: `ScanResults`, ordered sections of ordered, case-insensitive
// keys (one section per file type), and `OtherList`, the engines' finds of no known type.
// Each find's value is "Locator#Path#Date#Size".
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallowin {

class Pump;

class ScanResultsIni {
public:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::unordered_map<std::string, std::size_t> index;  // folded key -> entry
    };

    [[nodiscard]] bool hasKey(std::string_view section, std::string_view key) const;
    // Replaces the value of an existing key in place, or appends the key (and the section).
    void write(std::string_view section, std::string_view key, std::string value);
    // Appends the key unless the section holds it already; false (and nothing written) then.
    [[nodiscard]] bool writeNew(std::string_view section, std::string_view key, std::string& value);
    // "" when the section or key is missing.
    [[nodiscard]] std::string read(std::string_view section, std::string_view key) const;
    [[nodiscard]] const std::vector<Section>& sections() const { return sections_; }
    [[nodiscard]] const Section* section(std::string_view name) const;
    [[nodiscard]] std::size_t keyCount(std::string_view section) const;
    void clear();

private:
    Section* findSection(std::string_view name);
    Section& sectionFor(std::string_view name);
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> sectionIndex_;
};

// Who adds a find decides how an equal key is made unique.
enum class Writer { NtfsRecordScan, NtfsDeepScan, FatDirScan, FatDeepScan, RecycleBin };

struct Classification {
    std::string section;
    int category = 6;  // 1 documents .. 6 other
};

class ResultsStore {
public:
    ScanResultsIni ScanResults;
    std::vector<std::string> OtherList;  // "name=value"
    std::uint64_t FilesFound = 0;
    std::uint64_t FilesScanned = 0;
    std::array<std::uint64_t, 7> CategoryCount {};  // [1]..[6]
    std::string NameMask = "*.*";

    void ClearResults();
    void resetCounters();
    [[nodiscard]] std::uint64_t categoryTotal() const;
    // Whether a name passes NameMask ("*.*" passes everything).
    [[nodiscard]] bool passesNameMask(std::string_view name) const;
};

[[nodiscard]] Classification ClassifyFile(std::string_view fileName);

// Stores one find and returns the key it was stored under. Category-6 finds of the FAT and
// NTFS engines go to OtherList as they are; the others get the writer's uniqueness rule.
std::string AddFind(ResultsStore& store, Writer writer, const Classification& where, std::string_view name,
                    std::string value, Pump& pump);

// The four fields of a find value.
struct FindValue {
    std::string locator;
    std::string path;
    std::string date;
    std::string sizeText;
    [[nodiscard]] std::uint64_t size() const;
    [[nodiscard]] bool recycled() const { return !locator.empty() && locator[0] == 'R'; }
};
[[nodiscard]] FindValue splitFindValue(std::string_view value);
[[nodiscard]] std::string joinFindValue(std::string_view locator, std::string_view path, std::string_view date,
                                        std::uint64_t size);

}  // namespace tallowin
