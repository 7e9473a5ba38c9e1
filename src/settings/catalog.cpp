/*
 * Parses a language ini file into ordered sections of name-value entries and answers lookups with
 * a caller-supplied fallback. load reads the whole file as bytes and hands them to parse.
 * loadCatalog picks the file name from the language index and takes the first search folder that
 * holds it. Section and key names match without regard to ASCII case, and an empty catalog answers
 * every lookup with its fallback.
 */
#include "settings/catalog.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

namespace tallowin {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr char kCommentMark = ';';

// Spaces and control characters, the characters a Trim removes.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Only ASCII a..z fold, so names that differ in the case of other letters do not match.
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldAscii(x) == foldAscii(y); });
}

// Splits at CR LF, LF and CR alike.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        // A CR LF pair ends one line, not two: "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps
        // the empty middle line. Text after the last break becomes a final line, and a trailing
        // break adds no empty one.
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

Catalog Catalog::parse(std::string_view bytes)
{
    if (bytes.starts_with(kUtf8Bom))
        bytes.remove_prefix(kUtf8Bom.size());

    Catalog catalog;
    for (auto line : splitLines(bytes)) {
        line = trim(line);
        if (line.empty() || line.front() == kCommentMark)
            continue;
        // A head needs brackets at both ends after trimming, and its name is trimmed again, so "[
        // Drive ]" heads section "Drive"; a repeated head becomes a separate section.
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            catalog.sections_.push_back({std::string(trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        if (catalog.sections_.empty())
            continue;  // nothing before the first section head belongs anywhere
        auto& entries = catalog.sections_.back().entries;
        // The line splits at the first "=" only, so values may contain "="; both sides are
        // trimmed.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            entries.push_back({{}, std::string(line)});
        else
            entries.push_back({std::string(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1)))});
    }
    return catalog;
}

Catalog Catalog::load(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    // The whole file is read as raw bytes; parse only drops a leading byte-order mark before
    // splitting.
    const std::string bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parse(bytes);
}

std::string Catalog::ReadString(std::string_view section, std::string_view ident, std::string_view fallback) const
{
    // The first of two equal heads or names wins; the shipped files hold each once.
    const auto sec = std::find_if(sections_.begin(), sections_.end(),
                                  [&](const Section& s) { return sameName(s.name, section); });
    // An empty ident never matches, not even an entry stored without "=".
    if (sec == sections_.end() || ident.empty())
        return std::string(fallback);
    const auto entry = std::find_if(sec->entries.begin(), sec->entries.end(),
                                    [&](const Entry& e) { return !e.name.empty() && sameName(e.name, ident); });
    return entry == sec->entries.end() ? std::string(fallback) : entry->value;
}

std::string_view LangFileName(std::int32_t langIndex)
{
    static constexpr std::array<std::string_view, 6> kFiles {"English.ini", "German.ini",  "French.ini",
                                                             "Spanish.ini", "Italian.ini", "Portuguese.ini"};
    // Index 3 gives kFiles[2], "French.ini"; 0, 7 or any negative index fall back to the first
    // file.
    if (langIndex < 1 || langIndex > static_cast<std::int32_t>(kFiles.size()))
        return kFiles[0];
    return kFiles[static_cast<std::size_t>(langIndex - 1)];
}

std::filesystem::path findCatalogFile(std::string_view fileName, const std::vector<std::filesystem::path>& searchDirs)
{
    std::error_code ec;
    for (const auto& dir : searchDirs) {
        auto candidate = dir / fileName;
        // An empty folder entry is skipped rather than searched relative to the working directory.
        // A folder that cannot be examined counts as not holding the file.
        if (!dir.empty() && std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    }
    return {};
}

Catalog loadCatalog(std::int32_t langIndex, const std::vector<std::filesystem::path>& searchDirs)
{
    const auto file = findCatalogFile(LangFileName(langIndex), searchDirs);
    return file.empty() ? Catalog {} : Catalog::load(file);
}

}  // namespace tallowin
