#pragma once
// The folders an NTFS scan met, kept small (number, sequence, parent reference and name), and
// the folder paths of its finds rebuilt from them once the scan has seen every record: a
// folder's record may lie after its files'.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallowin {

class FolderTable {
public:
    // What stands in a path for a folder that cannot be named.
    enum class Missing {
        Unknown,       // "??": the folder is not known (the record holds something else now)
        ByNumber,      // "Folder 4711": a record number no folder record of this scan carries
    };

    void add(std::uint64_t number, std::uint16_t sequence, bool inUse, std::uint64_t parent, std::string_view name);
    // Orders the table for look-ups; needed after adds that did not come in record order.
    void seal();
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

    // The folder path of a file whose parent reference is `parent`: the drive and the folders
    // from the root down, each followed by "\" ("E:\docs\2016\"). The walk up ends at the root
    // (record 5, or a folder named "."), at a folder already met, after 1024 levels, or at a
    // folder that cannot be named: a reference whose sequence number does not fit the folder
    // record of that number (the record was reused) gives "??" there, and so does a number that
    // is no folder's; with Missing::ByNumber a number no folder record carries at all gives
    // "Folder N". Nothing above such a place is known, so it is the path's first folder.
    // Consecutive files of one folder share the last path.
    [[nodiscard]] const std::string& path(std::uint64_t parent, std::string_view drive, Missing missing);

private:
    struct Entry {
        std::uint64_t number = 0;
        std::uint64_t parent = 0;
        std::uint32_t nameAt = 0;
        std::uint32_t nameLength = 0;
        std::uint16_t sequence = 0;
        bool inUse = false;
    };
    // The folder a reference points at; null with `known` telling whether the number is a
    // folder's at all.
    [[nodiscard]] const Entry* lookup(std::uint64_t reference, bool& known) const;
    [[nodiscard]] std::string_view nameOf(const Entry& e) const { return std::string_view(names_).substr(e.nameAt, e.nameLength); }

    std::vector<Entry> entries_;
    std::string names_;
    bool sorted_ = true;

    bool cacheValid_ = false;
    std::uint64_t cacheParent_ = 0;
    std::string cachePath_;
    std::vector<std::string_view> parts_;
    std::vector<std::uint64_t> visited_;
    std::string missingText_;
};

}  // namespace tallowin
