// NTFS volumes far beyond 2 TiB, in memory: the MFT and a deleted file's clusters lie beyond
// sector 2^32 (and, with 4 KiB clusters, beyond cluster 2^32). The quick scan, the deep scan
// and the restore must address them with 64-bit arithmetic all the way: copies with other
// names and other bytes lie where any 32-bit cut of a byte offset, sector or cluster number
// would land, so a cut shows as a wrong find or wrong bytes. Also the memory budget of the
// MFT image for MFTs above 2 and 4 GiB.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/mft_scan.h"
#include "engine/ntfs/ntfs_deep_scan.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_restore.h"
#include "support/restore_text.h"
#include "support/test_support.h"
#include "unit/ntfs_test_volume.h"

namespace tallowin {
namespace {

using test::RecordBuilder;

constexpr std::uint64_t kGiB = std::uint64_t {1} << 30;
constexpr std::uint64_t kMiB = std::uint64_t {1} << 20;
constexpr std::uint64_t kTwo32 = std::uint64_t {1} << 32;

// A huge volume that is zero except for a few pieces of bytes at given offsets.
struct SparseBytes {
    std::map<std::uint64_t, std::vector<std::byte>> pieces;  // by offset; never overlapping
    std::uint64_t size = 0;
    std::uint32_t sectorSize = 512;

    // Whether [offset, offset + length) touches a piece.
    [[nodiscard]] bool overlaps(std::uint64_t offset, std::uint64_t length) const
    {
        for (const auto& [at, bytes] : pieces)
            if (offset < at + bytes.size() && at < offset + length)
                return true;
        return false;
    }
};

class SparseVolume final : public platform::RawVolume {
public:
    explicit SparseVolume(std::shared_ptr<const SparseBytes> data) : data_(std::move(data)) {}
    bool readAt(std::uint64_t offset, std::span<std::byte> out) override
    {
        if (offset % data_->sectorSize != 0 || out.size() % data_->sectorSize != 0)
            return false;
        if (offset >= data_->size)
            return out.empty();
        std::fill(out.begin(), out.end(), std::byte {0});
        for (const auto& [at, bytes] : data_->pieces) {
            const std::uint64_t from = std::max(at, offset);
            const std::uint64_t to = std::min(at + bytes.size(), offset + out.size());
            if (from < to)
                std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from - at), to - from,
                            out.begin() + static_cast<std::ptrdiff_t>(from - offset));
        }
        return true;
    }
    [[nodiscard]] std::uint32_t logicalSectorSize() const override { return data_->sectorSize; }
    [[nodiscard]] std::uint64_t size() const override { return data_->size; }

private:
    std::shared_ptr<const SparseBytes> data_;
};

// Where a volume of this geometry keeps its MFT and the deleted file: the deep scan probes
// every `step`-th cluster, and the MFT begins 4 clusters before probe number `probe`.
struct FarGeometry {
    const char* what;
    std::uint32_t bytesPerSector;
    std::uint8_t sectorsPerCluster;
    std::uint32_t recordSize;
    std::uint64_t step;
    std::uint64_t probe;
};

constexpr std::uint32_t kRecords = 64;
constexpr std::uint32_t kFolderRecord = 30;
constexpr std::uint32_t kFileRecord = 40;

