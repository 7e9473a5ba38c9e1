#include "results/result_rows.h"

#include "engine/volume/text.h"
#include "engine/volume/text_fold.h"
#include "scan/name_mask.h"

namespace tallowin {
namespace {

ListedFind listed(const ResultsStore& store, std::string_view section, int category, ResultsStore::FindIndex index)
{
    return {std::string(section), category, {std::string(store.keyOf(index)), store.find(index)}};
}

// The text an OtherList find is searched in: its name, "=", then locator, folder, date and size
// joined by "#".
std::string searchLine(const ResultRow& row)
{
    const auto& f = row.find;
    return row.name + "=" + std::to_string(f.locator) + "#" + f.folder + "#" + f.date + "#" + std::to_string(f.size);
}

}  // namespace

std::string_view stateName(Recoverability state)
{
    switch (state) {
    case Recoverability::Intact: return "intact";
    case Recoverability::PartlyOverwritten: return "partly overwritten";
    case Recoverability::Overwritten: return "overwritten";
    case Recoverability::Rebuilt: return "rebuilt";
    case Recoverability::Encrypted: return "encrypted";
    case Recoverability::Unknown: break;
    }
    return "unknown";
}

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

void forEachFind(const ResultsStore& store, const std::function<void(const ListedFind&)>& visit)
{
    for (const auto& section : store.sections()) {
        const int category = categoryOfSection(section.name);
        for (const auto index : section.entries)
            visit(listed(store, section.name, category, index));
    }
    for (const auto index : store.otherList())
        visit(listed(store, {}, 6, index));
}

std::vector<ListedFind> allFinds(const ResultsStore& store)
{
    std::vector<ListedFind> out;
    out.reserve(store.findCount());
    forEachFind(store, [&](const ListedFind& f) { out.push_back(f); });
    return out;
}

std::vector<ListedFind> searchFinds(const ResultsStore& store, std::string_view patternText)
{
    std::vector<ListedFind> out;
    if (patternText.empty())
        return out;
    // Compared in the case folding the masks use, so that "фото" finds "Фото отпуска.jpg"
    // as "*фото*" does; folding keeps UTF-8 whole, so a byte search finds whole characters.
    auto p = foldKey(patternText);
    const bool isMask = p.find('*') != std::string::npos;
    for (const auto& section : store.sections()) {
        const int category = categoryOfSection(section.name);
        for (const auto index : section.entries) {
            const auto key = store.keyOf(index);
            if (isMask ? MatchesMask(key, p) : foldKey(key).find(p) != std::string::npos)
                out.push_back(listed(store, section.name, category, index));
        }
    }
    if (p.rfind("*.", 0) == 0)
        p.erase(0, 2);
    if (const auto cut = p.find(".*"); cut != std::string::npos)
        p.resize(cut);
    if (p.empty())
        return out;  // "*." or ".*": nothing of the pattern is left to look for
    for (const auto index : store.otherList()) {
        auto f = listed(store, {}, 6, index);
        if (foldKey(searchLine(f.row)).find(p) != std::string::npos)
            out.push_back(std::move(f));
    }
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
