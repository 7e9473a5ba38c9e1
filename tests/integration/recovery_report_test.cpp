// The report of a recovery run, read back by Python's csv and json modules as users' scripts read
// it: one row per selected find in both files, hashes equal to the written files' own, outcomes
// equal to the counts the run prints, and names with every character a CSV file must quote.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "integration/ntfs_made_volume.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

using test::quote;

// An NTFS volume written by ntfs-3g whose files are all deleted, cut short so that the last
// files' data lies past its end.
struct ShortNtfsVolume {
    test::TempDir dir;
    std::filesystem::path image = dir / "volume.img";
    std::map<std::string, std::vector<std::byte>> originals;
    bool ready = false;

    ShortNtfsVolume()
    {
        if (!test::canMakeNtfs() || !test::haveTool("python3"))
            return;
        test::MadeNtfs volume(dir, 32, "-c 4096");
        if (!volume.made || !volume.mount())
            return;
        const auto mount = volume.at("");
        const std::vector<std::string> names {"plain.txt",      "a,b;c.doc",          "say \"hi\".txt",  "=SUM(1+1).xls",
                                              "+44 call.txt",   "@home.txt",          "-dash.txt",       "new\nline.txt",
                                              "Grüße €.txt",    "tab\there.txt",      "back\\slash.txt", "x'y.txt"};
        std::uint32_t seed = 1;
        for (const auto& name : names) {
            originals[name] = test::randomBytes(20000 + seed * 1000, seed);
            test::writeFile(mount / name, originals[name]);
            ++seed;
        }
        // Large ones written last lie at the volume's end, past the cut.
        for (int i = 1; i <= 6; ++i) {
            const auto name = "big" + std::to_string(i) + ".bin";
            originals[name] = test::randomBytes(3u << 20, 100 + static_cast<std::uint32_t>(i));
            test::writeFile(mount / name, originals[name]);
        }
        for (const auto& [name, bytes] : originals)
            std::filesystem::remove(mount / name);
        volume.unmount();
        ready = test::run("truncate -s 20M " + quote(image)).status == 0;
    }
    test::CommandResult cli(const std::string& args) const
    {
        return test::run("XDG_CONFIG_HOME=" + quote(dir / "config") + " XDG_CACHE_HOME=" + quote(dir / "cache") + " "
                         + quote(TALLOWIN_CLI) + " --no-auto-drives " + args);
    }
    // The checker's findings on the report at `csv` for the save folder `saved`.
    nlohmann::json check(const std::filesystem::path& csv, const std::filesystem::path& saved) const
    {
        const auto r = test::run("python3 " + quote(test::sourceDir() / "tests/integration/report_check.py") + " "
                                 + quote(csv) + " " + quote(saved));
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
    }
};

std::map<std::string, std::string> hashesIn(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out[e.path().filename().string()] = test::sha256File(e.path());
    return out;
}

TEST(RecoveryReport, ReadsBackWithTheWrittenFilesHashesAndTheRunsCounts)
{
    ShortNtfsVolume v;
    if (!v.ready)
        GTEST_SKIP() << "needs root, mkntfs, ntfs-3g and python3";
    const auto saved = v.dir / "saved";
    const auto reportDir = v.dir / "reports";
    std::filesystem::create_directories(reportDir);
    const auto csv = reportDir / "run.csv";
    const auto r = v.cli("recover --report " + quote(csv) + " --to " + quote(saved) + " " + quote(v.image));
    EXPECT_EQ(r.status, 5) << r.out << r.err;
    EXPECT_NE(r.out.find("Report: " + csv.string()), std::string::npos) << r.out;
    const auto counts = test::recoveryCounts(r.out);
    EXPECT_GT(counts.restored, 0u);
    EXPECT_GT(counts.incomplete + counts.notWritten, 0u) << "the cut must reach some files";

    const auto report = v.check(csv, saved);
    ASSERT_TRUE(report.contains("problems"));
    EXPECT_TRUE(report["problems"].empty()) << report["problems"].dump(1);
    EXPECT_EQ(report["counts"]["restored"], counts.restored);
    EXPECT_EQ(report["counts"]["incomplete"], counts.incomplete);
    EXPECT_EQ(report["counts"]["not written"], counts.notWritten);
    EXPECT_EQ(report["hashed"], counts.restored + counts.incomplete);
    std::set<std::string> names;
    for (const auto& n : report["names"])
        names.insert(n.get<std::string>());
    std::set<std::string> expected;
    for (const auto& [name, bytes] : v.originals)
        expected.insert(name);
    EXPECT_EQ(names, expected);
    // Each original path is the drive's root and the find's own name.
    for (std::size_t i = 0; i < report["original"].size(); ++i) {
        const auto original = report["original"][i].get<std::string>();
        EXPECT_EQ(original.substr(1), ":\\" + report["names"][i].get<std::string>()) << original;
    }
    // A restored file's hash is its original's: the report tells the truth about the bytes.
    for (const auto& [name, bytes] : v.originals) {
        const auto file = saved / name;
        if (name.find_first_of("\n\t\\") == std::string::npos && std::filesystem::exists(file)) {
            EXPECT_EQ(test::readFile(file), bytes) << name;
        }
    }

    // Nothing is replaced: a second run into the same folder keeps the first run's files and
    // report, and writes its own report beside them; a --report naming an existing file is refused.
    const auto before = hashesIn(saved);
    const auto csvBefore = test::sha256File(csv);
    const auto again = v.cli("recover --to " + quote(saved) + " " + quote(v.image));
    EXPECT_EQ(again.status, 5) << again.err;
    const auto after = hashesIn(saved);
    for (const auto& [name, hash] : before)
        EXPECT_EQ(after.count(name) ? after.at(name) : "", hash) << name << " was replaced";
    std::filesystem::path second;
    for (const auto& [name, hash] : after)
        if (name.starts_with("tallowin-report-") && name.ends_with(".csv"))
            second = saved / name;
    ASSERT_FALSE(second.empty()) << "no report in the save folder";
    const auto secondReport = v.check(second, saved);
    EXPECT_TRUE(secondReport["problems"].empty()) << secondReport["problems"].dump(1);
    for (const auto& w : secondReport["written"])
        EXPECT_FALSE(before.contains(w.get<std::string>())) << w << " is the first run's name";

    const auto refused = v.cli("recover --report " + quote(csv) + " --to " + quote(v.dir / "other") + " " + quote(v.image));
    EXPECT_EQ(refused.status, 4) << refused.err;
    EXPECT_NE(refused.err.find("The report cannot be created"), std::string::npos) << refused.err;
    EXPECT_EQ(test::sha256File(csv), csvBefore);
}

}  // namespace
}  // namespace tallowin
