// FAT volumes made by mkfs.fat and mtools, then changed the way other systems change them:
// files written at once and interleaved, a folder deleted by its own entry alone, a deleted file
// fragmented around a live one, an image of a volume stored as a file, a volume formatted over
// folders of hundreds of long-named files. Every restore is checked against the bytes written.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "engine/fat/fat_deep_scan.h"
#include "engine/fat/fat_geometry.h"
#include "engine/fat/fat_restore.h"
#include "integration/mtools_volume.h"
#include "unit/fat_test_support.h"
#include "support/fls_reference.h"
#include "scan/name_mask.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

using fattest::FatRun;
using fattest::MtoolsVolume;
using test::quote;
using test::TempDir;

bool haveTools(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools)
        if (!test::haveTool(tool) && !test::haveTool(std::string("/usr/sbin/") + tool) &&
            !test::haveTool(std::string("/sbin/") + tool))
            return false;
    return true;
}

// What a small script does to an image file: cluster data, FAT entries in every copy, folder
// entries. Nothing reaches the file before save().
class ImageEdit {
public:
    explicit ImageEdit(const std::filesystem::path& image) : path_(image), bytes_(test::readFile(image))
    {
        FatRun probe(image);
        EXPECT_TRUE(probe.open());
        v_ = probe.volume.state;
        g_ = probe.fat.geometry;
    }

    [[nodiscard]] bool fat32() const { return v_.FsKind == kFsFat32; }
    [[nodiscard]] std::uint64_t clusterBytes() const { return v_.BytesPerCluster; }
    [[nodiscard]] std::uint64_t clusterOffset(std::uint32_t c) const { return ClusterToSector(v_, g_, c) * v_.BytesPerSector; }
    // Where the root's entries start; FAT32's root is cluster 2.
    [[nodiscard]] std::uint64_t rootOffset() const { return fat32() ? clusterOffset(2) : g_.FirstRootSector * v_.BytesPerSector; }

    [[nodiscard]] std::uint32_t next(std::uint32_t c) const
    {
        const std::uint64_t at = g_.ReservedSectors * v_.BytesPerSector + c * (fat32() ? 4u : 2u);
        return fat32() ? u32(ByteSpan(bytes_), at) & 0x0FFFFFFF : u16(ByteSpan(bytes_), at);
    }
    void setFat(std::uint32_t c, std::uint32_t value)
    {
        for (std::uint32_t copy = 0; copy < g_.NumberOfFATs; ++copy) {
            const std::uint64_t at = (g_.ReservedSectors + copy * g_.SectorsPerFAT) * v_.BytesPerSector + c * (fat32() ? 4u : 2u);
            fattest::put(bytes_, at, fat32() ? value : value & 0xFFFF, fat32() ? 4 : 2);
        }
    }
    void chain(const std::vector<std::uint32_t>& clusters)
    {
        for (std::size_t i = 0; i < clusters.size(); ++i)
            setFat(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : 0x0FFFFFFF);
    }
    void freeChain(std::uint32_t c)
    {
        for (std::size_t guard = 0; c >= 2 && guard < 1000000; ++guard) {
            const auto n = next(c);
            setFat(c, 0);
            if (n < 2 || n >= (fat32() ? 0x0FFFFFF7u : 0xFFF7u))
                break;
            c = n;
        }
    }