// A volume of 2000 × step clusters whose MFT (64 records) lies far out: record 30 is the
// folder "far" in the root, record 40 the deleted file far.bin in it, with its data in two
// extents (beyond the MFT and near the volume's end). Copies of the MFT and of the data, with
// the file named decoy.bin, the MFT one cluster shorter and other bytes, lie at every place a
// 32-bit cut of the byte offset, the sector number or the cluster number would lead to.
struct FarVolume {
    explicit FarVolume(const FarGeometry& g)
        : geometry(g),
          bytesPerCluster(std::uint64_t {g.bytesPerSector} * g.sectorsPerCluster),
          clusterCount(kDeepSamples * g.step),
          mftCluster(g.probe * g.step - 4),
          mftClusters(kRecords * g.recordSize / bytesPerCluster),
          extents({{mftCluster + 1000, 3}, {clusterCount - 5000, 2}}),
          fileSize(4 * bytesPerCluster + 321),
          data(std::make_shared<SparseBytes>())
    {
        data->size = clusterCount * bytesPerCluster;
        data->sectorSize = g.bytesPerSector;
        const auto boot = test::ntfsBootSector(static_cast<std::uint16_t>(g.bytesPerSector), g.sectorsPerCluster,
                                               clusterCount * g.sectorsPerCluster, mftCluster);
        place(0, boot);

        place(mftCluster * bytesPerCluster, mftImage(mftClusters, u"far.bin"));
        for (std::size_t i = 0; i < extents.size(); ++i) {
            const auto bytes = test::randomBytes(extents[i].second * bytesPerCluster, static_cast<std::uint32_t>(i + 1));
            place(extents[i].first * bytesPerCluster, bytes);
            content.insert(content.end(), bytes.begin(), bytes.end());
        }
        content.resize(fileSize);

        // The copies where a cut address would read.
        const auto decoyMft = mftImage(mftClusters - 1, u"decoy.bin");
        std::vector<std::pair<std::uint64_t, std::vector<std::byte>>> decoys;
        for (const auto offset : cutOffsets(mftCluster * bytesPerCluster))
            decoys.emplace_back(offset, decoyMft);
        for (std::size_t i = 0; i < extents.size(); ++i)
            for (const auto offset : cutOffsets(extents[i].first * bytesPerCluster))
                decoys.emplace_back(offset, test::randomBytes(extents[i].second * bytesPerCluster, static_cast<std::uint32_t>(i + 100)));
        for (auto& [offset, bytes] : decoys)
            if (!data->pieces.contains(offset))
                place(offset, std::move(bytes));
    }

    // Byte offsets a 32-bit cut of the byte offset, the sector or the cluster of `offset` gives.
    [[nodiscard]] std::set<std::uint64_t> cutOffsets(std::uint64_t offset) const
    {
        std::set<std::uint64_t> out {offset % kTwo32, offset / geometry.bytesPerSector % kTwo32 * geometry.bytesPerSector,
                                     offset / bytesPerCluster % kTwo32 * bytesPerCluster};
        out.erase(offset);
        return out;
    }

    [[nodiscard]] std::vector<std::byte> mftImage(std::uint64_t describedClusters, const std::u16string& fileName) const
    {
        std::vector<std::vector<std::byte>> records(kRecords);
        records[0] = RecordBuilder(1, geometry.recordSize)
                         .standardInformation(0)
                         .fileName(5, u"$MFT")
                         .nonResidentData(describedClusters * bytesPerCluster, test::encodeRunList({{mftCluster, describedClusters}}))
                         .build();
        records[5] = RecordBuilder(3, geometry.recordSize).standardInformation(0).fileName(5, u".").indexRoot().build();
        records[kFolderRecord] = RecordBuilder(3, geometry.recordSize).standardInformation(0).fileName(5, u"far").indexRoot().build();
        records[kFileRecord] = RecordBuilder(0, geometry.recordSize)
                                   .standardInformation(0)
                                   .fileName(kFolderRecord, fileName)
                                   .nonResidentData(fileSize, test::encodeRunList(extents))
                                   .build();
        // Every other record is a file in use, so that every cluster of the MFT begins with a
        // record and the deep scan sees one unbroken region.
        std::vector<std::byte> image;
        for (std::uint32_t n = 0; n < kRecords; ++n) {
            auto& r = records[n];
            if (r.empty())
                r = RecordBuilder(1, geometry.recordSize)
                        .standardInformation(0)
                        .fileName(5, u"used.dat")
                        .residentData(test::bytesOf({1}))
                        .build();
            test::putLE(r, 0x2C, n, 4);
            image.insert(image.end(), r.begin(), r.end());
        }
        image.resize(mftClusters * bytesPerCluster);
        return image;
    }

    void place(std::uint64_t offset, std::vector<std::byte> bytes)
    {
        // A cut address that lands on the boot sector or another piece would make a wrong
        // fixture, not a wrong engine.
        ASSERT_FALSE(data->overlaps(offset, bytes.size())) << geometry.what << ": piece at " << offset;
        data->pieces.emplace(offset, std::move(bytes));
    }

    // A drive X: over the volume, and what a scan and a restore need around it.
    struct Run {
        explicit Run(const FarVolume& v)
            : h(std::make_shared<test::VolumeBytes>()),
              volume([data = v.data](std::string_view) { return std::make_unique<SparseVolume>(data); },
                     [](std::string_view) { return true; })
        {
            volume.state.Drive = "X:";
        }
        ScanContext context() { return {volume, h.results, h.ScanActive, h.pump, h.progress, h.files}; }
        ReadContext reader() { return {volume, h.ScanActive, h.pump}; }

