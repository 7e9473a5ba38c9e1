#include <gtest/gtest.h>

#include "scan/results_store.h"
#include "scan/scan_driver.h"

namespace tallowin {
namespace {

// The advanced scan's filter: the name replaces the mask, an empty mask means every file.
TEST(ScanRequest, NameMaskRules)
{
    struct Case { const char* mask; const char* name; const char* file; bool passes; };
    const Case cases[] = {
        {"*.doc", "", "a.DOC", true},
        {"*.doc", "", "a.docx", false},
        {"*.doc", "report.txt", "REPORT.TXT", true},   // the name wins over the mask
        {"*.doc", "report.txt", "report.doc", false},
        {"", "", "anything.bin", true},                // an emptied mask becomes *.*
        {"", "", "README", true},
        {"*.*", "", "README", true},                   // "*.*" filters nothing, not even names without "."
        {"*.wma", "", "song.WMA", true},
        {"*.jpg", "", "photo.jpeg", false},
        {"*.doc,*.txt", "", "a.doc", true},            // masks and names may be lists
        {"*.doc,*.txt", "", "a.jpg", false},
        {"*.doc", "x.txt; report.txt", "REPORT.TXT", true},
    };
    for (const auto& c : cases) {
        ResultsStore store;
        store.NameMask = nameMaskFor(c.mask, c.name);
        EXPECT_EQ(store.passesNameMask(c.file), c.passes) << "mask '" << c.mask << "' name '" << c.name << "' file " << c.file;
    }
}

}  // namespace
}  // namespace tallowin
