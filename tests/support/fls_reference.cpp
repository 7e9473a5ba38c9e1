/*
 * Builds the reference list of deleted files from fls. flsDeletedFiles runs fls recursively over
 * deleted entries with full paths and files only, then hands the text to parseFls. parseFls keeps
 * only lines whose part before the tab holds a star. From each one it takes the address and splits
 * the path into folder and name. It also marks a trailing " (realloc)" and any name containing a
 * colon.
 */
#include "support/fls_reference.h"

#include <sstream>

#include "support/test_support.h"

namespace tallowin::test {

std::vector<FlsEntry> parseFls(const std::string& text)
{
    std::vector<FlsEntry> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const auto head = line.substr(0, tab);
        auto path = line.substr(tab + 1);
        if (head.find('*') == std::string::npos)
            continue;  // not deleted
        FlsEntry e;
        const auto star = head.find('*');
        // For "r/r * 41-128-1:", the first digit after the star starts "41-128-1:", and stoull
        // stops at the dash, giving address 41.
        const auto digits = head.find_first_of("0123456789", star);
        if (digits == std::string::npos)
            continue;
        e.address = std::stoull(head.substr(digits));
        const std::string realloc = " (realloc)";
        if (path.size() > realloc.size() && path.compare(path.size() - realloc.size(), realloc.size(), realloc) == 0) {
            e.reallocated = true;
            path.resize(path.size() - realloc.size());
        }
        const auto slash = path.rfind('/');
        // "docs/a.txt" gives folder "/docs/" and name "a.txt"; a path with no slash gives folder
        // "/" and the whole path as the name.
        e.folder = slash == std::string::npos ? "/" : "/" + path.substr(0, slash + 1);
        e.name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (const auto colon = e.name.find(':'); colon != std::string::npos) {
            e.stream = true;
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<FlsEntry> flsDeletedFiles(const std::filesystem::path& image)
{
    // A missing tool and an image with nothing deleted both give an empty list.
    if (!haveTool("fls"))
        return {};
    const auto r = run("fls -r -d -p -F " + quote(image));
    return parseFls(r.out);
}

}  // namespace tallowin::test
