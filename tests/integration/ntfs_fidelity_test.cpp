// NTFS files recovered as well as the volume allows, on volumes made here by mkntfs and ntfs-3g:
// compressed and sparse data, names and runs in extension records, named streams, clusters
// that other files took, and what the deep scan finds on fresh and quick-formatted volumes.
// Every restored byte is checked against what was written, and against The Sleuth Kit's icat
// where it reads the file too; the image never changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <sys/xattr.h>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/mft_scan.h"
#include "engine/ntfs/ntfs_deep_scan.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_restore.h"
#include "integration/ntfs_image_drive.h"
#include "integration/ntfs_made_volume.h"
#include "support/restore_text.h"
#include "support/test_support.h"
#include "unit/ntfs_test_volume.h"

namespace tallowin {
namespace {

using test::MadeNtfs;
using test::TempDir;

// Bytes that compress: words from a small vocabulary.
std::vector<std::byte> compressibleBytes(std::size_t n, std::uint32_t seed)
{
    static const char* const kWords[] = {"recover ", "the ", "deleted ", "file ", "volume ", "cluster ", "NTFS\n", "unit "};
    std::vector<std::byte> out;
    auto noise = test::randomBytes(n, seed);
    for (std::size_t i = 0; out.size() < n; ++i) {
        const char* w = kWords[std::to_integer<unsigned>(noise[i % n]) % 8];
        for (; *w && out.size() < n; ++w)
            out.push_back(static_cast<std::byte>(*w));
    }
    return out;
}

std::vector<std::byte> concat(std::initializer_list<std::vector<std::byte>> parts)
{
    std::vector<std::byte> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A scan of the image: its finds by folder + name.
struct Scanned {
    explicit Scanned(const std::filesystem::path& image, bool deep = false) : d(image)
    {
        prepared = d.prepare();
        if (!prepared)
            return;
        auto ctx = d.context();
        if (deep)
            NTFSFind2(ctx, d.ntfs, Sender::AdvancedScan);
        else
            NTFSFind1(ctx, d.ntfs, Sender::QuickScan);
        for (auto& row : test::allFinds(d.results))
            byPlace.emplace(row.find.folder + row.find.name, row);
    }
    [[nodiscard]] const ResultRow* find(const std::string& place) const
    {
        const auto it = byPlace.find(place);
        return it == byPlace.end() ? nullptr : &it->second;
    }
    RestoreResult restore(const ResultRow& row, const std::filesystem::path& saveDir)
    {
        d.ScanActive = true;
        std::filesystem::create_directories(saveDir);
        return test::restoreInto(d.reader(), d.ntfs, row, saveDir);
    }

    test::ImageDrive d;
    bool prepared = false;
    std::multimap<std::string, ResultRow> byPlace;
};

#define NEEDS_NTFS_TOOLS()                                                       \
    if (!test::canMakeNtfs())                                                    \
    GTEST_SKIP() << "needs root, mkntfs, ntfs-3g and /dev/fuse"

class CompressedVolume : public ::testing::TestWithParam<int> {};

// Files written into a folder marked compressed, on volumes of 512-byte, 2 KiB and 4 KiB
// clusters: compressible units stored compressed, incompressible ones whole, zero units as
// holes, and last units cut short. Every one comes back exact, as icat reads it too.
TEST_P(CompressedVolume, FilesComeBackExact)
{
    NEEDS_NTFS_TOOLS();
    const int cluster = GetParam();
    TempDir dir;
    MadeNtfs v(dir, 48, "-c " + std::to_string(cluster));
    ASSERT_TRUE(v.made);
    ASSERT_TRUE(v.mount("compression"));
    std::filesystem::create_directory(v.at("packed"));
    // FILE_ATTRIBUTE_COMPRESSED on the folder: what it holds from now on is compressed.
    std::uint32_t attributes = 0;
    ASSERT_GT(::getxattr(v.at("packed").c_str(), "system.ntfs_attrib", &attributes, sizeof attributes), 0);
    attributes |= 0x800;
    ASSERT_EQ(::setxattr(v.at("packed").c_str(), "system.ntfs_attrib", &attributes, sizeof attributes, 0), 0);

    const std::map<std::string, std::vector<std::byte>> files {
        {"words.txt", compressibleBytes(150000, 1)},
        {"noise.bin", test::randomBytes(90000, 2)},
        {"zeros.dat", std::vector<std::byte>(200000)},
        {"mixed.doc", concat({compressibleBytes(70000, 3), test::randomBytes(50000, 4), std::vector<std::byte>(140000),
                              compressibleBytes(12345, 5)})},
        {"one unit.txt", compressibleBytes(16 * static_cast<std::size_t>(cluster), 6)},
        {"small.txt", compressibleBytes(300, 7)},
    };
    for (const auto& [name, content] : files)
        test::writeFile(v.at("packed/" + name), content);
    for (const auto& [name, content] : files)
        std::filesystem::remove(v.at("packed/" + name));
    v.unmount();
    const auto hash = test::sha256File(v.image);

    Scanned scan(v.image);
    ASSERT_TRUE(scan.prepared);
    std::size_t compressed = 0;
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        const auto* row = scan.find("X:\\packed\\" + name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->find.size, content.size());
        EXPECT_EQ(row->find.state, Recoverability::Intact);
        const auto set = readImageFileSet(scan.d.volume, scan.d.ntfs, row->find.locator, false, RecordDetail::Layout);
        ASSERT_TRUE(set && set->unnamedStream());
        compressed += set->unnamedStream()->compressed() ? 1 : 0;
        const auto r = scan.restore(*row, dir / "out");
        ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
        EXPECT_TRUE(test::readFile(r.target) == content) << "restored bytes differ";
        if (test::haveTool("icat")) {
            const auto icat = test::run("icat " + test::quote(v.image) + " " + std::to_string(row->find.locator / scan.d.ntfs.MFTRecordSize)
                                        + " | sha256sum");
            EXPECT_EQ(icat.out.substr(0, 64), test::sha256File(r.target)) << "icat reads it otherwise";
        }
    }
    EXPECT_GE(compressed, files.size() - 1) << "the files were not stored compressed";  // small.txt is resident
    EXPECT_EQ(test::sha256File(v.image), hash);
}

INSTANTIATE_TEST_SUITE_P(Clusters, CompressedVolume, ::testing::Values(512, 2048, 4096));

// Holes at the start, in the middle and at the end of deleted files, and one past 4 GiB: each
// comes back at its full size, its holes as zeros; the large one is planned, not written.
TEST(NtfsFidelity, SparseFilesKeepTheirHolesAndSize)
{
    NEEDS_NTFS_TOOLS();
    TempDir dir;
    MadeNtfs v(dir, 32);
    ASSERT_TRUE(v.made);
    ASSERT_TRUE(v.mount());
    struct Sparse {
        std::string name;
        std::vector<std::pair<std::uint64_t, std::vector<std::byte>>> pieces;  // offset, bytes
        std::uint64_t size;
    };
    const std::uint64_t far = 4800ull << 20;
    const std::vector<Sparse> files {
        {"hole at start.bin", {{300000, test::randomBytes(50000, 1)}}, 350000},
        {"hole in middle.bin", {{0, test::randomBytes(40000, 2)}, {600000, test::randomBytes(40000, 3)}}, 640000},
        {"hole at end.bin", {{0, test::randomBytes(40000, 4)}}, 400000},
        {"past 4 GiB.bin", {{0, test::randomBytes(5000, 5)}, {far, test::randomBytes(7000, 6)}}, far + 7000},
    };
    for (const auto& f : files) {
        std::fstream out(v.at(f.name), std::ios::out | std::ios::binary);
        for (const auto& [offset, bytes] : f.pieces) {
            out.seekp(static_cast<std::streamoff>(offset));
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        out.close();
        std::filesystem::resize_file(v.at(f.name), f.size);
    }
    for (const auto& f : files)
        std::filesystem::remove(v.at(f.name));
    v.unmount();
    const auto hash = test::sha256File(v.image);

    Scanned scan(v.image);
    ASSERT_TRUE(scan.prepared);
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const auto* row = scan.find("X:\\" + f.name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->find.size, f.size);
        EXPECT_EQ(row->find.state, Recoverability::Intact);
        const auto plan = planNtfsFind(scan.d.volume, scan.d.ntfs, row->find);
        ASSERT_EQ(plan.refusal, RestoreReason::None);
        EXPECT_EQ(plan.plannedBytes(), f.size);
        EXPECT_TRUE(std::any_of(plan.pieces.begin(), plan.pieces.end(),
                                [](const DataPiece& p) { return p.kind == DataPiece::Kind::Zeros; }))
            << "no hole in the plan";
        if (f.size > (1u << 30)) {
            // What lies past 4 GiB: the plan's last piece is the data written there.
            ASSERT_EQ(plan.pieces.back().kind, DataPiece::Kind::Volume);
            std::vector<std::byte> tail(static_cast<std::size_t>(plan.pieces.back().length));
            ASSERT_TRUE(scan.d.volume.ReadBytes(plan.pieces.back().offset, tail));
            EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 7000, f.pieces.back().second.begin()));
            continue;
        }
        std::vector<std::byte> expected(static_cast<std::size_t>(f.size));
        for (const auto& [offset, bytes] : f.pieces)
            std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset));
        const auto r = scan.restore(*row, dir / "out");
        ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
        EXPECT_TRUE(test::readFile(r.target) == expected) << "restored bytes differ";
    }
    EXPECT_EQ(test::sha256File(v.image), hash);
}

