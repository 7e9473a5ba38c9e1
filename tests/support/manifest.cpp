/*
 * Reads a generated volume's tab-separated manifest into entries. The first line is always skipped
 * as the header, whatever it holds. After that, blank lines, lines starting with '#' and lines
 * with fewer than four fields are dropped.
 */
#include "support/manifest.h"

#include <fstream>
#include <sstream>

namespace tallowin::test {

std::vector<ManifestEntry> readManifest(const std::filesystem::path& file)
{
    std::vector<ManifestEntry> out;
    std::ifstream in(file);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (header) {
            header = false;
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream s(line);
        std::string field;
        while (std::getline(s, field, '\t'))
            fields.push_back(field);
        if (fields.size() < 4)
            continue;
        ManifestEntry e;
        e.folder = fields[0];
        e.name = fields[1];
        // A size field that is not a number makes stoull throw, and the whole read fails.
        e.size = std::stoull(fields[2]);
        e.sha256 = fields[3];
        // A missing fifth field or "-" leaves flags empty; "deleted,intact" gives the two flags
        // deleted and intact.
        if (fields.size() > 4 && fields[4] != "-") {
            std::stringstream f(fields[4]);
            while (std::getline(f, field, ','))
                e.flags.insert(field);
        }
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace tallowin::test