        test::NtfsHarness h;
        VolumeAccess volume;
        test::TempDir saveDir;
    };

    FarGeometry geometry;
    std::uint64_t bytesPerCluster;
    std::uint64_t clusterCount;
    std::uint64_t mftCluster;
    std::uint64_t mftClusters;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;
    std::uint64_t fileSize;
    std::vector<std::byte> content;  // far.bin's bytes
    std::shared_ptr<SparseBytes> data;
};

constexpr FarGeometry kFarGeometries[] = {
    // 512-byte sectors, 4 KiB clusters: MFT and data beyond sector 2^32 (byte 2^41).
    {"beyond sector 2^32", 512, 8, 1024, (std::uint64_t {1} << 19) + 7, 1025},
    // The same, beyond cluster 2^32 (byte 2^44, sector 2^35).
    {"beyond cluster 2^32", 512, 8, 1024, (std::uint64_t {1} << 22) + 7, 1025},
    // 4 KiB sectors and records, one sector per cluster: sector numbers beyond 2^32.
    {"4 KiB sectors beyond sector 2^32", 4096, 1, 4096, (std::uint64_t {1} << 22) + 7, 1025},
};

// The finds of a scan by name.
std::map<std::string, Find> findsByName(const ResultsStore& store)
{
    std::map<std::string, Find> out;
    for (const auto& [name, find] : test::allFinds(store))
        out.emplace(name, find);
    return out;
}

// Checks that the scan listed far.bin alone, in its folder, and that its restore gives exactly
// the bytes of its far clusters.
void expectFarFileRestored(const FarVolume& v, FarVolume::Run& run, const char* scan)
{
    const auto finds = findsByName(run.h.results);
    ASSERT_EQ(finds.size(), 1u) << v.geometry.what << ", " << scan << ": " << (finds.empty() ? "" : finds.begin()->first);
    const auto& [name, find] = *finds.begin();
    EXPECT_EQ(name, "far.bin") << v.geometry.what << ", " << scan;
    EXPECT_EQ(find.folder, "X:\\far\\") << v.geometry.what << ", " << scan;
    EXPECT_EQ(find.size, v.fileSize) << v.geometry.what << ", " << scan;

    run.h.ScanActive = true;  // as the recovery run sets it
    const auto r = test::restoreInto(run.reader(), run.h.ntfs, {name, find}, run.saveDir.path());
    ASSERT_EQ(r.status, RestoreStatus::Restored) << v.geometry.what << ", " << scan << ": " << test::describe(r);
    EXPECT_EQ(test::readFile(r.target), v.content) << v.geometry.what << ", " << scan;
}

TEST(NtfsLargeVolume, QuickScanAndRestoreAddressTheFarClusters)
{
    for (const auto& g : kFarGeometries) {
        const FarVolume v(g);
        if (::testing::Test::HasFatalFailure())
            return;
        FarVolume::Run run(v);
        ASSERT_EQ(run.volume.GetFileSystem("X:"), kFsNtfs) << g.what;
        ASSERT_TRUE(ReadNTFSGeometry(run.volume, run.h.ntfs, {})) << g.what;
        EXPECT_EQ(run.volume.state.SectorCount, v.clusterCount * g.sectorsPerCluster) << g.what;
        EXPECT_EQ(run.volume.state.ClusterCount, v.clusterCount) << g.what;
        EXPECT_EQ(run.h.ntfs.MFTStart, v.mftCluster) << g.what;
        ASSERT_TRUE(LocateMFT(run.volume, run.h.ntfs)) << g.what;
        EXPECT_EQ(run.h.ntfs.MFTRecordSize, g.recordSize) << g.what;
        EXPECT_EQ(run.h.ntfs.MFTRunStart, (std::vector<std::uint64_t> {v.mftCluster})) << g.what;
        EXPECT_EQ(run.h.ntfs.MFTRunLength, (std::vector<std::uint64_t> {v.mftClusters})) << g.what;

        auto ctx = run.context();
        NTFSFind1(ctx, run.h.ntfs, Sender::QuickScan);
        EXPECT_EQ(run.h.ntfs.MFTSize, v.mftClusters * v.bytesPerCluster) << g.what;
        expectFarFileRestored(v, run, "quick scan");
        const auto finds = findsByName(run.h.results);
        if (!finds.empty()) {
            EXPECT_EQ(finds.begin()->second.locator, kFileRecord * g.recordSize) << g.what;
        }
    }
}