// The first cluster of each file of a folder as the records say, by name.
std::map<std::string, std::uint64_t> firstClusters(const std::filesystem::path& image, const std::string& prefix)
{
    test::ImageDrive d(image);
    std::map<std::string, std::uint64_t> out;
    if (!d.prepare())
        return out;
    const std::uint64_t records = d.volume.volumeSize() == 0 ? 0 : [&] {
        std::uint64_t clusters = 0;
        for (const auto length : d.ntfs.MFTRunLength)
            clusters += length;
        return clusters * d.volume.state.BytesPerCluster / d.ntfs.MFTRecordSize;
    }();
    for (std::uint64_t n = ntfs_layout::kFirstUserRecord; n < records; ++n) {
        const auto set = readImageFileSet(d.volume, d.ntfs, n * d.ntfs.MFTRecordSize, false, RecordDetail::Layout);
        if (!set || !set->inUse() || !set->listedName() || set->listedName()->name.rfind(prefix, 0) != 0)
            continue;
        const auto* data = set->unnamedStream();
        if (data && !data->runs.empty() && !data->runs.front().hole)
            out[set->listedName()->name] = data->runs.front().firstCluster;
    }
    return out;
}

// Writes a file that takes every free cluster left.
void fillUp(const std::filesystem::path& file)
{
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::setvbuf(f, nullptr, _IONBF, 0);
    for (const std::size_t block : {65536u, 4096u, 512u}) {
        const std::vector<char> bytes(block, 'y');
        while (std::fwrite(bytes.data(), 1, block, f) == block) {
        }
        std::clearerr(f);
    }
    std::fclose(f);
}

