// End to end through tallowin-cli on volumes made by the real tools: what a scan lists against
// each volume's manifest and against The Sleuth Kit, what a recovery writes, and that the volume
// itself is never changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/volume/restore_target.h"
#include "scan/name_mask.h"
#include "support/fls_reference.h"
#include "support/manifest.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

using test::ManifestEntry;
using test::quote;

struct Listed {
    std::string folder;
    std::string name;
    std::uint64_t size = 0;
    bool recycled = false;
};

enum class Kind { Fat, Ntfs };

// A test's name after its volume: "ntfs-basic" -> "ntfs_basic".
std::string volumeTestName(const ::testing::TestParamInfo<std::pair<const char*, Kind>>& info)
{
    std::string n = info.param.first;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
}

// The name a manifest row should be listed under, folded for comparison: its own, whatever
// characters it holds.
std::string expectedName(const ManifestEntry& e)
{
    return foldKey(e.name);
}

// A listed name without the "(n)" a writer adds to keep keys apart, folded.
std::string baseName(std::string name)
{
    for (const auto at : {name.rfind('('), std::string::npos}) {
        if (at == std::string::npos)
            continue;
        const auto close = name.find(')', at);
        if (close == std::string::npos)
            continue;
        const bool digits = close > at + 1 && std::all_of(name.begin() + static_cast<long>(at) + 1,
                                                          name.begin() + static_cast<long>(close), ::isdigit);
        const bool placed = close + 1 == name.size() || name.find('.', close) == close + 1;
        if (digits && placed)
            name.erase(at, close - at + 1);
    }
    return foldKey(name);
}

// Drops the first character (a deleted short name has lost it on disk).
std::string withoutFirstChar(const std::string& utf8)
{
    if (utf8.empty())
        return utf8;
    std::size_t n = 1;
    while (n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
        ++n;
    return utf8.substr(n);
}

bool sameFile(const ManifestEntry& e, const Listed& l)
{
    if (foldKey(e.folder) != foldKey(l.folder) || e.size != l.size)
        return false;
    const auto want = expectedName(e);
    const auto got = baseName(l.name);
    if (e.has("short-name"))
        return withoutFirstChar(want) == withoutFirstChar(got);
    return want == got;
}

// What a recovery wrote into a flat save folder: each file's SHA-256 under its name without the
// "(n)" a second file of one name gets, folded.
std::multimap<std::string, std::string> recoveredByName(const std::filesystem::path& dir)
{
    std::multimap<std::string, std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        if (test::isReportFile(entry.path()))
            continue;
        out.emplace(baseName(entry.path().filename().string()), test::sha256File(entry.path()));
    }
    return out;
}

// Whether a file of `e`'s own name (as the save folder spells it) holds `e`'s bytes. A deleted
// short name lost its first character, so any file whose name matches from the second on counts.
bool recoveredAsItself(const std::multimap<std::string, std::string>& files, const ManifestEntry& e)
{
    const auto want = foldKey(safeFileName(e.name));
    for (const auto& [name, sha] : files) {
        const bool named = e.has("short-name") ? withoutFirstChar(name) == withoutFirstChar(want) : name == want;
        if (named && sha == e.sha256)
            return true;
    }
    return false;
}

class GeneratedVolume : public ::testing::TestWithParam<std::pair<const char*, Kind>> {
protected:
    void SetUp() override
    {
        name_ = GetParam().first;
        kind_ = GetParam().second;
        const auto dir = test::sourceDir() / "tests/fixtures/generated";
        image_ = test::unpackFixture("generated/" + std::string(name_) + ".img.gz", work_.path());
        manifest_ = test::readManifest(dir / (std::string(name_) + ".manifest.tsv"));
        ASSERT_FALSE(manifest_.empty());
        hash_ = test::sha256File(image_);
        env_ = "XDG_CONFIG_HOME=" + quote(work_ / "config") + " XDG_CACHE_HOME=" + quote(work_ / "cache") + " ";
    }