TEST(NtfsLargeVolume, DeepScanFindsTheFarRecordsAndRestoresFromThem)
{
    for (const auto& g : kFarGeometries) {
        const FarVolume v(g);
        if (::testing::Test::HasFatalFailure())
            return;
        FarVolume::Run run(v);
        ASSERT_TRUE(ReadNTFSGeometry(run.volume, run.h.ntfs, {})) << g.what;
        ASSERT_TRUE(LocateMFT(run.volume, run.h.ntfs)) << g.what;
        auto ctx = run.context();
        NTFSFind2(ctx, run.h.ntfs, Sender::AdvancedScan);
        // The one region found is the MFT, edge to edge.
        EXPECT_EQ(run.h.ntfs.MFTRunStart, (std::vector<std::uint64_t> {v.mftCluster})) << g.what;
        EXPECT_EQ(run.h.ntfs.MFTRunLength, (std::vector<std::uint64_t> {v.mftClusters})) << g.what;
        expectFarFileRestored(v, run, "deep scan");
    }
}

TEST(NtfsLargeVolume, ImageLimitForMftsAboveTwoAndFourGiB)
{
    struct Case { std::uint64_t mftSize, available, limit; };
    const Case cases[] = {
        {3 * kGiB, 16 * kGiB, 3 * kGiB},                            // no cut while memory suffices
        {5 * kGiB, 16 * kGiB, 5 * kGiB},
        {5 * kGiB, 5 * kGiB + 200 * kMiB, 5 * kGiB},                // exactly the reserve left
        {5 * kGiB + 1, 5 * kGiB + 200 * kMiB, 5 * kGiB},            // one byte more is cut
        {5 * kGiB, 3 * kGiB, 3 * kGiB - 200 * kMiB},                // the available memory less the reserve
        {kTwo32 + 4096, kTwo32, kTwo32 - 200 * kMiB},
        {std::uint64_t {1} << 40, std::uint64_t {1} << 41, std::uint64_t {1} << 40},
        {std::uint64_t {1} << 40, 100 * kMiB, 128 * kMiB},          // the floor
    };
    for (const auto& c : cases)
        EXPECT_EQ(mftImageLimit(c.mftSize, c.available), c.limit) << c.mftSize << " with " << c.available;
}

