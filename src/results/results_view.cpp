/*
 * Turns the results store into what the list shows: the category groups with their counts and
 * captions, rows with path, date, size and a sortable day, and the orders those rows sort in. A
 * date is read by taking up to four digit runs out of its text and placing them as year, month and
 * day, either by a four-digit leading year or by the order learnt once from the system's short
 * date of a probe day. Names and folders are case-folded to UTF-32 and compared naturally, with
 * digit runs compared as numbers. sortedOrder folds each row once and stable-sorts indices, so the
 * rows themselves are never moved.
 */
#include "results/results_view.h"

#include <algorithm>
#include <numeric>

#include "engine/volume/text_fold.h"
#include "platform/ole_date.h"
#include "platform/system.h"

namespace tallowin {
namespace {

constexpr std::uint64_t kBytesPerKilobyte = 1024;

// Lets each group's items be written as one inline brace list in the table below.
std::vector<CategoryItem> named(std::initializer_list<CategoryItem> items) { return items; }

// The numbers of a date text, at most four of them.
std::vector<std::string_view> digitRuns(std::string_view text)
{
    std::vector<std::string_view> runs;
    // Any non-digit splits runs, and the scan stops at the fourth run, so "2016/05/31 12:30"
    // yields "2016", "05", "31", "12".
    for (std::size_t i = 0; i < text.size() && runs.size() < 4;) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        const auto start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        runs.push_back(text.substr(start, i - start));
    }
    return runs;
}

std::int64_t numberOf(std::string_view digits)
{
    std::int64_t n = 0;
    // Only the first nine digits are read, which keeps the value far from overflow: "1234567890"
    // reads as 123456789.
    for (const char c : digits.substr(0, 9))
        n = n * 10 + (c - '0');
    return n;
}

// The order of the fields in the system's short date: its text of 22 November 2033, a day whose
// year, month and day differ in every digit form, read back.
std::string systemDateOrder()
{
    // Year 2033 (or 33), month 11 and day 22 share no number, so each run names its field alone:
    // "22.11.2033" gives "DMY" and "11/22/33" gives "MDY".
    constexpr platform::CivilTime kProbe {2033, 11, 22, 12, 0, 0};
    const auto text = platform::shortDateText(platform::civilToOleDate(kProbe));
    std::string order;
    for (const auto run : digitRuns(text)) {
        const auto n = numberOf(run);
        if (n == 2033 || n == 33)
            order += 'Y';
        else if (n == 11)
            order += 'M';
        else if (n == 22)
            order += 'D';
    }
    // Unless exactly three runs were recognised, the order is empty, and dateSortKey then rejects
    // every text whose first run is not four digits.
    return order.size() == 3 ? order : std::string {};
}

// Two-digit years as a short date writes them: 80 to 99 are the 1900s, the rest the 2000s.
constexpr std::int64_t kCenturyPivot = 80;

}  // namespace

std::int64_t dateSortKey(std::string_view dateText, std::string_view order)
{
    const auto runs = digitRuns(dateText);
    if (runs.size() < 3)
        return -1;
    std::int64_t year = -1, month = -1, day = -1;
    // A four-digit first run means year first, as in "2016/05/31", whatever the system order says.
    const std::string_view fields = runs[0].size() == 4 ? std::string_view("YMD") : order;
    if (fields.size() != 3)
        return -1;
    for (std::size_t k = 0; k < 3; ++k) {
        const auto n = numberOf(runs[k]);
        switch (fields[k]) {
        // With a two-digit year, 79 becomes 2079 and 80 becomes 1980. Three or more digits are
        // taken as they are.
        case 'Y': year = runs[k].size() <= 2 ? n + (n >= kCenturyPivot ? 1900 : 2000) : n; break;
        case 'M': month = n; break;
        case 'D': day = n; break;
        // An order letter other than Y, M or D rejects the text. An order that repeats a letter
        // leaves another field at -1, which the range check below rejects.
        default: return -1;
        }
    }
    // The day is checked only against 1..31, not against the month's length.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31)
        return -1;
    // "31.05.2016" read as DMY gives 2016 * 10000 + 5 * 100 + 31 = 20160531.
    return year * 10000 + month * 100 + day;
}

std::int64_t dateSortKey(std::string_view dateText)
{
    // The system's order is learnt once: it is the order of the texts the scans wrote.
    static const std::string order = systemDateOrder();
    return dateSortKey(dateText, order);
}

