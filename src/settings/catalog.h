#pragma once
// The language catalog: one ini file per language, looked up by section and key, with the
// English text written at every call site as the fallback. A missing file, section or key
// never stops anything; the English text is shown instead.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallowin {

class Catalog {
public:
    struct Entry {
        std::string name;   // empty for a line without "=": stored, never found
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    // Builds the catalog from the bytes of a file (UTF-8, an optional byte-order mark).
    [[nodiscard]] static Catalog parse(std::string_view bytes);
    // An unreadable or missing file gives an empty catalog.
    [[nodiscard]] static Catalog load(const std::filesystem::path& file);

    // The value of `ident` in `section` (names compared without regard to letter case), or
    // `fallback` when either is absent. A present but empty value is returned as empty.
    [[nodiscard]] std::string ReadString(std::string_view section, std::string_view ident,
                                         std::string_view fallback) const;

    [[nodiscard]] const std::vector<Section>& sections() const { return sections_; }
    [[nodiscard]] bool empty() const { return sections_.empty(); }

private:
    std::vector<Section> sections_;
};

// "English.ini" for 1 and every value outside 1..6; "German.ini" for 2, and so on.
[[nodiscard]] std::string_view LangFileName(std::int32_t langIndex);

// The first folder of `searchDirs` holding `fileName`; empty when none does.
[[nodiscard]] std::filesystem::path findCatalogFile(std::string_view fileName,
                                                    const std::vector<std::filesystem::path>& searchDirs);

// The catalog of language `langIndex`, from the first of `searchDirs` that holds its file;
// empty when none does.
[[nodiscard]] Catalog loadCatalog(std::int32_t langIndex, const std::vector<std::filesystem::path>& searchDirs);

}  // namespace tallowin
