// Whole disks on the command line: an MBR with an extended partition and logical ones, and a GPT,
// each holding FAT16, FAT32 and NTFS partitions with deleted files. Every partition is listed,
// scanned and recovered byte for byte as a drive of its own, and the disk never changes; a
// damaged primary GPT header falls back to the backup; an entry past the disk's end is refused.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "disk_image.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

using disktest::Fs;
using disktest::PartitionPlan;
using test::quote;

struct ListedPartition {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::string type;
    std::string fileSystem;
};

// The rows of `info DISK`: number -> row.
std::map<int, ListedPartition> listedPartitions(const std::string& out)
{
    std::map<int, ListedPartition> rows;
    std::istringstream in(out);
    std::string line;
    bool table = false;
    while (std::getline(in, line)) {
        if (line.starts_with("Number\t")) {
            table = true;
            continue;
        }
        if (!table)
            continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        if (fields.size() != 5)
            continue;
        rows[std::stoi(fields[0])] = {std::stoull(fields[1]), std::stoull(fields[2]), fields[3], fields[4]};
    }
    return rows;
}

std::string fsName(Fs fs)
{
    return fs == Fs::Fat16 ? "FAT16" : fs == Fs::Fat32 ? "FAT32" : "NTFS";
}

class DiskPartitions : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!disktest::haveDiskTools())
            GTEST_SKIP() << "needs root, sfdisk, mkfs.fat, mtools, mkntfs and ntfs-3g";
        env_ = "XDG_CONFIG_HOME=" + quote(dir_ / "config") + " XDG_CACHE_HOME=" + quote(dir_ / "cache") + " ";
    }
    test::CommandResult cli(const std::string& args)
    {
        return test::run(env_ + quote(TALLOWIN_CLI) + " --no-auto-drives " + args);
    }

    // Every planned partition is listed as what it holds, then recovered whole through DISK#N
    // (and through --partition N for the first), while the disk keeps its hash.
    void expectEveryPartitionRecovered(const std::filesystem::path& disk, const std::vector<PartitionPlan>& plans)
    {
        const auto hash = test::sha256File(disk);
        const auto info = cli("info " + quote(disk));
        ASSERT_EQ(info.status, 0) << info.out << info.err;
        const auto listed = listedPartitions(info.out);
        for (const auto& plan : plans) {
            ASSERT_TRUE(listed.contains(plan.number)) << plan.number << "\n" << info.out;
            const auto& row = listed.at(plan.number);
            EXPECT_EQ(row.start, plan.start * 512) << plan.number;
            EXPECT_EQ(row.size, plan.sectors * 512) << plan.number;
            EXPECT_EQ(row.fileSystem, fsName(plan.fs)) << plan.number;
        }
        bool first = true;
        for (const auto& plan : plans) {
            SCOPED_TRACE("partition " + std::to_string(plan.number));
            const auto out = dir_ / ("saved" + std::to_string(plan.number));
            const auto source = first ? "--partition " + std::to_string(plan.number) + " " + quote(disk)
                                      : quote(disk.string() + "#" + std::to_string(plan.number));
            first = false;
            const auto r = cli("recover --to " + quote(out) + " " + source);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            const auto counts = test::recoveryCounts(r.out);
            EXPECT_GE(counts.restored, plan.deleted.size()) << r.out;
            const auto saved = disktest::savedFiles(out);
            for (const auto& f : plan.deleted) {
                ASSERT_TRUE(saved.contains(f.name)) << f.name << " not saved; " << r.out << r.err;
                EXPECT_EQ(saved.at(f.name), f.sha256) << f.name;
            }
            // Nothing of another partition: each one's names carry its number.
            for (const auto& [name, sha] : saved)
                EXPECT_NE(name.find(std::to_string(plan.number)), std::string::npos) << name << " came from elsewhere";
        }
        EXPECT_EQ(test::sha256File(disk), hash) << "the disk was changed";
    }

    test::TempDir dir_;
    std::string env_;
};

// sfdisk scripts in 512-byte sectors.
constexpr std::uint64_t kMbrDiskSectors = 139264;  // 68 MiB
const char* const kMbrTable =
    "label: dos\n"
    "start=2048, size=32768, type=6\n"
    "start=34816, size=100352, type=5\n"
    "start=36864, size=24576, type=7\n"
    "start=63488, size=71680, type=c\n";