// A file of more than 500 fragments, written into single-cluster holes: its run list does not
// fit in its record, so it spreads over extension records named by an attribute list. Deleted
// as Windows deletes (its extension records left as they were), it is listed once, with its
// size, and restored exact, as icat reads it too.
TEST(NtfsFidelity, AFileOfManyFragmentsIsJoinedAcrossItsExtensionRecords)
{
    NEEDS_NTFS_TOOLS();
    TempDir dir;
    MadeNtfs v(dir, 16);
    ASSERT_TRUE(v.made);
    ASSERT_TRUE(v.mount());
    std::filesystem::create_directory(v.at("pieces"));
    test::writeFile(v.at("Fragmented.doc"), {});  // its record is taken before the small files'
    constexpr int kSmall = 1300;
    for (int i = 0; i < kSmall; ++i)
        test::writeFile(v.at("pieces/p" + std::to_string(10000 + i)), std::vector<std::byte>(4096, std::byte {'z'}));
    fillUp(v.at("filler.bin"));
    v.unmount();
    // Every other small file in the order of their clusters goes: single-cluster holes.
    auto clusters = firstClusters(v.image, "p1");
    ASSERT_GT(clusters.size(), 1000u);
    std::vector<std::pair<std::uint64_t, std::string>> byCluster;
    for (const auto& [name, c] : clusters)
        byCluster.emplace_back(c, name);
    std::sort(byCluster.begin(), byCluster.end());
    ASSERT_TRUE(v.mount());
    for (std::size_t i = 0; i < byCluster.size(); i += 2)
        std::filesystem::remove(v.at("pieces/" + byCluster[i].second));
    const auto content = test::randomBytes(560 * 4096 + 1234, 42);
    test::writeFile(v.at("Fragmented.doc"), content);
    v.unmount();

    std::filesystem::copy_file(v.image, dir / "before.img");
    Scanned live(v.image);
    ASSERT_TRUE(live.prepared);
    const std::uint64_t number = [&] {
        for (std::uint64_t n = ntfs_layout::kFirstUserRecord; n < 4096; ++n) {
            const auto set = readImageFileSet(live.d.volume, live.d.ntfs, n * live.d.ntfs.MFTRecordSize, false, RecordDetail::Layout);
            if (set && set->inUse() && set->listedName() && set->listedName()->name == "Fragmented.doc")
                return n;
        }
        return std::uint64_t {0};
    }();
    ASSERT_NE(number, 0u);
    {
        const auto set = readImageFileSet(live.d.volume, live.d.ntfs, number * live.d.ntfs.MFTRecordSize, false, RecordDetail::Layout);
        ASSERT_TRUE(set && set->hasAttributeList && set->unnamedStream());
        ASSERT_GE(set->unnamedStream()->runs.size(), 500u) << "the file is not fragmented enough to test this";
    }
    ASSERT_TRUE(v.mount());
    std::filesystem::remove(v.at("Fragmented.doc"));
    v.unmount();
    EXPECT_GT(v.deleteAsWindowsDoes(number, dir / "before.img"), 0u);
    const auto hash = test::sha256File(v.image);

    Scanned scan(v.image);
    ASSERT_TRUE(scan.prepared);
    const auto* row = scan.find("X:\\Fragmented.doc");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(scan.byPlace.count("X:\\Fragmented.doc"), 1u);
    EXPECT_EQ(row->find.size, content.size());
    EXPECT_EQ(row->find.state, Recoverability::Intact);
    const auto r = scan.restore(*row, dir / "out");
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    EXPECT_TRUE(test::readFile(r.target) == content) << "restored bytes differ";
    if (test::haveTool("icat")) {
        const auto icat = test::run("icat " + test::quote(v.image) + " " + std::to_string(number) + " | sha256sum");
        EXPECT_EQ(icat.out.substr(0, 64), test::sha256File(r.target)) << "icat reads it otherwise";
    }
    EXPECT_EQ(test::sha256File(v.image), hash);
}