namespace {

int compareFoldedNatural(const std::u32string& x, const std::u32string& y)
{
    auto isDigit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
    std::size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (isDigit(x[i]) && isDigit(y[j])) {
            // Leading zeros do not make a number larger; a longer run of digits does.
            while (i < x.size() && x[i] == U'0')
                ++i;
            while (j < y.size() && y[j] == U'0')
                ++j;
            std::size_t ei = i, ej = j;
            while (ei < x.size() && isDigit(x[ei]))
                ++ei;
            while (ej < y.size() && isDigit(y[ej]))
                ++ej;
            if (ei - i != ej - j)
                return ei - i < ej - j ? -1 : 1;
            // Equal-length runs compare digit by digit. Both indices move together, so they stay
            // aligned for what follows.
            for (; i < ei; ++i, ++j)
                if (x[i] != y[j])
                    return x[i] < y[j] ? -1 : 1;
            continue;
        }
        // Other characters compare by folded code point, not by any locale's collation.
        if (x[i] != y[j])
            return x[i] < y[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text is a prefix of the other, the shorter one comes first.
    if (i < x.size() || j < y.size())
        return i < x.size() ? 1 : -1;
    return 0;
}

}  // namespace

// Folds both texts on every call. sortedOrder avoids this cost by folding each row once.
int compareNatural(std::string_view a, std::string_view b) { return compareFoldedNatural(foldCase(a), foldCase(b)); }

std::vector<std::size_t> sortedOrder(const std::vector<ListRow>& rows, ListColumn column, bool descending)
{
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t {0});
    // Folded once per row, not once per comparison.
    std::vector<std::u32string> texts;
    // Filled only for Name and Path. The Date and Size cases never index it.
    if (column == ListColumn::Name || column == ListColumn::Path) {
        texts.reserve(rows.size());
        for (const auto& r : rows)
            texts.push_back(foldCase(column == ListColumn::Name ? std::string_view(r.row.name) : std::string_view(r.path)));
    }
    auto compare = [&](std::size_t p, std::size_t q) -> int {
        const auto& a = rows[p];
        const auto& b = rows[q];
        switch (column) {
        case ListColumn::Name:
        case ListColumn::Path: return compareFoldedNatural(texts[p], texts[q]);
        case ListColumn::Date:
            // Rows without a day stay last, in either direction.
            if ((a.day < 0) != (b.day < 0))
                return 0;
            return a.day < b.day ? -1 : (a.day > b.day ? 1 : 0);
        case ListColumn::Size:
            return a.row.find.size < b.row.find.size ? -1 : (a.row.find.size > b.row.find.size ? 1 : 0);
        }
        return 0;
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t p, std::size_t q) {
        // This check comes before the descending flip, so undated rows stay last in both
        // directions. Two undated rows tie and keep their order.
        if (column == ListColumn::Date && (rows[p].day < 0) != (rows[q].day < 0))
            return rows[q].day < 0;
        const int c = compare(p, q);
        // Flipping the sign rather than reversing the result keeps tied rows in their original
        // order in both directions.
        return descending ? c > 0 : c < 0;
    });
    return order;
}

const std::array<CategoryGroup, 6>& CategoryGroups()
{
    // Built once. Items with an empty key take the code-form caption, icons index 0..16, and the
    // *_OTHER sections match the group names that categoryOfSection knows.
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
    // OtherList has no keyed section, so its length stands for its count.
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
    // ("Word documents", 12, "files") gives "Word documents (12 files)".
    return std::string(name) + " (" + std::to_string(count) + " " + std::string(files) + ")";
}

std::string codeCaption(std::string_view code, std::uint64_t count, std::string_view files)
{
    // ("JPG ", 12, "files") gives "JPG files (12)".
    return std::string(code) + std::string(files) + " (" + std::to_string(count) + ")";
}

std::uint64_t kilobytesHalfEven(std::uint64_t bytes)
{
    // Integer arithmetic: a double loses the tie of sizes above 2^53.
    const std::uint64_t whole = bytes / kBytesPerKilobyte;
    const std::uint64_t rest = bytes % kBytesPerKilobyte;
    constexpr std::uint64_t kHalf = kBytesPerKilobyte / 2;
    // 1536 has rest 512 and an odd whole of 1, giving 2. 2560 has rest 512 and an even whole of 2,
    // staying 2. 1537 gives 2. Anything under 512 bytes gives 0.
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
    // The day is parsed once here, so sorting by date never parses text again.
    out.day = dateSortKey(row.find.date);
    // Moved last, because the fields above are read from the row before it is moved.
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
    // An unknown section yields an empty list.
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
    // "a.tar.gz" gives "gz"; "name." and a name without a dot both give "".
    return dot == std::string_view::npos ? std::string_view {} : name.substr(dot + 1);
}

}  // namespace tallowin