    std::vector<Listed> scan()
    {
        const auto r = test::run(env_ + quote(TALLOWIN_CLI) + " --no-auto-drives scan --json " + quote(image_));
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<Listed> out;
        for (const auto& f : nlohmann::json::parse(r.out))
            out.push_back({f["path"], f["name"], f["size"], f["recycled"]});
        return out;
    }

    // Rows a quick scan must list. Entries beyond a folder's first cluster count too: the
    // directory scan follows each folder's whole cluster chain.
    std::vector<ManifestEntry> expectedQuick() const
    {
        std::vector<ManifestEntry> out;
        for (const auto& e : manifest_)
            if (e.has("deleted") && !e.has("dir") && !e.has("filtered") && !e.has("deep"))
                out.push_back(e);
        return out;
    }

    const char* name_ = "";
    Kind kind_ = Kind::Fat;
    test::TempDir work_;
    std::filesystem::path image_;
    std::vector<ManifestEntry> manifest_;
    std::string hash_;
    std::string env_;
};

TEST_P(GeneratedVolume, QuickScanListsExactlyTheDeletedFilesTheFiltersAdmit)
{
    const auto listed = scan();
    auto expected = expectedQuick();
    std::vector<bool> used(listed.size());
    for (const auto& e : expected) {
        bool found = false;
        for (std::size_t i = 0; i < listed.size() && !found; ++i) {
            if (!used[i] && sameFile(e, listed[i])) {
                used[i] = true;
                found = true;
            }
        }
        EXPECT_TRUE(found) << name_ << ": not listed: " << e.folder << e.name;
    }
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_TRUE(used[i]) << name_ << ": listed but not expected: " << listed[i].folder << listed[i].name;
    for (const auto& e : manifest_) {
        if (!e.has("live") || e.has("dir"))
            continue;
        for (const auto& l : listed)
            EXPECT_FALSE(sameFile(e, l) && !e.has("dup")) << name_ << ": a live file is listed: " << e.folder << e.name;
    }
    EXPECT_EQ(test::sha256File(image_), hash_) << "the scan changed the volume";
}

TEST_P(GeneratedVolume, RecoveryWritesTheManifestBytes)
{
    const auto out = work_ / "recovered";
    const auto r = test::run(env_ + quote(TALLOWIN_CLI) + " --no-auto-drives recover --to " + quote(out) + " " + quote(image_));
    // The three counts: every listed file is restored, an empty one too.
    const auto counts = test::recoveryCounts(r.out);
    const auto expected = expectedQuick();
    EXPECT_EQ(counts.incomplete, 0u) << r.err;
    EXPECT_EQ(counts.notWritten, 0u) << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    const auto files = recoveredByName(out);
    std::size_t intact = 0;
    for (const auto& e : expectedQuick()) {
        if (!e.has("intact"))
            continue;
        ++intact;
        EXPECT_TRUE(recoveredAsItself(files, e)) << name_ << ": not recovered as itself: " << e.folder << e.name;
    }
    EXPECT_GT(intact, 0u);
    // Every listed file comes out, an empty one as an empty file of its own name.
    for (const auto& e : expected) {
        if (e.size == 0) {
            EXPECT_TRUE(recoveredAsItself(files, e)) << name_ << ": the empty file is not recovered as itself: " << e.folder << e.name;
        }
    }
    EXPECT_EQ(files.size(), expected.size()) << r.out;
    EXPECT_EQ(counts.restored, expected.size()) << r.out;
    EXPECT_EQ(test::sha256File(image_), hash_) << "the recovery changed the volume";

    // A second run into the same folder replaces nothing: every file arrives under a new name.
    const auto again = test::run(env_ + quote(TALLOWIN_CLI) + " --no-auto-drives recover --to " + quote(out) + " " + quote(image_));
    ASSERT_EQ(again.status, r.status) << again.err;
    std::size_t total = 0;
    std::size_t reports = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        ++(test::isReportFile(entry.path()) ? reports : total);
    EXPECT_EQ(total, 2 * files.size());
    EXPECT_EQ(reports, 4u) << "each run leaves its CSV and JSON-lines report";
}