// A folder whose record filled up with streams before it was renamed: its name lies in an
// extension record. Every file deleted from it is listed under its name; and once the folder
// is deleted too (as Windows deletes, its extension record left as it was), still.
TEST(NtfsFidelity, AFolderWhoseNameIsInAnExtensionRecordNamesItsFiles)
{
    NEEDS_NTFS_TOOLS();
    TempDir dir;
    MadeNtfs v(dir, 32);
    ASSERT_TRUE(v.made);
    ASSERT_TRUE(v.mount());
    const std::string liveName = "Kept folder whose name came after its record was full";
    const std::string goneName = "Removed folder whose name came after its record was full";
    for (const auto& name : {liveName, goneName}) {
        const auto folder = v.at("start " + name.substr(0, 4));
        std::filesystem::create_directory(folder);
        for (int i = 0; i < 12; ++i) {
            const std::string value(150, static_cast<char>('A' + i));
            ASSERT_EQ(::setxattr(folder.c_str(), ("user.note" + std::to_string(i)).c_str(), value.data(), value.size(), 0), 0);
        }
        std::filesystem::rename(folder, v.at(name));
        for (int i = 0; i < 40; ++i)
            test::writeFile(v.at(name + "/report " + std::to_string(i) + ".txt"), test::randomBytes(700 + i, static_cast<std::uint32_t>(i)));
    }
    for (const auto& name : {liveName, goneName})
        for (int i = 0; i < 40; ++i)
            std::filesystem::remove(v.at(name + "/report " + std::to_string(i) + ".txt"));
    v.unmount();

    // The folders' names are in extension records.
    std::filesystem::copy_file(v.image, dir / "before.img");
    std::uint64_t gone = 0;
    {
        Scanned probe(v.image);
        ASSERT_TRUE(probe.prepared);
        std::size_t spread = 0;
        for (std::uint64_t n = ntfs_layout::kFirstUserRecord; n < 1024; ++n) {
            const auto set = readImageFileSet(probe.d.volume, probe.d.ntfs, n * probe.d.ntfs.MFTRecordSize, false, RecordDetail::Layout);
            if (!set || !set->isFolder() || !set->listedName() || !set->hasAttributeList)
                continue;
            ++spread;
            if (set->listedName()->name == goneName)
                gone = n;
        }
        ASSERT_EQ(spread, 2u) << "the folders' names did not move to extension records";
    }
    ASSERT_TRUE(v.mount());
    std::filesystem::remove(v.at(goneName));
    v.unmount();
    EXPECT_GT(v.deleteAsWindowsDoes(gone, dir / "before.img"), 0u);
    const auto hash = test::sha256File(v.image);

    Scanned scan(v.image);
    ASSERT_TRUE(scan.prepared);
    for (const auto& name : {liveName, goneName}) {
        for (int i = 0; i < 40; ++i) {
            const auto* row = scan.find("X:\\" + name + "\\report " + std::to_string(i) + ".txt");
            ASSERT_NE(row, nullptr) << name << " " << i;
            EXPECT_EQ(row->find.size, 700u + static_cast<unsigned>(i));
        }
    }
    EXPECT_EQ(test::sha256File(v.image), hash);
}