    // The short entry named `name11`, or naming `cluster`, among the entries from `offset` on
    // (one cluster's worth).
    [[nodiscard]] std::uint64_t entry(std::uint64_t offset, std::string_view name11) const
    {
        return find(offset, [&](std::uint64_t at) { return std::memcmp(bytes_.data() + at, name11.data(), 11) == 0; });
    }
    [[nodiscard]] std::uint64_t entryOf(std::uint64_t offset, std::uint32_t cluster) const
    {
        return find(offset, [&](std::uint64_t at) {
            return std::to_integer<std::uint8_t>(bytes_[at + 11]) != kFatAttrLongName && firstCluster(at) == cluster;
        });
    }
    [[nodiscard]] std::uint32_t firstCluster(std::uint64_t entryAt) const
    {
        return FatDirEntry(ByteSpan(bytes_).subspan(entryAt, 32)).firstCluster(fat32());
    }
    void setFirstCluster(std::uint64_t entryAt, std::uint32_t c)
    {
        fattest::put(bytes_, entryAt + 26, c & 0xFFFF, 2);
        if (fat32())
            fattest::put(bytes_, entryAt + 20, c >> 16, 2);
    }
    // Marks an entry deleted, and the long-name entries in front of it.
    void markDeleted(std::uint64_t entryAt)
    {
        bytes_[entryAt] = std::byte {kFatDeletedMark};
        for (std::uint64_t at = entryAt; at >= 32 && std::to_integer<std::uint8_t>(bytes_[at - 32 + 11]) == kFatAttrLongName; at -= 32)
            bytes_[at - 32] = std::byte {kFatDeletedMark};
    }
    void writeCluster(std::uint32_t c, std::span<const std::byte> data)
    {
        std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(clusterOffset(c)), clusterBytes(), std::byte {0});
        std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(clusterOffset(c)));
    }
    void save() const { test::writeFile(path_, bytes_); }

private:
    template <typename Match>
    [[nodiscard]] std::uint64_t find(std::uint64_t offset, Match match) const
    {
        for (std::uint64_t at = offset; at < offset + std::max<std::uint64_t>(clusterBytes(), 512); at += 32)
            if (match(at))
                return at;
        ADD_FAILURE() << "no such entry";
        return offset;
    }

    std::filesystem::path path_;
    std::vector<std::byte> bytes_;
    TVolumeState v_;
    TFATGeometry g_;
};

// The first cluster of a file or folder of the volume, as mtools reports it.
std::uint32_t firstClusterOf(const std::filesystem::path& image, const std::string& path)
{
    const auto r = test::run("MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 mshowfat -i " + quote(image) + " " + quote("::" + path));
    const auto open = r.out.find('<');
    EXPECT_NE(open, std::string::npos) << path << ": " << r.out << r.err;
    return open == std::string::npos ? 0 : static_cast<std::uint32_t>(std::stoul(r.out.substr(open + 1)));
}

void deepScan(FatRun& run)
{
    run.results.ClearResults();
    run.results.resetCounters();
    run.active = true;
    auto ctx = run.ctx();
    FATFind2(ctx, run.fat, Sender::AdvancedScan);
}

// Restores one find into `saveDir`: the SHA-256 of what came out, or "" when not whole.
std::string restoredHash(FatRun& run, const ResultRow& find, const std::filesystem::path& saveDir, bool* rebuilt = nullptr)
{
    run.active = true;
    const auto result = run.restore(find, saveDir);
    run.active = false;
    if (rebuilt != nullptr)
        *rebuilt = result.rebuilt;
    return result.status == RestoreStatus::Restored ? test::sha256File(result.target) : std::string {};
}

struct Kind {
    const char* what;
    const char* mkfs;
    int kib;
};
const Kind kKinds[] = {{"FAT16", "-F 16 -s 1", 20480}, {"FAT32", "-F 32 -s 1", 40960}};

