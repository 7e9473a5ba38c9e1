/*
 * Keeps each folder the scan met as a small entry whose name is a slice of one shared string, and
 * rebuilds a file's folder path by walking parent references up through those entries. add appends
 * in whatever order records arrive and notes when that order breaks; seal sorts by record number,
 * which lookup's binary search needs, so paths are asked for only after seal. path keeps its last
 * result, and add and seal drop it.
 */
#include "engine/ntfs/folder_table.h"

#include <algorithm>

#include "engine/ntfs/file_record_set.h"
#include "engine/ntfs/ntfs_layout.h"

namespace tallowin {

using namespace ntfs_layout;

namespace {

// Parent walks end after this many folders, whatever the records say.
constexpr std::size_t kMaxParentLevels = 1024;

}  // namespace

void FolderTable::add(std::uint64_t number, std::uint16_t sequence, bool inUse, std::uint64_t parent,
                      std::string_view name)
{
    // Keeps nameAt plus nameLength within 32 bits; a folder whose name would pass that limit is
    // not added at all.
    if (names_.size() > UINT32_MAX - name.size())
        return;  // four gigabytes of folder names: the rest stay unnamed
    Entry e;
    e.number = number;
    e.sequence = sequence;
    e.inUse = inUse;
    e.parent = parent;
    e.nameAt = static_cast<std::uint32_t>(names_.size());
    e.nameLength = static_cast<std::uint32_t>(name.size());
    names_ += name;
    // Only a drop against the previous entry is noted; seal's stable sort keeps entries of one
    // number in the order added.
    if (!entries_.empty() && entries_.back().number > number)
        sorted_ = false;
    entries_.push_back(e);
    cacheValid_ = false;
}

void FolderTable::seal()
{
    if (!sorted_)
        std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
    sorted_ = true;
    cacheValid_ = false;
}

const FolderTable::Entry* FolderTable::lookup(std::uint64_t reference, bool& known) const
{
    const std::uint64_t number = referenceRecord(reference);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), number,
                               [](const Entry& e, std::uint64_t n) { return e.number < n; });
    known = it != entries_.end() && it->number == number;
    // Records of one number from an older MFT as well: the one whose sequence fits, live first.
    const Entry* chosen = nullptr;
    for (; it != entries_.end() && it->number == number; ++it) {
        if (!sequenceMatches(referenceSequence(reference), it->sequence, it->inUse))
            continue;
        // A live entry beats a freed one; among equals the first met stays.
        if (!chosen || (it->inUse && !chosen->inUse))
            chosen = &*it;
    }
    return chosen;
}

const std::string& FolderTable::path(std::uint64_t parent, std::string_view drive, Missing missing)
{
    // The cache is keyed on the parent reference alone.
    if (cacheValid_ && cacheParent_ == parent)
        return cachePath_;
    parts_.clear();
    visited_.clear();
    std::uint64_t current = parent;
    for (std::size_t level = 0; level < kMaxParentLevels; ++level) {
        const std::uint64_t number = referenceRecord(current);
        if (number == kRootDirectoryRecord || (level > 0 && number < kRootDirectoryRecord))
            break;
        // Breaks loops: with A's parent B and B's parent A, the walk stops the second time A comes
        // up.
        if (std::find(visited_.begin(), visited_.end(), number) != visited_.end())
            break;
        visited_.push_back(number);
        bool known = false;
        const Entry* folder = lookup(current, known);
        if (!folder) {
            if (!known && missing == Missing::ByNumber) {
                // parts_ holds string_views, so the text must live in a member.
                missingText_ = "Folder " + std::to_string(number);
                parts_.emplace_back(missingText_);
            } else {
                parts_.emplace_back("??");
            }
            break;
        }
        const auto name = nameOf(*folder);
        // The root calls itself "."; an empty name ends the walk the same way.
        if (name.empty() || name == ".")
            break;
        parts_.push_back(name);
        current = folder->parent;
    }
    cachePath_.assign(drive);
    cachePath_ += '\\';
    // Parts were gathered from the bottom up: {"2016", "docs"} with drive "E:" gives
    // "E:\docs\2016\".
    for (auto it = parts_.rbegin(); it != parts_.rend(); ++it) {
        cachePath_ += *it;
        cachePath_ += '\\';
    }
    cacheValid_ = true;
    cacheParent_ = parent;
    return cachePath_;
}

}  // namespace tallowin
