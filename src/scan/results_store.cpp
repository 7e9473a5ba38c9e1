/*
 * Each find becomes one StoredFind appended to finds_, and the lists hold only its number: either
 * a section's entries or OtherList. add counts and classifies a find. AddFind then picks a key,
 * appends the record and indexes the key in its section's KeyIndex, a linear-probing table whose
 * cells name entries rather than keys. sections_, keyIndexes_ and sectionNumbers_ share one
 * numbering, created together in sectionFor. Folders and dates are interned in TextTables, and
 * find() rebuilds a full Find from the record, names_ and those tables.
 */
#include "scan/results_store.h"

#include "scan/name_mask.h"

namespace tallowin {
namespace {

// These are the 64-bit FNV-1a offset basis and prime; each byte is xor-ed into the hash, which is
// then multiplied by the prime.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

bool isAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The hash of a key's letter-case-free form; ASCII keys are folded on the way, without a copy.
std::uint64_t foldedHash(std::string_view key)
{
    std::uint64_t h = kFnvOffset;
    // An all-ASCII key hashes its lowercased bytes directly, so "Report.DOC" and "report.doc" hash
    // alike, in step with the ASCII path of foldedEqual.
    if (isAscii(key)) {
        for (const char c : key)
            h = (h ^ static_cast<unsigned char>(lowerAscii(c))) * kFnvPrime;
        return h;
    }
    for (const char c : foldKey(key))
        h = (h ^ static_cast<unsigned char>(c)) * kFnvPrime;
    return h;
}

bool foldedEqual(std::string_view a, std::string_view b)
{
    if (isAscii(a) && isAscii(b)) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (lowerAscii(a[i]) != lowerAscii(b[i]))
                return false;
        return true;
    }
    return foldKey(a) == foldKey(b);
}

}  // namespace

KeyRule keyRuleOf(FindOrigin origin)
{
    switch (origin) {
    case FindOrigin::MftRecord:
    case FindOrigin::DeepMftRecord: return KeyRule::StemBeforeExtension;
    case FindOrigin::RecycleBin: return KeyRule::ReplaceFind;
    case FindOrigin::FatEntry:
    case FindOrigin::FatDeepEntry: break;
    }
    return KeyRule::SuffixAfterName;
}

std::uint32_t ResultsStore::TextTable::intern(std::string_view text)
{
    // ids_ keys are views into the strings held by texts_, so a repeated text returns the number
    // it got on first arrival.
    if (const auto it = ids_.find(text); it != ids_.end())
        return it->second;
    const auto id = static_cast<std::uint32_t>(texts_.size());
    const auto& kept = texts_.emplace_back(text);  // a deque never moves what it holds
    ids_.emplace(kept, id);
    return id;
}

void ResultsStore::TextTable::clear()
{
    ids_.clear();
    texts_.clear();
}

std::size_t ResultsStore::sectionNumber(std::string_view name) const
{
    const auto it = sectionNumbers_.find(foldKey(name));
    return it == sectionNumbers_.end() ? SIZE_MAX : it->second;
}

const ResultsStore::Section* ResultsStore::section(std::string_view name) const
{
    const auto number = sectionNumber(name);
    return number == SIZE_MAX ? nullptr : &sections_[number];
}

std::size_t ResultsStore::keyCount(std::string_view name) const
{
    const auto* s = section(name);
    return s ? s->entries.size() : 0;
}

ResultsStore::Section& ResultsStore::sectionFor(std::string_view name, KeyIndex*& index)
{
    // A new section gets the next number and an empty index, which keeps sections_ and keyIndexes_
    // parallel. The returned reference and `index` point into those vectors and lapse when a later
    // call adds a section.
    const auto [it, inserted] = sectionNumbers_.try_emplace(foldKey(name), sections_.size());
    if (inserted) {
        sections_.push_back({std::string(name), {}});
        keyIndexes_.emplace_back();
    }
    index = &keyIndexes_[it->second];
    return sections_[it->second];
}