// A manifest folder ("/Documents/2016/") as a recovery that keeps folders writes it: each name
// made safe.
std::string keptFolder(std::string manifestFolder)
{
    std::replace(manifestFolder.begin(), manifestFolder.end(), '/', '\\');
    std::string folder = "/";
    for (const auto& part : volumeFolderParts(manifestFolder))
        folder += safeFileName(part) + "/";
    return folder;
}

// With --keep-folders each file lands in its manifest folder below the save folder, under its
// own name, every name made safe; a second run replaces nothing there either.
TEST_P(GeneratedVolume, KeptFoldersHoldEachFileUnderItsManifestPath)
{
    const auto out = work_ / "kept";
    const auto command = env_ + quote(TALLOWIN_CLI) + " --no-auto-drives recover --keep-folders --to " + quote(out) + " "
                         + quote(image_);
    const auto r = test::run(command);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto expected = expectedQuick();
    // Files by their folder (relative, "/" between safe names, folded) and name.
    std::map<std::string, std::multimap<std::string, std::string>> byFolder;
    std::size_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file() || test::isReportFile(entry.path()))
            continue;
        const auto folder = entry.path().parent_path().lexically_relative(out).generic_u8string();
        std::string key(folder.begin(), folder.end());
        key = key == "." ? "/" : "/" + key + "/";
        byFolder[foldKey(key)].emplace(baseName(entry.path().filename().string()), test::sha256File(entry.path()));
        ++total;
    }
    EXPECT_EQ(total, expected.size());
    for (const auto& e : expected) {
        const auto folder = keptFolder(e.folder);
        const auto files = byFolder.find(foldKey(folder));
        ASSERT_NE(files, byFolder.end()) << name_ << ": no folder " << folder << " for " << e.name;
        if (e.has("intact") || e.size == 0) {
            EXPECT_TRUE(recoveredAsItself(files->second, e)) << name_ << ": not in its folder: " << e.folder << e.name;
        }
    }
    const auto again = test::run(command);
    ASSERT_EQ(again.status, 0) << again.err;
    std::size_t after = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
        after += entry.is_regular_file() && !test::isReportFile(entry.path()) ? 1 : 0;
    EXPECT_EQ(after, 2 * total);
    EXPECT_EQ(test::sha256File(image_), hash_);
}

// A deleted 8.3 name has lost its first character on disk: fls shows "_", the scan shows the
// character the code page gives 0xE5 ("õ"). Both become "?" here.
std::string comparableName(const std::string& name)
{
    if (name.rfind("_", 0) == 0 || name.rfind("\xC3\xB5", 0) == 0)
        return "?" + foldKey(withoutFirstChar(name));
    return foldKey(name);
}

TEST_P(GeneratedVolume, AgreesWithTheSleuthKit)
{
    const auto fls = test::flsDeletedFiles(image_);
    if (fls.empty())
        GTEST_SKIP() << "fls is missing";
    // What the scan's own filters drop, by name (NTFS) or by the manifest (FAT: size and date).
    std::set<std::pair<std::string, std::string>> filtered;
    for (const auto& e : manifest_)
        if (e.has("filtered"))
            filtered.insert({e.folder, comparableName(e.name)});
    std::multiset<std::pair<std::string, std::string>> reference;
    for (const auto& f : fls) {
        // A named stream is a find of its own on NTFS ("name:stream"), as fls lists it.
        if (f.reallocated || (f.stream && kind_ != Kind::Ntfs) || f.folder.rfind("/$OrphanFiles/", 0) == 0)
            continue;
        auto name = f.name;
        if (kind_ == Kind::Ntfs) {
            if (name.empty() || name[0] == '$' || name.find('.') == std::string::npos || name.find(".tmp") != std::string::npos)
                continue;
        }
        const auto key = comparableName(name);
        if (filtered.contains({f.folder, key}) || filtered.contains({f.folder, "?" + withoutFirstChar(key)}))
            continue;
        reference.insert({foldKey(f.folder), key});
    }
    std::multiset<std::pair<std::string, std::string>> ours;
    for (const auto& l : scan())
        ours.insert({foldKey(l.folder), comparableName(baseName(l.name))});
    EXPECT_GT(reference.size(), 20u);
    EXPECT_EQ(ours, reference);
}