TEST(FatRebuildVolumes, InterleavedFilesAndAFolderDeletedByItsEntryComeBackWhole)
{
    if (!haveTools({"mkfs.fat", "mcopy", "mdel", "mmd"}))
        GTEST_SKIP() << "mkfs.fat or mtools is missing";
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        TempDir dir;
        MtoolsVolume v(dir, kind.mkfs, kind.kib);
        constexpr std::size_t kCluster = 512;
        // Long names, so that a deleted entry keeps its whole name.
        const std::string a = "part a.dat", b = "part b.dat", c = "part c.dat", d = "part d.dat";
        const std::string notes = "My notes.dat", plan = "Plan B.dat";
        std::map<std::string, std::filesystem::path> host;
        host[a] = v.put(a, 2 * kCluster - 24, 11);
        host[b] = v.put(b, 4 * kCluster - 100, 12);
        host[c] = v.put(c, 300, 13);
        host[d] = v.put(d, 4 * kCluster, 14);
        v.tool("mmd", "Old");
        v.tool("mmd", "Old/Sub");
        host[notes] = v.put("Old/" + notes, 400, 15);
        host[plan] = v.put("Old/Sub/" + plan, 1200, 16);
        ASSERT_TRUE(v.ok());

        // The script: a and b were written at once, so their clusters interleave; counted
        // from the first data cluster a file gets: a = 0, 2; b = 1, 3, 4, 10; c = 5; d = 6-9.
        const std::map<std::string, std::vector<std::uint32_t>> layout {{a, {0, 2}}, {b, {1, 3, 4, 10}}, {c, {5}}, {d, {6, 7, 8, 9}}};
        std::map<std::string, std::uint32_t> firsts;
        for (const auto& [name, offsets] : layout)
            firsts[name] = firstClusterOf(v.image(), name);
        const std::uint32_t base = firsts[a];
        {
            ImageEdit edit(v.image());
            ASSERT_EQ(base, edit.fat32() ? 3u : 2u);
            for (const auto& [name, offsets] : layout) {
                const auto content = test::readFile(host[name]);
                const auto entryAt = edit.entryOf(edit.rootOffset(), firsts[name]);
                std::vector<std::uint32_t> clusters;
                for (std::size_t i = 0; i < offsets.size(); ++i) {
                    clusters.push_back(base + offsets[i]);
                    const auto from = std::min(content.size(), i * kCluster);
                    edit.writeCluster(clusters.back(), std::span(content).subspan(from, std::min(kCluster, content.size() - from)));
                }
                edit.chain(clusters);
                edit.setFirstCluster(entryAt, clusters.front());
            }
            edit.save();
        }
        // mtools reads the files back as written: the layout is a sound one.
        for (const auto& [name, offsets] : layout) {
            const auto out = dir / "check.dat";
            std::filesystem::remove(out);
            ASSERT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mcopy -i " + quote(v.image()) + " " + quote("::" + name) + " " + quote(out)).status, 0);
            EXPECT_EQ(test::sha256File(out), test::sha256File(host[name])) << name;
        }
        // Windows deletes a folder by marking its own entry: the entries inside keep their first
        // byte, and every chain of the tree is freed.
        const auto oldCluster = firstClusterOf(v.image(), "Old");
        const std::vector<std::uint32_t> tree {oldCluster, firstClusterOf(v.image(), "Old/Sub"),
                                               firstClusterOf(v.image(), "Old/" + notes),
                                               firstClusterOf(v.image(), "Old/Sub/" + plan)};
        for (const auto& [name, offsets] : layout)
            v.tool("mdel", name);
        ASSERT_TRUE(v.ok());
        {
            ImageEdit edit(v.image());
            edit.markDeleted(edit.entryOf(edit.rootOffset(), oldCluster));
            for (const auto cl : tree)
                edit.freeChain(cl);
            edit.save();
        }
        const auto before = test::sha256File(v.image());

        FatRun run(v.image());
        ASSERT_TRUE(run.open());
        run.scan();
        const std::map<std::string, std::string> folders {{a, "X:\\"}, {b, "X:\\"}, {c, "X:\\"}, {d, "X:\\"},
                                                          {notes, "X:\\Old\\"}, {plan, "X:\\Old\\Sub\\"}};
        EXPECT_EQ(run.finds().size(), folders.size());
        const auto saveDir = dir / "quick";
        std::filesystem::create_directory(saveDir);
        for (const auto& [name, folder] : folders) {
            SCOPED_TRACE(name);
            const auto found = run.find(name, folder);
            ASSERT_TRUE(found);
            const bool interleaved = name == a || name == b;
            EXPECT_EQ(found->find.state, interleaved ? Recoverability::Rebuilt : Recoverability::Intact);
            bool rebuilt = false;
            EXPECT_EQ(restoredHash(run, *found, saveDir, &rebuilt), test::sha256File(host[name]));
            EXPECT_EQ(rebuilt, interleaved);
        }

        // The deep scan reaches the files that sit in a folder.
        deepScan(run);
        EXPECT_EQ(run.finds().size(), 2u);
        const auto deepDir = dir / "deep";
        std::filesystem::create_directory(deepDir);
        for (const auto& name : {notes, plan}) {
            SCOPED_TRACE(name);
            const auto found = run.find(name, folders.at(name));
            ASSERT_TRUE(found);
            EXPECT_EQ(restoredHash(run, *found, deepDir), test::sha256File(host[name]));
        }
        EXPECT_EQ(test::sha256File(v.image()), before);
    }
}