// The slot that holds `key`, or the empty slot where it would go.
std::size_t ResultsStore::findSlot(const Section& section, const KeyIndex& index, std::string_view key,
                                   std::uint64_t hash) const
{
    // cells.size() is a power of two (16, then doubling), so masking replaces a modulo; callers
    // never pass an empty index. The probe always ends, because the table is never more than half
    // full and an empty cell is therefore always reached.
    const std::size_t mask = index.cells.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash);
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        const auto& cell = index.cells[at];
        if (cell.entry == 0 || (cell.hash == tag && foldedEqual(finds_[section.entries[cell.entry - 1]].key, key)))
            return at;
    }
}

void ResultsStore::insertKey(Section& section, KeyIndex& index, std::uint64_t hash)
{
    // At most half full, so that a probe ends soon; growing re-places every entry by the hash
    // its cell keeps.
    if (2 * (index.used + 1) > index.cells.size()) {
        KeyIndex grown;
        grown.cells.assign(std::max<std::size_t>(16, 2 * index.cells.size()), KeyCell {});
        const std::size_t mask = grown.cells.size() - 1;
        auto place = [&](KeyCell cell) {
            // Placement reads only the low bits of the hash, so the 32-bit copy kept in the cell
            // lands where the full hash would.
            auto at = static_cast<std::size_t>(cell.hash) & mask;
            while (grown.cells[at].entry != 0)
                at = (at + 1) & mask;
            grown.cells[at] = cell;
        };
        for (const auto& cell : index.cells)
            if (cell.entry != 0)
                place(cell);
        place({static_cast<std::uint32_t>(section.entries.size()), static_cast<std::uint32_t>(hash)});
        grown.used = index.used + 1;
        index = std::move(grown);
        return;
    }
    const std::size_t mask = index.cells.size() - 1;
    auto at = static_cast<std::size_t>(hash) & mask;
    while (index.cells[at].entry != 0)
        at = (at + 1) & mask;
    // The entry stored is entries.size(), which is the new entry's number plus one, because
    // AddFind pushes the entry before calling here.
    index.cells[at] = {static_cast<std::uint32_t>(section.entries.size()), static_cast<std::uint32_t>(hash)};
    ++index.used;
}

const ResultsStore::FindIndex* ResultsStore::lookup(std::string_view sectionName, std::string_view key) const
{
    const auto number = sectionNumber(sectionName);
    if (number == SIZE_MAX)
        return nullptr;
    const auto& s = sections_[number];
    const auto& index = keyIndexes_[number];
    if (index.cells.empty())
        return nullptr;
    const auto slot = index.cells[findSlot(s, index, key, foldedHash(key))].entry;
    return slot == 0 ? nullptr : &s.entries[slot - 1];
}

std::string ResultsStore::uniqueKey(std::string_view sectionName, Section& section, KeyIndex& index, KeyRule rule,
                                    std::string_view name)
{
    auto taken = [&](std::string_view key) {
        return !index.cells.empty() && index.cells[findSlot(section, index, key, foldedHash(key))].entry != 0;
    };
    if (!taken(name))
        return std::string(name);
    const bool stem = rule == KeyRule::StemBeforeExtension;
    const auto dot = name.rfind('.');
    // Under StemBeforeExtension the counter goes before the last dot ("report.doc" gives
    // "report(1).doc", and "readme" gives "readme(1)"). Otherwise it follows the whole name, as in
    // "report.doc(1)".
    const auto base = stem && dot != std::string_view::npos ? name.substr(0, dot) : name;
    const auto ext = stem && dot != std::string_view::npos ? name.substr(dot) : std::string_view {};
    // Keys are only ever added, so the first free suffix never lies below the last one taken.
    std::string memo = foldKey(sectionName);
    // The '\0' keeps the section and the name apart inside the memo key. Folded names let "A.txt"
    // and "a.txt" share one counter, as they share one key.
    memo += '\0';
    memo += stem ? 'S' : 'N';
    memo += foldKey(name);
    auto& next = nextSuffix_.try_emplace(std::move(memo), 1).first->second;
    for (std::uint64_t n = next;; ++n) {
        auto key = std::string(base) + "(" + std::to_string(n) + ")" + std::string(ext);
        if (!taken(key)) {
            next = n + 1;
            return key;
        }
    }
}