INSTANTIATE_TEST_SUITE_P(Volumes, GeneratedVolume,
                         ::testing::Values(std::pair {"ntfs-basic", Kind::Ntfs}, std::pair {"fat16-basic", Kind::Fat},
                                           std::pair {"fat32-basic", Kind::Fat}),
                         volumeTestName);

}  // namespace
}  // namespace tallowin

namespace tallowin {
namespace {

// Volumes formatted over: what only a deep scan reaches, through the command line.
class ReformattedVolume : public ::testing::TestWithParam<std::pair<const char*, Kind>> {};

TEST_P(ReformattedVolume, DeepScanReachesWhatTheQuickScanCannot)
{
    const std::string name = GetParam().first;
    test::TempDir work;
    const auto image = test::unpackFixture("generated/" + name + ".img.gz", work.path());
    const auto manifest = test::readManifest(test::sourceDir() / "tests/fixtures/generated" / (name + ".manifest.tsv"));
    const auto hash = test::sha256File(image);
    const auto env = "XDG_CONFIG_HOME=" + quote(work / "config") + " XDG_CACHE_HOME=" + quote(work / "cache") + " ";
    auto scan = [&](const std::string& mode) {
        const auto r = test::run(env + quote(TALLOWIN_CLI) + " --no-auto-drives scan --json " + mode + " " + quote(image));
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<Listed> out;
        for (const auto& f : nlohmann::json::parse(r.out))
            out.push_back({f["path"], f["name"], f["size"], f["recycled"]});
        return out;
    };
    const auto quick = scan("");
    const auto deep = scan("--deep");
    std::size_t deepRows = 0;
    for (auto e : manifest) {
        if (!e.has("deep") || e.has("filtered") || e.has("dir"))
            continue;
        ++deepRows;
        // On FAT the old top-level folders are gone; the deep scan rebuilds what ".." still gives.
        for (const auto& flag : e.flags)
            if (flag.rfind("deep-folder=", 0) == 0)
                e.folder = flag.substr(12);
        auto matches = [&](const Listed& l) { return foldKey(l.name) == foldKey(e.name) && l.size == e.size; };
        EXPECT_FALSE(std::any_of(quick.begin(), quick.end(), matches)) << name << ": quick scan lists " << e.name;
        const auto hit = std::find_if(deep.begin(), deep.end(), matches);
        ASSERT_NE(hit, deep.end()) << name << ": deep scan misses " << e.folder << e.name;
        EXPECT_EQ(hit->folder, e.folder) << e.name;
    }
    EXPECT_GT(deepRows, 5u);

    const auto out = work / "recovered";
    const auto r = test::run(env + quote(TALLOWIN_CLI) + " --no-auto-drives recover --deep --to " + quote(out) + " " + quote(image));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto files = recoveredByName(out);
    for (const auto& e : manifest) {
        if (e.has("deep") && e.has("intact")) {
            EXPECT_TRUE(recoveredAsItself(files, e)) << name << ": not recovered as itself: " << e.name;
        }
    }
    EXPECT_EQ(test::sha256File(image), hash);
}

INSTANTIATE_TEST_SUITE_P(Volumes, ReformattedVolume,
                         ::testing::Values(std::pair {"ntfs-reformatted", Kind::Ntfs},
                                           std::pair {"fat32-reformatted", Kind::Fat}),
                         volumeTestName);

}  // namespace
}  // namespace tallowin
