#pragma once
// The finds of the last scan. Every find is a record, kept once; the store arranges them as
// the results show them: `ScanResults`, ordered sections of ordered, case-insensitive keys (one
// section per file type), and `OtherList`, the engines' finds of no known type in the order of
// discovery, equal names kept. A key is the name a find is listed and restored under: its own
// name, made unique within its section by the rule of the engine that found it.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/find.h"
#include "engine/scan_context.h"

namespace tallowin {

struct Classification {
    std::string section;
    int category = 6;  // 1 documents .. 6 other
};

[[nodiscard]] Classification ClassifyFile(std::string_view fileName);

// How an equal key in a section is made unique, by the engine that found the find.
enum class KeyRule {
    SuffixAfterName,      // FAT scans: report.doc, report.doc(1), report.doc(2), ...
    StemBeforeExtension,  // NTFS scans: report.doc, report(1).doc, report(2).doc, ...
    ReplaceFind,          // recycle-bin scan: the later find takes the key's place
};
[[nodiscard]] KeyRule keyRuleOf(FindOrigin origin);

class ResultsStore final : public FindSink {
public:
    using FindIndex = std::uint32_t;
    struct Section {
        std::string name;
        std::vector<FindIndex> entries;  // in order of insertion
    };

    // FindSink: the name filter, and one find counted, classified and kept.
    [[nodiscard]] bool wants(std::string_view name) const override { return passesNameMask(name); }
    FindCounts add(Find find) override;
    std::uint64_t scanned() override { return ++FilesScanned; }

    // Keeps one find under the section of `where` (category 6 of an engine: in OtherList) and
    // returns the key it is listed under. Nothing is counted.
    std::string AddFind(const Classification& where, Find find);

    [[nodiscard]] const std::vector<Section>& sections() const { return sections_; }
    [[nodiscard]] const Section* section(std::string_view name) const;
    [[nodiscard]] std::size_t keyCount(std::string_view section) const;
    [[nodiscard]] const std::vector<FindIndex>& otherList() const { return otherList_; }
    // The find listed under a key of a section; null when there is none.
    [[nodiscard]] const FindIndex* lookup(std::string_view section, std::string_view key) const;
    [[nodiscard]] std::string_view keyOf(FindIndex index) const { return finds_[index].key; }
    [[nodiscard]] Find find(FindIndex index) const;
    [[nodiscard]] std::size_t findCount() const { return finds_.size(); }

    void ClearResults();
    void resetCounters();
    [[nodiscard]] std::uint64_t categoryTotal() const;
    // Whether a name passes NameMask ("*.*" passes everything).
    [[nodiscard]] bool passesNameMask(std::string_view name) const;

    std::uint64_t FilesFound = 0;
    std::uint64_t FilesScanned = 0;
    std::array<std::uint64_t, 7> CategoryCount {};  // [1]..[6]
    std::string NameMask = "*.*";
    // Finds whose every cluster belongs to another file now are left out (counted nowhere).
    bool HideOverwritten = false;

private:
    // A find as kept: the key it is listed under, its own name only when that differs, and its
    // folder and date as numbers into tables that hold each text once.
    struct StoredFind {
        std::string key;
        std::uint32_t folder = 0;
        std::uint32_t date = 0;
        std::uint64_t size = 0;
        std::uint64_t locator = 0;
        FindOrigin origin = FindOrigin::FatEntry;
        Recoverability state = Recoverability::Unknown;
        std::uint16_t stream = 0;
        std::uint64_t clustersInUse = 0;
        // The find's times; 0 for none (no valid time of either file system is 0).
        std::int64_t modified = 0;
        std::int64_t created = 0;
    };
    // Texts kept once each, numbered in order of arrival.
    class TextTable {
    public:
        std::uint32_t intern(std::string_view text);
        [[nodiscard]] const std::string& text(std::uint32_t id) const { return texts_[id]; }
        void clear();

    private:
        std::deque<std::string> texts_;
        std::unordered_map<std::string_view, std::uint32_t> ids_;
    };
    // The keys of one section by their letter-case-free form: open addressing over the
    // section's entries, each slot one entry number plus one (0: empty) and the key's hash, so
    // that a probe and a growth touch a stored key only when the hashes agree.
    struct KeyCell {
        std::uint32_t entry = 0;
        std::uint32_t hash = 0;
    };
    struct KeyIndex {
        std::vector<KeyCell> cells;
        std::size_t used = 0;
    };

    Section& sectionFor(std::string_view name, KeyIndex*& index);
    [[nodiscard]] std::size_t sectionNumber(std::string_view name) const;
    [[nodiscard]] std::size_t findSlot(const Section& section, const KeyIndex& index, std::string_view key,
                                       std::uint64_t hash) const;
    void insertKey(Section& section, KeyIndex& index, std::uint64_t hash);
    [[nodiscard]] std::string uniqueKey(std::string_view sectionName, Section& section, KeyIndex& index,
                                        KeyRule rule, std::string_view name);

    std::vector<StoredFind> finds_;
    // The names of the finds listed under a key that is not their name ("a(1).txt" for a
    // second "a.txt"): few, so kept apart rather than in every find.
    std::unordered_map<FindIndex, std::string> names_;
    std::vector<Section> sections_;
    std::vector<KeyIndex> keyIndexes_;  // by section number
    std::unordered_map<std::string, std::size_t> sectionNumbers_;
    std::vector<FindIndex> otherList_;
    // The next suffix worth trying for a name that was taken, per section and name.
    std::unordered_map<std::string, std::uint64_t> nextSuffix_;
    TextTable folders_;
    TextTable dates_;
};

}  // namespace tallowin