std::string ResultsStore::AddFind(const Classification& where, Find find)
{
    const auto rule = keyRuleOf(find.origin);
    StoredFind stored;
    stored.folder = folders_.intern(find.folder);
    stored.date = dates_.intern(find.date);
    stored.size = find.size;
    stored.locator = find.locator;
    stored.origin = find.origin;
    stored.state = find.state;
    stored.clustersInUse = find.clustersInUse;
    stored.stream = find.stream;
    stored.modified = find.modified.value_or(0);
    stored.created = find.created.value_or(0);
    const auto index = static_cast<FindIndex>(finds_.size());

    // Category 6 finds go to OtherList under their own name, with duplicates kept and nothing
    // indexed. Recycle-bin finds of category 6 still go to the OTHER section, so that a later one
    // can replace them.
    if (where.category == 6 && rule != KeyRule::ReplaceFind) {
        stored.key = std::move(find.name);
        finds_.push_back(std::move(stored));
        otherList_.push_back(index);
        return finds_.back().key;
    }

    KeyIndex* keys = nullptr;
    auto& section = sectionFor(where.section, keys);
    // When ReplaceFind meets an existing key, the new record is appended and the section's entry
    // is repointed to it. The earlier record stays in finds_ but is no longer listed.
    if (rule == KeyRule::ReplaceFind && !keys->cells.empty()) {
        const auto at = findSlot(section, *keys, find.name, foldedHash(find.name));
        if (const auto slot = keys->cells[at].entry; slot != 0) {
            auto& entry = section.entries[slot - 1];
            stored.key = finds_[entry].key;  // the key keeps its first spelling
            // This comparison is case-sensitive, so a name that differs from the key only in
            // letter case is kept in names_.
            if (stored.key != find.name)
                names_.emplace(index, std::move(find.name));
            finds_.push_back(std::move(stored));
            entry = index;
            return finds_.back().key;
        }
    }
    // A recycle-bin find under a new key keeps its own name; under the other rules an equal key
    // gets a suffix.
    stored.key = rule == KeyRule::ReplaceFind ? find.name : uniqueKey(where.section, section, *keys, rule, find.name);
    if (stored.key != find.name)
        names_.emplace(index, std::move(find.name));
    // The hash is taken before `stored` is moved from. insertKey runs after entries.push_back,
    // because the entry number it stores depends on that push.
    const auto hash = foldedHash(stored.key);
    finds_.push_back(std::move(stored));
    section.entries.push_back(index);
    insertKey(section, *keys, hash);
    return finds_.back().key;
}

FindCounts ResultsStore::add(Find find)
{
    if (HideOverwritten && find.state == Recoverability::Overwritten) {
        FindCounts unchanged;
        unchanged.found = FilesFound;
        unchanged.total = categoryTotal();
        return unchanged;
    }
    // FilesFound is raised before the find is kept, so counts.found is this find's ordinal.
    ++FilesFound;
    const auto where = ClassifyFile(find.name);
    FindCounts counts;
    counts.found = FilesFound;
    counts.category = where.category;
    counts.categoryCount = ++CategoryCount[static_cast<std::size_t>(where.category)];
    counts.total = categoryTotal();
    (void)AddFind(where, std::move(find));
    return counts;
}