TEST(FatRebuildVolumes, DeletedFileFragmentedAroundALiveFileRestoresAsIcatDoes)
{
    if (!haveTools({"mkfs.fat", "mcopy", "mdel", "icat", "fls"}))
        GTEST_SKIP() << "mkfs.fat, mtools or The Sleuth Kit is missing";
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        TempDir dir;
        MtoolsVolume v(dir, kind.mkfs, kind.kib);
        v.put("first.bin", 500, 1);
        v.put("gap.bin", 1000, 2);
        v.put("live.bin", 700, 3);
        v.tool("mdel", "gap.bin");
        if (std::string_view(kind.what) == "FAT32") {
            // Forget FAT32's hint of the next free cluster (FSInfo, sector 1), as a system that
            // does not keep it would: the search starts at the front again.
            auto bytes = test::readFile(v.image());
            fattest::put(bytes, 512 + 492, 0xFFFFFFFF, 4);
            test::writeFile(v.image(), bytes);
        }
        // mtools fills the hole first, so this file goes around live.bin.
        const auto host = v.put("report.doc", 3000, 4);
        const auto chain = test::run("MTOOLS_SKIP_CHECK=1 mshowfat -i " + quote(v.image()) + " ::report.doc").out;
        ASSERT_EQ(std::count(chain.begin(), chain.end(), '<'), 2) << chain;
        v.tool("mdel", "report.doc");
        ASSERT_TRUE(v.ok());
        const auto before = test::sha256File(v.image());

        FatRun run(v.image());
        ASSERT_TRUE(run.open());
        run.scan();
        const auto found = run.find("\u00F5EPORT.DOC");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->find.state, Recoverability::Rebuilt);
        bool rebuilt = false;
        EXPECT_EQ(restoredHash(run, *found, dir.path(), &rebuilt), test::sha256File(host));
        EXPECT_TRUE(rebuilt);

        std::optional<std::uint64_t> inode;
        for (const auto& e : test::flsDeletedFiles(v.image()))
            if (foldKey(e.name) == "_eport.doc")  // fls shows the lost first character as "_"
                inode = e.address;
        ASSERT_TRUE(inode);
        const auto icat = dir / "icat.out";
        ASSERT_EQ(test::run("icat " + quote(v.image()) + " " + std::to_string(*inode) + " > " + quote(icat)).status, 0);
        EXPECT_EQ(test::sha256File(icat), test::sha256File(host));
        EXPECT_EQ(test::sha256File(v.image()), before);
    }
}

TEST(FatRebuildVolumes, AnImageOfAVolumeStoredAsAFileGivesNoFinds)
{
    if (!haveTools({"mkfs.fat", "mcopy", "mdel", "mmd"}))
        GTEST_SKIP() << "mkfs.fat or mtools is missing";
    TempDir dir;
    TempDir innerDir;
    // The inner volume: folders holding deleted files, with the outer volume's cluster size.
    MtoolsVolume inner(innerDir, "-F 16 -s 1", 4096);
    inner.tool("mmd", "Inner");
    inner.tool("mmd", "Inner/Deeper");
    inner.put("Inner/secret.doc", 3000, 7);
    inner.put("Inner/Deeper/plans.xls", 2000, 8);
    inner.tool("mdel", "Inner/secret.doc");
    inner.tool("mdel", "Inner/Deeper/plans.xls");
    ASSERT_TRUE(inner.ok());

    for (const bool deleteImage : {false, true}) {
        SCOPED_TRACE(deleteImage ? "image file deleted" : "image file live");
        TempDir outerDir;
        MtoolsVolume outer(outerDir, "-F 32 -s 1", 40960);
        outer.put("notes.txt", 800, 9);
        ASSERT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mcopy -i " + quote(outer.image()) + " " + quote(inner.image()) + " ::disk.img").status, 0);
        if (deleteImage)
            outer.tool("mdel", "disk.img");
        ASSERT_TRUE(outer.ok());
        FatRun run(outer.image());
        ASSERT_TRUE(run.open());
        deepScan(run);
        for (const auto& f : run.finds())
            ADD_FAILURE() << "a find from the stored image: " << f.find.folder << f.name;
    }
}