// A quick scan whose image budget holds the first 16 clusters (64 records) of an MFT of 128
// records in two extents: the image keeps the start of the MFT, every kept record at record
// number × record size, and what lies beyond is not scanned.
TEST(NtfsLargeVolume, BudgetCutKeepsTheStartOfTheMftAtItsRecordNumbers)
{
    constexpr std::uint64_t kCluster = 4096;
    auto deleted = [](std::uint64_t parent, const std::u16string& name, std::uint64_t cluster) {
        return RecordBuilder(0)
            .standardInformation(0)
            .fileName(parent, name)
            .nonResidentData(100, test::encodeRunList({{cluster, 1}}))
            .build();
    };
    std::vector<std::vector<std::byte>> records(128);
    records[0] = RecordBuilder(1)
                     .standardInformation(0)
                     .fileName(5, u"$MFT")
                     .nonResidentData(128 * 1024, test::encodeRunList({{4, 8}, {100, 24}}))
                     .build();
    records[5] = RecordBuilder(3).standardInformation(0).fileName(5, u".").indexRoot().build();
    records[30] = deleted(5, u"first extent.txt", 200);
    records[50] = RecordBuilder(3).standardInformation(0).fileName(5, u"kept").indexRoot().build();
    records[55] = deleted(50, u"second extent.txt", 201);  // in the second extent, still kept
    records[60] = deleted(90, u"folder cut off.txt", 202);
    records[63] = deleted(5, u"last kept.txt", 203);
    records[64] = deleted(5, u"first cut.txt", 204);
    records[90] = RecordBuilder(3).standardInformation(0).fileName(5, u"cut").indexRoot().build();
    records[127] = deleted(5, u"last.txt", 205);

    auto data = std::make_shared<test::VolumeBytes>();
    data->bytes.resize(256 * kCluster);
    const auto boot = test::ntfsBootSector(512, 8, 256 * 8, 4);
    std::copy(boot.begin(), boot.end(), data->bytes.begin());
    for (std::size_t n = 0; n < records.size(); ++n) {
        const std::uint64_t cluster = n < 32 ? 4 + n / 4 : 100 + (n - 32) / 4;
        const auto at = static_cast<std::ptrdiff_t>(cluster * kCluster + n % 4 * 1024);
        std::copy(records[n].begin(), records[n].end(), data->bytes.begin() + at);
    }
    for (std::uint64_t c = 200; c <= 205; ++c)
        std::fill_n(data->bytes.begin() + static_cast<std::ptrdiff_t>(c * kCluster), 100, static_cast<std::byte>(c));

    test::NtfsHarness h(data);
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    auto ctx = h.context();
    NTFSFind1(ctx, h.ntfs, Sender::QuickScan, 16 * kCluster);
    EXPECT_EQ(h.ntfs.MFTSize, 16 * kCluster);
    EXPECT_EQ(h.ntfs.MFTRunStart, (std::vector<std::uint64_t> {4, 100}));
    EXPECT_EQ(h.ntfs.MFTRunLength, (std::vector<std::uint64_t> {8, 8}));

    const std::map<std::string, std::pair<std::uint64_t, std::string>> expected {
        {"first extent.txt", {30 * 1024, "X:\\"}},
        {"second extent.txt", {55 * 1024, "X:\\kept\\"}},
        {"last kept.txt", {63 * 1024, "X:\\"}},
    };
    std::map<std::string, std::pair<std::uint64_t, std::string>> found;
    for (const auto& [name, f] : findsByName(h.results))
        found[name] = {f.locator, f.folder};
    EXPECT_EQ(found, expected);

    // Each locator is its own record: the restore reads that record's cluster.
    const std::map<std::string, std::uint64_t> clusterOf {{"first extent.txt", 200}, {"second extent.txt", 201}, {"last kept.txt", 203}};
    test::TempDir saveDir;
    for (const auto& [name, f] : findsByName(h.results)) {
        if (!clusterOf.contains(name))
            continue;
        h.ScanActive = true;
        const auto r = test::restoreInto(h.reader(), h.ntfs, {name, f}, saveDir.path());
        ASSERT_EQ(r.status, RestoreStatus::Restored) << name << ": " << test::describe(r);
        EXPECT_EQ(test::readFile(r.target), std::vector<std::byte>(100, static_cast<std::byte>(clusterOf.at(name)))) << name;
    }
}

// An MFT whose extent list describes more than 4 GiB (4 GiB + 8 KiB: a size cut to 32 bits
// would leave two clusters) is held to the budget, from its start.
TEST(NtfsLargeVolume, MftAboveFourGiBIsCutToTheBudget)
{
    constexpr std::uint64_t kCluster = 4096;
    const std::uint64_t mftClusters = kTwo32 / kCluster + 2;
    std::vector<std::vector<std::byte>> records(64);
    records[0] = RecordBuilder(1)
                     .standardInformation(0)
                     .fileName(5, u"$MFT")
                     .nonResidentData(mftClusters * kCluster, test::encodeRunList({{4, mftClusters}}))
                     .build();
    records[40] = RecordBuilder(0).standardInformation(0).fileName(5, u"in budget.txt").residentData(test::bytesOf({1, 2, 3})).build();
    auto data = test::syntheticVolume(std::move(records));
    data->virtualSize = (mftClusters + 100) * kCluster;
    const auto boot = test::ntfsBootSector(512, 8, (mftClusters + 100) * 8, test::kMftCluster);
    std::copy(boot.begin(), boot.end(), data->bytes.begin());

    test::NtfsHarness h(data);
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    ASSERT_EQ(h.ntfs.MFTRunLength, (std::vector<std::uint64_t> {mftClusters}));
    auto ctx = h.context();
    NTFSFind1(ctx, h.ntfs, Sender::QuickScan, 16 * kCluster);
    EXPECT_EQ(h.ntfs.MFTSize, 16 * kCluster);
    EXPECT_EQ(h.ntfs.MFTRunLength, (std::vector<std::uint64_t> {16}));
    const auto finds = findsByName(h.results);
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds.begin()->first, "in budget.txt");
    EXPECT_EQ(finds.begin()->second.locator, 40u * 1024);
}

}  // namespace
}  // namespace tallowin
