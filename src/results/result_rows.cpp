#include "results/result_rows.h"

#include "engine/volume/text.h"

#include "scan/name_mask.h"

namespace tallowin {
namespace {

ListedFind fromOtherLine(const std::string& line)
{
    const auto eq = line.find('=');
    ListedFind f;
    f.section.clear();
    f.category = 6;
    f.row.name = eq == std::string::npos ? line : line.substr(0, eq);
    f.row.value = eq == std::string::npos ? std::string {} : line.substr(eq + 1);
    return f;
}

}  // namespace

int categoryOfSection(std::string_view section)
{
    if (section == "OTHER")
        return 6;
    // A section is named after the extension that leads to it, or is one of the group names.
    static constexpr struct { std::string_view name; int category; } kGroups[] = {
        {"DOC_OTHER", 1}, {"JPG_OTHER", 2}, {"AVI_OTHER", 3}, {"EXE_OTHER", 4},
    };
    for (const auto& g : kGroups)
        if (section == g.name)
            return g.category;
    return ClassifyFile(std::string("x.") + std::string(section)).category;
}

std::vector<ListedFind> allFinds(const ResultsStore& store)
{
    std::vector<ListedFind> out;
    for (const auto& section : store.ScanResults.sections()) {
        const int category = categoryOfSection(section.name);
        for (const auto& entry : section.entries)
            out.push_back({section.name, category, {entry.key, entry.value}});
    }
    for (const auto& line : store.OtherList)
        out.push_back(fromOtherLine(line));
    return out;
}

std::vector<ListedFind> searchFinds(const ResultsStore& store, std::string_view patternText)
{
    std::vector<ListedFind> out;
    if (patternText.empty())
        return out;
    auto p = upperAscii(patternText);
    const bool isMask = p.find('*') != std::string::npos;
    for (const auto& section : store.ScanResults.sections()) {
        const int category = categoryOfSection(section.name);
        for (const auto& entry : section.entries) {
            const bool match = isMask ? MatchesMask(entry.key, p) : upperAscii(entry.key).find(p) != std::string::npos;
            if (match && !entry.value.empty())
                out.push_back({section.name, category, {entry.key, entry.value}});
        }
    }
    if (p.rfind("*.", 0) == 0)
        p.erase(0, 2);
    if (const auto cut = p.find(".*"); cut != std::string::npos)
        p.resize(cut);
    for (const auto& line : store.OtherList)
        if (upperAscii(line).find(p) != std::string::npos)
            out.push_back(fromOtherLine(line));
    return out;
}

std::string slashPath(std::string_view volumePath)
{
    if (volumePath.size() >= 2 && volumePath[1] == ':')
        volumePath.remove_prefix(2);
    std::string out(volumePath);
    for (auto& c : out)
        if (c == '\\')
            c = '/';
    if (out.empty() || out.front() != '/')
        out.insert(out.begin(), '/');
    return out;
}

}  // namespace tallowin