TEST_F(DiskPartitions, MbrWithLogicalPartitionsIsReadPartitionByPartition)
{
    std::vector<PartitionPlan> plans {{1, 2048, 32768, Fs::Fat16, {}},
                                      {5, 36864, 24576, Fs::Ntfs, {}},
                                      {6, 63488, 71680, Fs::Fat32, {}}};
    const auto disk = dir_ / "disk.img";
    ASSERT_TRUE(disktest::makeDisk(disk, kMbrDiskSectors, kMbrTable, plans, 11));
    expectEveryPartitionRecovered(disk, plans);

    // The extended partition is listed as the container it is, and never read as a drive.
    const auto info = cli("info " + quote(disk));
    const auto listed = listedPartitions(info.out);
    ASSERT_TRUE(listed.contains(2));
    EXPECT_EQ(listed.at(2).fileSystem, "extended");
    const auto extended = cli("scan " + quote(disk.string() + "#2"));
    EXPECT_EQ(extended.status, 3) << extended.err;
    const auto missing = cli("scan " + quote(disk.string() + "#9"));
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("no partition 9"), std::string::npos) << missing.err;
    // A disk of several readable partitions, none named: the user is told how to name one.
    const auto unnamed = cli("scan " + quote(disk));
    EXPECT_EQ(unnamed.status, 2);
    EXPECT_NE(unnamed.err.find("#N"), std::string::npos) << unnamed.err;
    // info of one partition is that volume's.
    const auto one = cli("info " + quote(disk.string() + "#6"));
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("FsKind: 32"), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("PartitionStart: " + std::to_string(63488 * 512)), std::string::npos) << one.out;
}

constexpr std::uint64_t kGptDiskSectors = 135168;  // 66 MiB: the backup table fits behind the last partition
const char* const kGptTable =
    "label: gpt\n"
    "start=2048, size=32768, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"
    "start=34816, size=24576, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"
    "start=59392, size=71680, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n";

TEST_F(DiskPartitions, GptIsReadAndItsBackupHeaderServesWhenThePrimaryIsDamaged)
{
    std::vector<PartitionPlan> plans {{1, 2048, 32768, Fs::Fat16, {}},
                                      {2, 34816, 24576, Fs::Ntfs, {}},
                                      {3, 59392, 71680, Fs::Fat32, {}}};
    const auto disk = dir_ / "gpt.img";
    ASSERT_TRUE(disktest::makeDisk(disk, kGptDiskSectors, kGptTable, plans, 23));
    const auto info = cli("info " + quote(disk));
    EXPECT_NE(info.out.find("PartitionTable: GPT\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Basic data"), std::string::npos) << info.out;
    expectEveryPartitionRecovered(disk, plans);

    // One byte of the primary header's disk GUID changed: its CRC no longer holds.
    {
        std::fstream f(disk, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(512 + 56);
        f.put('\x5A');
    }
    const auto damaged = cli("info " + quote(disk));
    EXPECT_EQ(damaged.status, 0) << damaged.err;
    EXPECT_NE(damaged.out.find("PartitionTable: GPT (backup header)"), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.err.find("backup"), std::string::npos) << damaged.err;
    EXPECT_EQ(listedPartitions(damaged.out).size(), 3u) << damaged.out;
    const auto out = dir_ / "from-backup";
    const auto r = cli("recover --to " + quote(out) + " " + quote(disk.string() + "#3"));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto saved = disktest::savedFiles(out);
    for (const auto& f : plans[2].deleted)
        EXPECT_EQ(saved.count(f.name) ? saved.at(f.name) : "", f.sha256) << f.name;
}

// An entry that runs past the disk's end is refused: listed as refused, named in a message, and
// never scanned, while the partitions inside the disk still are.
TEST_F(DiskPartitions, EntryPastTheDiskEndIsRefused)
{
    std::vector<PartitionPlan> plans {{1, 2048, 32768, Fs::Fat16, {}}};
    const auto disk = dir_ / "short.img";
    // sfdisk checks its own scripts against the disk, so the table is written for a larger disk
    // and the image cut short after: a disk image that ddrescue gave up on, say.
    ASSERT_TRUE(disktest::makeDisk(disk, 139264, "label: dos\nstart=2048, size=32768, type=6\nstart=34816, size=100000, type=7\n",
                                   plans, 31));
    std::filesystem::resize_file(disk, 40000 * 512);
    const auto info = cli("info " + quote(disk));
    EXPECT_EQ(info.status, 0) << info.err;
    const auto listed = listedPartitions(info.out);
    ASSERT_TRUE(listed.contains(2)) << info.out;
    EXPECT_EQ(listed.at(2).fileSystem, "refused");
    EXPECT_NE(info.err.find("Partition 2 runs past the end of the disk"), std::string::npos) << info.err;
    const auto scan = cli("scan " + quote(disk.string() + "#2"));
    EXPECT_EQ(scan.status, 3);
    EXPECT_NE(scan.err.find("runs past the end"), std::string::npos) << scan.err;
    // The disk's one readable partition is the drive when none is named.
    const auto out = dir_ / "saved";
    const auto r = cli("recover --to " + quote(out) + " " + quote(disk));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto saved = disktest::savedFiles(out);
    for (const auto& f : plans[0].deleted)
        EXPECT_EQ(saved.count(f.name) ? saved.at(f.name) : "", f.sha256) << f.name;
}

TEST_F(DiskPartitions, DiskWithNothingReadableSaysSo)
{
    const auto disk = dir_ / "empty.img";
    std::vector<PartitionPlan> none;
    ASSERT_TRUE(disktest::makeDisk(disk, 40960, "label: dos\nstart=2048, size=30000, type=83\n", none, 0));
    for (const auto& command : {"info ", "scan "}) {
        const auto r = cli(command + quote(disk));
        EXPECT_EQ(r.status, 3) << command;
        EXPECT_NE(r.err.find("The disk's partitions hold no FAT or NTFS file system."), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace tallowin