Find ResultsStore::find(FindIndex index) const
{
    const auto& s = finds_[index];
    Find f;
    const auto renamed = names_.find(index);
    // A name held in names_ takes precedence, because the key may carry a suffix or an earlier
    // spelling.
    f.name = renamed == names_.end() ? s.key : renamed->second;
    f.folder = folders_.text(s.folder);
    f.date = dates_.text(s.date);
    f.size = s.size;
    f.origin = s.origin;
    f.locator = s.locator;
    f.state = s.state;
    f.clustersInUse = s.clustersInUse;
    f.stream = s.stream;
    if (s.modified != 0)
        f.modified = s.modified;
    if (s.created != 0)
        f.created = s.created;
    return f;
}

void ResultsStore::ClearResults()
{
    finds_.clear();
    names_.clear();
    sections_.clear();
    keyIndexes_.clear();
    sectionNumbers_.clear();
    otherList_.clear();
    // The suffix memo is cleared together with the keys, since its counters hold only while those
    // keys exist.
    nextSuffix_.clear();
    folders_.clear();
    dates_.clear();
}

void ResultsStore::resetCounters()
{
    FilesFound = 0;
    FilesScanned = 0;
    CategoryCount.fill(0);
}

std::uint64_t ResultsStore::categoryTotal() const
{
    std::uint64_t sum = 0;
    for (int k = 1; k <= 6; ++k)
        sum += CategoryCount[static_cast<std::size_t>(k)];
    return sum;
}

bool ResultsStore::passesNameMask(std::string_view name) const
{
    // The comparison with kAllFiles is exact and case-sensitive. When it holds, "*.*" passes every
    // name, whereas the matcher would reject a name that has no dot.
    return NameMask == kAllFiles || MatchesMask(name, NameMask);
}

Classification ClassifyFile(std::string_view fileName)
{
    const auto dot = fileName.rfind('.');
    // Fewer than two characters after the last dot means no type: "a.c" gives 3 - 1 = 2 < 3, so it
    // is OTHER. At most three characters are taken, so "page.html" reads as HTM.
    if (dot == std::string_view::npos || fileName.size() - dot < 3)
        return {"OTHER", 6};
    std::string e(fileName.substr(dot + 1, 3));
    for (auto& c : e)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    auto in = [&](std::string_view list) { return list.find(e) != std::string_view::npos; };

    if (in(".TXT.DOC.XLS.PPT.PDF.FB2.RTF.ODT.ODS.LOG"))
        return {(e == "ODT" || e == "ODS" || e == "LOG") ? std::string("DOC_OTHER") : e, 1};
    if (in(".JPG.JPE.GIF.PNG.BMP.ICO.PSD.CDR.TIF.SVG.TGA")) {
        if (e == "JPE")
            return {"JPG", 2};
        if (e == "TIF" || e == "SVG" || e == "TGA")
            return {"JPG_OTHER", 2};
        return {e, 2};
    }
    if (in(".MP3.WAV.AVI.MP4.MPG.MPE.FLV.WMA.WMV.MOV.VOB.M4A.M4B.M4P.RMV.AIF.DVF.FLA.DIV.MKV")) {
        std::string section = e;
        // MP4 and MPE share the MPG section and WMA shares WMV; the AVI_OTHER test below checks
        // the original extension.
        if (e == "MP4" || e == "MPE")
            section = "MPG";
        else if (e == "WMA")
            section = "WMV";
        if (std::string_view("MOV.M4A.M4B.M4P.RMV.AIF.DVF.FLA.DIV").find(e) != std::string_view::npos)
            section = "AVI_OTHER";
        return {section, 3};
    }
    if (in(".EXE.DLL.COM.SYS.MSI.DAT.OCX.RES.BAT.CAB")) {
        if (std::string_view("SYS.RES.CAB").find(e) != std::string_view::npos)
            return {"EXE_OTHER", 4};
        return {e, 4};
    }
    if (in(".HTM.HTML.CSS.PHP.JS"))
        return {e, 5};
    return {"OTHER", 6};
}

}  // namespace tallowin