// A deleted file's named stream is a find of its own, "name:stream", in the file's section,
// restored exact under a name that holds no ":"; fls lists it too.
TEST(NtfsFidelity, ANamedStreamIsAFindOfItsOwn)
{
    NEEDS_NTFS_TOOLS();
    TempDir dir;
    MadeNtfs v(dir, 16);
    ASSERT_TRUE(v.made);
    ASSERT_TRUE(v.mount("streams_interface=windows"));
    const auto body = test::randomBytes(30000, 1);
    const auto summary = test::randomBytes(9000, 2);
    const auto note = test::randomBytes(100, 3);
    test::writeFile(v.at("report.doc"), body);
    test::writeFile(v.at("report.doc:summary"), summary);
    test::writeFile(v.at("report.doc:note"), note);
    std::filesystem::remove(v.at("report.doc"));
    v.unmount();
    const auto hash = test::sha256File(v.image);

    Scanned scan(v.image);
    ASSERT_TRUE(scan.prepared);
    const std::map<std::string, std::vector<std::byte>> expected {
        {"report.doc", body}, {"report.doc:summary", summary}, {"report.doc:note", note}};
    for (const auto& [name, content] : expected) {
        SCOPED_TRACE(name);
        const auto* row = scan.find("X:\\" + name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->find.size, content.size());
        EXPECT_NE(scan.d.results.lookup("DOC", row->name), nullptr) << "not in the file's section";
        const auto r = scan.restore(*row, dir / "out");
        ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
        EXPECT_EQ(r.target.parent_path(), dir / "out");
        EXPECT_EQ(r.target.filename().string().find(':'), std::string::npos);
        EXPECT_TRUE(test::readFile(r.target) == content);
    }
    if (test::haveTool("fls")) {
        const auto fls = test::run("fls -r -d -p " + test::quote(v.image)).out;
        EXPECT_NE(fls.find("report.doc:summary"), std::string::npos);
        EXPECT_NE(fls.find("report.doc:note"), std::string::npos);
    }
    EXPECT_EQ(test::sha256File(v.image), hash);
}

// ntfsundelete's recoverable percentage of each deleted file, by name.
std::map<std::string, int> undeletePercent(const std::filesystem::path& image)
{
    std::map<std::string, int> out;
    if (!test::haveTool("ntfsundelete"))
        return out;
    std::istringstream in(test::run("ntfsundelete -f -s -p 0 " + test::quote(image)).out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string inode, flags, percent, date, time, size, name;
        if (!(words >> inode >> flags >> percent >> date >> time >> size) || percent.empty() || percent.back() != '%')
            continue;
        std::getline(words >> std::ws, name);
        out[name] = std::stoi(percent);
    }
    return out;
}

