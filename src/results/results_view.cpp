#include "results/results_view.h"

namespace tallowin {
namespace {

constexpr std::uint64_t kBytesPerKilobyte = 1024;

std::vector<CategoryItem> named(std::initializer_list<CategoryItem> items) { return items; }

}  // namespace

const std::array<CategoryGroup, 6>& CategoryGroups()
{
    static const std::array<CategoryGroup, 6> groups {{
        {"Type13", "Documents",
         named({{"DOC", "Type13a", "Word documents", 0},
                {"XLS", "Type13b", "Excel documents", 1},
                {"PPT", "Type13c", "PowerPoint documents", 2},
                {"TXT", "Type13d", "Text documents", 3},
                {"PDF", "Type13e", "Pdf documents", 4},
                {"RTF", "Type13f", "Rtf documents", 0},
                {"FB2", "Type13g", "FB2 documents", 3},
                {"DOC_OTHER", "Other1", "Other documents", 3}})},
        {"Type14", "Photos/Images",
         named({{"JPG", "", "JPG ", 5},
                {"GIF", "", "GIF ", 6},
                {"PNG", "", "PNG ", 7},
                {"BMP", "", "BMP ", 8},
                {"ICO", "", "ICO ", 9},
                {"PSD", "", "PSD ", 5},
                {"CDR", "", "CDR ", 5},
                {"JPG_OTHER", "Other2", "Other images", 5}})},
        {"Type15", "Music/Audio/Video",
         named({{"MP3", "", "MP3 ", 10},
                {"WAV", "", "WAV ", 10},
                {"AVI", "", "AVI ", 11},
                {"MPG", "", "MPG ", 11},
                {"WMV", "", "WMV ", 11},
                {"MKV", "", "MKV ", 11},
                {"VOB", "", "VOB ", 11},
                {"AVI_OTHER", "Other3", "Other media files", 10}})},
        {"Type16", "Binary files",
         named({{"EXE", "", "EXE ", 12},
                {"COM", "", "COM ", 13},
                {"DLL", "", "DLL ", 14},
                {"DAT", "", "DAT ", 13},
                {"BAT", "", "BAT ", 13},
                {"MSI", "", "MSI ", 12},
                {"OCX", "", "OCX ", 12},
                {"EXE_OTHER", "Other4", "Other binary files", 12}})},
        {"Type17", "Html & other web-files",
         named({{"HTM", "", "HTML ", 15}, {"CSS", "", "CSS ", 15}, {"PHP", "", "PHP ", 15}, {"JS", "", "JS ", 15}})},
        {"Type18", "Other files", named({{kOtherListSection, "Type18", "Other files", 16}})},
    }};
    return groups;
}

std::uint64_t itemCount(const ResultsStore& store, const CategoryItem& item)
{
    if (item.section == kOtherListSection)
        return store.otherList().size();
    return store.keyCount(item.section);
}

std::uint64_t groupCount(const ResultsStore& store, const CategoryGroup& group)
{
    std::uint64_t total = 0;
    for (const auto& item : group.items)
        total += itemCount(store, item);
    return total;
}

std::string namedCaption(std::string_view name, std::uint64_t count, std::string_view files)
{
    return std::string(name) + " (" + std::to_string(count) + " " + std::string(files) + ")";
}

std::string codeCaption(std::string_view code, std::uint64_t count, std::string_view files)
{
    return std::string(code) + std::string(files) + " (" + std::to_string(count) + ")";
}

std::uint64_t kilobytesHalfEven(std::uint64_t bytes)
{
    // Integer arithmetic: a double loses the tie of sizes above 2^53.
    const std::uint64_t whole = bytes / kBytesPerKilobyte;
    const std::uint64_t rest = bytes % kBytesPerKilobyte;
    constexpr std::uint64_t kHalf = kBytesPerKilobyte / 2;
    if (rest > kHalf || (rest == kHalf && whole % 2 == 1))
        return whole + 1;
    return whole;
}

std::string sizeColumnText(std::uint64_t bytes) { return std::to_string(kilobytesHalfEven(bytes)) + " kb"; }

ListRow makeListRow(ResultRow row)
{
    ListRow out;
    out.path = row.find.folder;
    out.date = row.find.date;
    out.size = sizeColumnText(row.find.size);
    out.row = std::move(row);
    return out;
}

std::vector<ResultRow> findsOfSection(const ResultsStore& store, std::string_view section)
{
    std::vector<ResultRow> rows;
    auto add = [&](ResultsStore::FindIndex index) { rows.push_back({std::string(store.keyOf(index)), store.find(index)}); };
    if (section == kOtherListSection) {
        rows.reserve(store.otherList().size());
        for (const auto index : store.otherList())
            add(index);
        return rows;
    }
    if (const auto* s = store.section(section)) {
        rows.reserve(s->entries.size());
        for (const auto index : s->entries)
            add(index);
    }
    return rows;
}

std::string_view extensionOf(std::string_view name)
{
    const auto dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view {} : name.substr(dot + 1);
}

}  // namespace tallowin
