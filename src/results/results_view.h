#pragma once
// What the results list shows, without any widget: the category tree with its counts and
// captions, the rows of one tree item, and the size column.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "results/result_rows.h"
#include "scan/results_store.h"

namespace tallowin {

// The section name that stands for OtherList in the tree.
inline constexpr std::string_view kOtherListSection = "OTHER";

// One item of the category tree. An item with a catalog key is captioned in the named form,
// "Word documents (12 files)"; one without, in the code form, "JPG files (12)".
struct CategoryItem {
    std::string_view section;
    std::string_view key;      // section "File"; empty for the code form
    std::string_view english;  // the named form's default, or the code text ("JPG ")
    int icon = 0;              // 0..16
};

struct CategoryGroup {
    std::string_view key;      // section "File"
    std::string_view english;
    std::vector<CategoryItem> items;
};

inline constexpr int kCategoryIconCount = 17;

// The six groups of the tree, in their order.
[[nodiscard]] const std::array<CategoryGroup, 6>& CategoryGroups();

// How many finds one item stands for: the keys of its section, or the lines of OtherList.
[[nodiscard]] std::uint64_t itemCount(const ResultsStore& store, const CategoryItem& item);
[[nodiscard]] std::uint64_t groupCount(const ResultsStore& store, const CategoryGroup& group);

// "Word documents (12 files)".
[[nodiscard]] std::string namedCaption(std::string_view name, std::uint64_t count, std::string_view files);
// "JPG files (12)": the code text ends in a space already.
[[nodiscard]] std::string codeCaption(std::string_view code, std::uint64_t count, std::string_view files);

// Bytes as whole kilobytes, rounded to the nearest, ties to even: 1536 -> 2, 2560 -> 2.
[[nodiscard]] std::uint64_t kilobytesHalfEven(std::uint64_t bytes);
// "2929688 kb".
[[nodiscard]] std::string sizeColumnText(std::uint64_t bytes);

// One row of the list: the caption and find value, and the three texts beside the name.
struct ListRow {
    ResultRow row;
    std::string path;
    std::string date;
    std::string size;  // "12 kb"
    std::int64_t day = -1;  // the date as a day number for sorting (dateSortKey)
};

[[nodiscard]] ListRow makeListRow(ResultRow row);

// The columns of the list, in order.
enum class ListColumn { Name, Path, Date, Size };

// The day a date text of the list names, as year * 10000 + month * 100 + day, so that dates
// sort as dates: "2016/05/31" as the FAT engines write it, or the system's short date, whose
// order of day, month and year is learnt from the system's own text of a known day. -1 when
// the text names no day.
[[nodiscard]] std::int64_t dateSortKey(std::string_view dateText);
// The same with the order of the system's short date given: a text of three numbers is read
// in `order` ("DMY", "MDY", "YMD" ...) unless its first number has four digits (then Y/M/D).
[[nodiscard]] std::int64_t dateSortKey(std::string_view dateText, std::string_view order);

// Names and folders in the order a person expects: letter case does not count (as in the
// masks) and runs of digits compare as numbers, so "IMG_2" comes before "IMG_10". Negative,
// zero or positive as a is before, level with or after b.
[[nodiscard]] int compareNatural(std::string_view a, std::string_view b);

// The order of `rows` sorted by `column`: names and folders as compareNatural says, dates as
// days (rows without a day last), sizes as bytes; rows that tie keep their order. Returns the
// indices of `rows` in their new order.
[[nodiscard]] std::vector<std::size_t> sortedOrder(const std::vector<ListRow>& rows, ListColumn column,
                                                   bool descending);

// Every find of one section in store order (kOtherListSection: the lines of OtherList).
[[nodiscard]] std::vector<ResultRow> findsOfSection(const ResultsStore& store, std::string_view section);

// The extension of a listed name from its last ".", without the dot; empty when none.
[[nodiscard]] std::string_view extensionOf(std::string_view name);

}  // namespace tallowin