// A name of about fifty characters, different for every file.
std::string longName(int folder, int i)
{
    static const char* const kWords[] = {"Quarterly", "report", "budget", "holiday", "photo", "meeting", "notes", "draft"};
    return std::string(kWords[i % 8]) + " " + kWords[(i / 8 + folder) % 8] + " of folder " + std::to_string(folder) +
           " number " + std::to_string(1000 + i) + " final version.dat";
}

TEST(FatRebuildVolumes, FormattedOverFoldersOfHundredsOfLongNamedFilesComeBackUnderTheirFolders)
{
    if (!haveTools({"mkfs.fat", "mcopy", "mdel", "mmd", "mshowfat"}))
        GTEST_SKIP() << "mkfs.fat or mtools is missing";
    TempDir dir;
    MtoolsVolume v(dir, "-F 32 -s 1 -i 2026c003", 65536);
    constexpr int kFiles = 200;
    // The new volume's first files land on this, not on the old tree.
    v.put("PAD.BIN", 64 * 1024, 99);
    const std::vector<std::string> folders {"Projects", "Projects/Alpha", "Projects/Beta", "Photos"};
    for (const auto& f : folders)
        v.tool("mmd", f);
    struct File {
        std::string folder;  // volume path with "/"
        std::string name;
        std::string sha256;
    };
    std::vector<File> files;
    int folderNumber = 0;
    for (const auto& f : {std::string("Projects/Alpha"), std::string("Projects/Beta"), std::string("Photos")}) {
        ++folderNumber;
        const auto src = dir / ("src" + std::to_string(folderNumber));
        std::filesystem::create_directory(src);
        std::string names;
        for (int i = 0; i < kFiles; ++i) {
            const auto name = longName(folderNumber, i);
            const auto path = src / name;
            test::writeFile(path, test::randomBytes(200 + static_cast<std::size_t>(i * 97 % 5000), static_cast<std::uint32_t>(folderNumber * 1000 + i)));
            names += " " + quote(path);
            files.push_back({f, name, test::sha256File(path)});
        }
        // One mcopy for all: the folder grows into a new cluster whenever it is full, between
        // the files' data.
        ASSERT_EQ(test::run("MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 mcopy -i " + quote(v.image()) + names + " " + quote("::" + f + "/")).status, 0);
    }
    // Some are deleted before the format, as users do.
    for (std::size_t i = 0; i < files.size(); i += 9)
        v.tool("mdel", files[i].folder + "/" + files[i].name);
    ASSERT_TRUE(v.ok());
    // The old top-level folders' names go with the root; their clusters stand in for them.
    std::map<std::string, std::string> expectedFolder;
    for (const auto& top : {std::string("Projects"), std::string("Photos")})
        expectedFolder[top] = "X:\\Folder " + std::to_string(firstClusterOf(v.image(), top)) + "\\";
    expectedFolder["Projects/Alpha"] = expectedFolder["Projects"] + "Alpha\\";
    expectedFolder["Projects/Beta"] = expectedFolder["Projects"] + "Beta\\";

    ASSERT_EQ(test::run("PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.fat -F 32 -s 1 -i 2026c004 " + quote(v.image())).status, 0);
    v.put("New notes.txt", 3000, 200);
    v.put("Fresh start.doc", 5000, 201);
    ASSERT_TRUE(v.ok());
    const auto before = test::sha256File(v.image());

    FatRun run(v.image());
    ASSERT_TRUE(run.open());
    deepScan(run);
    std::size_t listed = 0;
    std::size_t whole = 0;
    const auto saveDir = dir / "saved";
    std::filesystem::create_directory(saveDir);
    for (const auto& f : files) {
        const auto found = run.find(f.name, expectedFolder[f.folder]);
        if (!found)
            continue;
        ++listed;
        whole += restoredHash(run, *found, saveDir) == f.sha256 ? 1 : 0;
    }
    const std::size_t all = files.size();
    EXPECT_GE(listed * 100, all * 95) << listed << " of " << all << " listed under their folders";
    EXPECT_GE(whole * 100, all * 90) << whole << " of " << all << " restored byte for byte";
    EXPECT_EQ(test::sha256File(v.image()), before);

    // mkfs.fat leaves the never-written parts of the image as holes, which the deep scan passes
    // over unread: the same volume with every byte written out (as a device, or an image made
    // by dd) gives the same finds.
    const auto dense = dir / "dense.img";
    ASSERT_EQ(test::run("cp --sparse=never " + quote(v.image()) + " " + quote(dense)).status, 0);
    FatRun denseRun(dense);
    ASSERT_TRUE(denseRun.open());
    deepScan(denseRun);
    const auto described = [](const FatRun& r) {
        std::vector<std::string> out;
        for (const auto& f : r.finds())
            out.push_back(f.find.folder + f.name + " " + std::to_string(f.find.locator) + " " + std::to_string(f.find.size));
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto sparseFinds = described(run);
    EXPECT_GE(sparseFinds.size(), listed);
    EXPECT_EQ(sparseFinds, described(denseRun));
}

// A folder whose entry lies past its parent's first cluster: a live parent is read along its
// chain; a parent that cannot be read leaves the folder's own number, never a shorter path.
TEST(FatRebuildVolumes, DeepPathsOfFoldersNamedPastTheirParentsFirstCluster)
{
    if (!haveTools({"mkfs.fat", "mcopy", "mdel", "mmd"}))
        GTEST_SKIP() << "mkfs.fat or mtools is missing";
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        TempDir dir;
        MtoolsVolume v(dir, kind.mkfs, kind.kib);
        v.tool("mmd", "Big");
        for (int i = 0; i < 12; ++i)
            v.put("Big/A file with a long name " + std::to_string(i) + ".txt", 100, static_cast<unsigned>(30 + i));
        v.tool("mmd", "Big/Old");
        const auto host = v.put("Big/Old/kept report.doc", 2500, 50);
        v.tool("mdel", "Big/Old/kept report.doc");
        ASSERT_TRUE(v.ok());
        const auto bigCluster = firstClusterOf(v.image(), "Big");
        const auto oldCluster = firstClusterOf(v.image(), "Big/Old");
        {
            ImageEdit edit(v.image());
            // Old's entry lies past Big's first cluster.
            ASSERT_GE(edit.next(bigCluster), 2u);
            const std::uint64_t first = edit.clusterOffset(bigCluster);
            for (std::uint64_t at = first; at < first + edit.clusterBytes(); at += 32)
                ASSERT_NE(edit.firstCluster(at), oldCluster);
        }
        FatRun run(v.image());
        ASSERT_TRUE(run.open());
        deepScan(run);
        const auto found = run.find("kept report.doc");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->find.folder, "X:\\Big\\Old\\");
        EXPECT_EQ(restoredHash(run, *found, dir.path()), test::sha256File(host));

        // Big's first cluster written over: Old cannot be placed, and says so.
        {
            ImageEdit edit(v.image());
            edit.writeCluster(bigCluster, test::randomBytes(edit.clusterBytes(), 77));
            edit.save();
        }
        FatRun damaged(v.image());
        ASSERT_TRUE(damaged.open());
        deepScan(damaged);
        const auto lost = damaged.find("kept report.doc");
        ASSERT_TRUE(lost);
        EXPECT_EQ(lost->find.folder, "X:\\Folder " + std::to_string(oldCluster) + "\\");
    }
}

}  // namespace
}  // namespace tallowin