// Two deleted files whose clusters the volume hands out again: while another file holds part
// of one, that one is partly overwritten (by so many clusters) and the other intact; once
// files hold all of both, both are overwritten, and a restore says so. ntfsundelete rates them
// alike (100 %, between, 0 %).
TEST(NtfsFidelity, ClustersTakenByLaterFilesAreReported)
{
    NEEDS_NTFS_TOOLS();
    TempDir dir;
    MadeNtfs v(dir, 16);
    ASSERT_TRUE(v.made);
    ASSERT_TRUE(v.mount());
    // The files written after the deletions take the placeholders' records (the lowest free
    // ones), so A's and B's records stay as they are.
    for (int i = 0; i < 4; ++i)
        test::writeFile(v.at("placeholder" + std::to_string(i) + ".txt"), test::bytesOf({1}));
    const auto a = test::randomBytes(10 * 4096, 1);
    const auto b = test::randomBytes(10 * 4096, 2);
    test::writeFile(v.at("A.bin"), a);
    test::writeFile(v.at("B.bin"), b);
    fillUp(v.at("filler.dat"));
    v.unmount();
    ASSERT_TRUE(v.mount());
    for (int i = 0; i < 4; ++i)
        std::filesystem::remove(v.at("placeholder" + std::to_string(i) + ".txt"));
    std::filesystem::remove(v.at("A.bin"));
    std::filesystem::remove(v.at("B.bin"));
    test::writeFile(v.at("C.bin"), test::randomBytes(5 * 4096, 3));  // five of their twenty clusters
    v.unmount();

    {
        Scanned scan(v.image);
        ASSERT_TRUE(scan.prepared);
        const auto* ra = scan.find("X:\\A.bin");
        const auto* rb = scan.find("X:\\B.bin");
        ASSERT_TRUE(ra && rb);
        const auto* hit = ra->find.state == Recoverability::PartlyOverwritten ? ra : rb;
        const auto* spared = hit == ra ? rb : ra;
        EXPECT_EQ(hit->find.state, Recoverability::PartlyOverwritten);
        EXPECT_EQ(hit->find.clustersInUse, 5u);
        EXPECT_EQ(spared->find.state, Recoverability::Intact);
        EXPECT_EQ(spared->find.clustersInUse, 0u);
        const auto r = scan.restore(*spared, dir / "out1");
        ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
        EXPECT_EQ(r.reason, RestoreReason::None);
        EXPECT_TRUE(test::readFile(r.target) == (spared == ra ? a : b));
        const auto partly = scan.restore(*hit, dir / "out1");
        EXPECT_EQ(partly.reason, RestoreReason::Overwritten);
        if (const auto percent = undeletePercent(v.image); !percent.empty()) {
            EXPECT_EQ(percent.at(spared == ra ? "A.bin" : "B.bin"), 100);
            EXPECT_GT(percent.at(hit == ra ? "A.bin" : "B.bin"), 0);
            EXPECT_LT(percent.at(hit == ra ? "A.bin" : "B.bin"), 100);
        }
    }

    ASSERT_TRUE(v.mount());
    fillUp(v.at("D.bin"));  // the other fifteen
    v.unmount();
    const auto hash = test::sha256File(v.image);
    Scanned scan(v.image);
    ASSERT_TRUE(scan.prepared);
    for (const auto* name : {"A.bin", "B.bin"}) {
        SCOPED_TRACE(name);
        const auto* row = scan.find(std::string("X:\\") + name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->find.state, Recoverability::Overwritten);
        EXPECT_EQ(row->find.clustersInUse, 10u);
        const auto r = scan.restore(*row, dir / "out2");
        EXPECT_EQ(r.reason, RestoreReason::Overwritten) << test::describe(r);
        if (const auto percent = undeletePercent(v.image); !percent.empty()) {
            EXPECT_EQ(percent.at(name), 0);
        }
    }
    EXPECT_EQ(test::sha256File(v.image), hash);
}

// A fresh volume of 1 GiB: the deep scan finds its small MFT and lists the deleted files in
// their folders, each restored exact.
TEST(NtfsFidelity, TheDeepScanFindsTheSmallMftOfAFreshGiBVolume)
{
    NEEDS_NTFS_TOOLS();
    TempDir dir;
    MadeNtfs v(dir, 1024);
    ASSERT_TRUE(v.made);
    ASSERT_TRUE(v.mount());
    std::filesystem::create_directories(v.at("work/old"));
    std::map<std::string, std::vector<std::byte>> deleted;
    for (int i = 0; i < 30; ++i) {
        const std::string path = (i % 2 ? "work/old/" : "work/") + std::string("file ") + std::to_string(i) + ".dat";
        auto content = test::randomBytes(static_cast<std::size_t>(300 + 3000 * i), static_cast<std::uint32_t>(i));
        test::writeFile(v.at(path), content);
        if (i % 3 != 0)
            deleted.emplace(path, std::move(content));
    }
    for (const auto& [path, content] : deleted)
        std::filesystem::remove(v.at(path));
    v.unmount();
    const auto hash = test::sha256File(v.image);

    Scanned scan(v.image, true);
    ASSERT_TRUE(scan.prepared);
    for (const auto& [path, content] : deleted) {
        SCOPED_TRACE(path);
        std::string place = "X:\\" + path;
        std::replace(place.begin(), place.end(), '/', '\\');
        const auto* row = scan.find(place);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->find.origin, FindOrigin::DeepMftRecord);
        const auto r = scan.restore(*row, dir / "out");
        ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
        EXPECT_TRUE(test::readFile(r.target) == content);
    }
    EXPECT_EQ(test::sha256File(v.image), hash);
}

