/*
 * Reads and writes one drive's section of an ini-style cache file. Reading walks the lines,
 * matches section headers to the drive without regard to case, and fills a CachedGeometry from the
 * key=value lines of every matching section. Writing reads all lines, rebuilds the text with the
 * drive's section replaced, and puts the new file in place through a temporary file beside it.
 * Both sides share the line reader and header parser, so a section written here reads back under
 * the same rules.
 */
#include "engine/ntfs/geometry_cache.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tallowin {
namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // A carriage return is dropped only at the end; readLines already strips one.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // ASCII letters only; strings of different lengths never match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The section name of a "[name]" line; empty when the line is no section header.
std::optional<std::string_view> sectionName(std::string_view line)
{
    line = trim(line);
    // "[]" still counts as a header, with an empty name; "[ E: ]" names "E:".
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return std::nullopt;
    return trim(line.substr(1, line.size() - 2));
}

std::vector<std::string> readLines(const std::filesystem::path& file, bool& exists)
{
    // Binary mode keeps "\r" so it can be stripped by hand; a file that cannot be opened gives no
    // lines.
    std::ifstream in(file, std::ios::binary);
    exists = static_cast<bool>(in);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

std::uint64_t parseNumber(std::string_view text)
{
    text = trim(text);
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be digits: "12abc", "-1", an empty value or one beyond 64 bits
    // all read as 0.
    return (ec == std::errc() && ptr == text.data() + text.size()) ? value : 0;
}

}  // namespace

std::optional<CachedGeometry> readGeometryCache(const std::filesystem::path& file, std::string_view drive)
{
    bool exists = false;
    const auto lines = readLines(file, exists);
    std::optional<CachedGeometry> found;
    bool inside = false;
    for (const auto& line : lines) {
        if (const auto name = sectionName(line)) {
            inside = equalsIgnoringCase(*name, drive);
            // Several sections for one drive fill one result, so a later key overrides an earlier
            // one.
            if (inside && !found)
                found.emplace();
            continue;
        }
        if (!inside)
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const auto key = trim(std::string_view(line).substr(0, eq));
        // Left untrimmed; parseNumber and the string keys trim it themselves.
        const auto value = std::string_view(line).substr(eq + 1);
        auto& g = *found;
        if (equalsIgnoringCase(key, "SectorPerCluster")) g.SectorPerCluster = parseNumber(value);
        else if (equalsIgnoringCase(key, "BytesPerCluster")) g.BytesPerCluster = parseNumber(value);
        else if (equalsIgnoringCase(key, "SectorCount")) g.SectorCount = parseNumber(value);
        else if (equalsIgnoringCase(key, "MFTStart")) g.MFTStart = parseNumber(value);
        else if (equalsIgnoringCase(key, "BytesPerSector")) g.BytesPerSector = parseNumber(value);
        else if (equalsIgnoringCase(key, "ClusterCount")) g.ClusterCount = parseNumber(value);
        else if (equalsIgnoringCase(key, "VolumeSerial")) g.VolumeSerial = parseNumber(value);
        else if (equalsIgnoringCase(key, "Source")) g.Source = std::string(trim(value));
        else if (equalsIgnoringCase(key, "BootHash")) g.BootHash = std::string(trim(value));
    }
    return found;
}

bool writeGeometryCache(const std::filesystem::path& file, std::string_view drive, const CachedGeometry& values)
{
    bool exists = false;
    const auto lines = readLines(file, exists);

    std::ostringstream section;
    section << '[' << drive << "]\n"
            << "SectorPerCluster=" << values.SectorPerCluster << '\n'
            << "BytesPerCluster=" << values.BytesPerCluster << '\n'
            << "SectorCount=" << values.SectorCount << '\n'
            << "MFTStart=" << values.MFTStart << '\n'
            << "BytesPerSector=" << values.BytesPerSector << '\n'
            << "ClusterCount=" << values.ClusterCount << '\n'
            << "VolumeSerial=" << values.VolumeSerial.value_or(0) << '\n';
    // Empty Source and BootHash write no key, and reading leaves those fields empty.
    if (!values.Source.empty())
        section << "Source=" << values.Source << '\n';
    if (!values.BootHash.empty())
        section << "BootHash=" << values.BootHash << '\n';

    // Every line of the other sections stays; the drive's section (all of its copies) goes,
    // and the new one takes the place of the first.
    std::string text;
    bool inside = false;
    bool written = false;
    for (const auto& line : lines) {
        if (const auto name = sectionName(line)) {
            // The old header line is dropped too, since inside is already true when the check
            // below runs; lines before the first header stay.
            inside = equalsIgnoringCase(*name, drive);
            if (inside && !written) {
                text += section.str();
                written = true;
            }
        }
        if (!inside)
            text.append(line).push_back('\n');
    }
    // No section for the drive yet: it goes at the end.
    if (!written)
        text += section.str();

    std::error_code ec;
    // A failed create is ignored here; it shows up as the open failing below.
    if (!file.parent_path().empty())
        std::filesystem::create_directories(file.parent_path(), ec);
    auto temp = file;
    // The random suffix gives two writers different temporary names.
    temp += ".tmp" + std::to_string(std::random_device {}());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << text;
        // Flushing first brings write errors out before the rename; the block's end closes the
        // file before it is renamed.
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    // The rename replaces an existing file; on failure the temporary file is removed and the old
    // file stays as it was.
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace tallowin