// A volume of 300 files in folders, some deleted, quick-formatted over: the deep scan lists
// at least 95 % of them (deleted or not before the format) in their folders, and at least 90 %
// come back exact. Once a new file is written the grown MFT takes the first old records (folders
// among them): their files are still listed, in a folder named by its record number, never in a
// folder they were not in.
TEST(NtfsFidelity, AfterAQuickFormatTheDeepScanListsTheOldFiles)
{
    NEEDS_NTFS_TOOLS();
    TempDir dir;
    MadeNtfs v(dir, 256);
    ASSERT_TRUE(v.made);
    ASSERT_TRUE(v.mount());
    const char* const folders[] = {"Projects", "Projects/Alpha", "Projects/Beta", "Photos", "Photos/2025", "Music", "Letters", "Letters/Old"};
    for (const auto* f : folders)
        std::filesystem::create_directories(v.at(f));
    std::map<std::string, std::vector<std::byte>> files;  // "Projects\Alpha\file 17.dat"
    for (int i = 0; i < 300; ++i) {
        const std::string path = std::string(folders[i % 8]) + "/file " + std::to_string(i) + ".dat";
        auto content = test::randomBytes(static_cast<std::size_t>(200 + (i * 7919) % 60000), static_cast<std::uint32_t>(i));
        test::writeFile(v.at(path), content);
        std::string place = "X:\\" + path;
        std::replace(place.begin(), place.end(), '/', '\\');
        files.emplace(place, std::move(content));
    }
    for (int i = 0; i < 300; i += 6)
        std::filesystem::remove(v.at(std::string(folders[i % 8]) + "/file " + std::to_string(i) + ".dat"));
    v.unmount();
    ASSERT_EQ(test::run("mkntfs -Q -F -q " + test::quote(v.image)).status, 0);

    {
        const auto hash = test::sha256File(v.image);
        Scanned scan(v.image, true);
        ASSERT_TRUE(scan.prepared);
        std::size_t listed = 0, exact = 0;
        for (const auto& [place, content] : files) {
            const auto* row = scan.find(place);
            if (!row || row->find.size != content.size())
                continue;
            ++listed;
            const auto r = scan.restore(*row, dir / "out");
            exact += r.status == RestoreStatus::Restored && test::readFile(r.target) == content ? 1 : 0;
        }
        EXPECT_GE(listed, 285u) << "of 300 listed in their folders";
        EXPECT_GE(exact, 270u) << "of 300 restored exact";
        EXPECT_EQ(test::sha256File(v.image), hash);
    }

    ASSERT_TRUE(v.mount());
    test::writeFile(v.at("new file.txt"), test::randomBytes(5000, 999));
    v.unmount();
    Scanned scan(v.image, true);
    ASSERT_TRUE(scan.prepared);
    std::map<std::string, std::string> folderOf;  // name -> the folder it is listed in
    for (const auto& [place, row] : scan.byPlace)
        folderOf.emplace(row.find.name, row.find.folder);
    std::size_t listed = 0;
    for (const auto& [place, content] : files) {
        const auto slash = place.rfind('\\');
        const auto it = folderOf.find(place.substr(slash + 1));
        if (it == folderOf.end())
            continue;
        ++listed;
        if (it->second != place.substr(0, slash + 1)) {
            EXPECT_NE(it->second.find("Folder "), std::string::npos) << place << " listed in " << it->second;
        }
    }
    EXPECT_GE(listed, 285u) << "of 300 listed";
}

}  // namespace
}  // namespace tallowin
