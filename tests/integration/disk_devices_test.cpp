// Whole disks as Linux block devices. A disk the kernel made no partition devices for (a loop
// device set up without partition scanning; a whole disk in a made-up /sys) has each partition
// holding FAT or NTFS lettered as a drive of its own; and a save folder on a partition of the
// disk being scanned is refused however the kernel reaches that partition (a partition device of
// a loop device over the image, a loop device with an offset), while the disk never changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "disk_image.h"
#include "engine/volume/volume_state.h"
#include "platform/drive_backend.h"
#include "platform/drive_table.h"
#include "platform/system.h"
#include "scan/disk_drives.h"
#include "scan/scan_session.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

using disktest::Fs;
using disktest::PartitionPlan;
using test::quote;

// FAT16 in a primary partition, NTFS in a logical one, and a logical partition of a kind we do
// not read (nothing in it), in 512-byte sectors.
constexpr std::uint64_t kDiskSectors = 139264;
const char* const kTable =
    "label: dos\n"
    "start=2048, size=32768, type=6\n"
    "start=34816, size=104448, type=5\n"
    "start=36864, size=71680, type=7\n"
    "start=110592, size=24576, type=83\n";

void writeText(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

// A loop device over an image, read only, detached when it goes.
struct LoopDevice {
    std::string path;
    LoopDevice(const std::filesystem::path& image, const std::string& options)
    {
        const auto r = test::run("losetup -r -f --show " + options + " " + quote(image));
        if (r.status == 0 && !r.out.empty())
            path = r.out.substr(0, r.out.find('\n'));
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    ~LoopDevice()
    {
        if (!path.empty())
            (void)test::run("losetup -d " + path);
    }
    [[nodiscard]] std::string name() const { return std::filesystem::path(path).filename().string(); }
    // The partitions /sys lists under the device.
    [[nodiscard]] std::vector<std::string> partitionDevices() const
    {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/sys/block/" + name(), ec))
            if (std::filesystem::exists(e.path() / "partition"))
                out.push_back(e.path().filename().string());
        return out;
    }
};

class DiskDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!disktest::haveDiskTools())
            GTEST_SKIP() << "needs root, sfdisk, mkfs.fat, mtools, mkntfs and ntfs-3g";
        plans_ = {{1, 2048, 32768, Fs::Fat16, {}}, {5, 36864, 71680, Fs::Ntfs, {}}};
        disk_ = dir_ / "disk.img";
        ASSERT_TRUE(disktest::makeDisk(disk_, kDiskSectors, kTable, plans_, 41));
        hash_ = test::sha256File(disk_);
        env_ = "XDG_CONFIG_HOME=" + quote(dir_ / "config") + " XDG_CACHE_HOME=" + quote(dir_ / "cache") + " ";
    }
    void TearDown() override
    {
        if (!hash_.empty()) {
            EXPECT_EQ(test::sha256File(disk_), hash_) << "the disk was changed";
        }
    }
    test::CommandResult cli(const std::string& args)
    {
        return test::run(env_ + quote(TALLOWIN_CLI) + " --no-auto-drives " + args);
    }
    // A loop device over the disk; skips the test where the system does not let us make one.
    bool loopOrSkip(const LoopDevice& loop)
    {
        if (loop.path.empty() || !test::haveTool("losetup"))
            return false;
        return true;
    }
    void expectRecovered(const std::filesystem::path& out, const PartitionPlan& plan)
    {
        const auto saved = disktest::savedFiles(out);
        for (const auto& f : plan.deleted) {
            ASSERT_TRUE(saved.contains(f.name)) << f.name;
            EXPECT_EQ(saved.at(f.name), f.sha256) << f.name;
        }
        for (const auto& [name, sha] : saved)
            EXPECT_NE(name.find(std::to_string(plan.number)), std::string::npos) << name << " came from elsewhere";
    }

    test::TempDir dir_;
    std::filesystem::path disk_;
    std::string hash_;
    std::string env_;
    std::vector<PartitionPlan> plans_;
};

// A made-up /sys/class/block and /dev: a whole disk without partition devices (sdx), a disk with
// them (sdy, whose sdy1 holds a volume), a loop device and a whole disk of zeros.
TEST_F(DiskDevices, WholeDiskWithoutPartitionDevicesIsLetteredPerPartition)
{
    const auto sys = dir_ / "sys";
    const auto dev = dir_ / "dev";
    for (const auto* d : {"sdx", "sdy/sdy1", "loop7", "vdz"})
        std::filesystem::create_directories(sys / d);
    std::filesystem::create_directories(dev);
    writeText(sys / "sdx" / "removable", "1\n");
    writeText(sys / "sdy" / "removable", "0\n");
    writeText(sys / "sdy" / "sdy1" / "partition", "1\n");
    std::filesystem::create_directory_symlink(sys / "sdy" / "sdy1", sys / "sdy1");  // as /sys/class/block lists it
    ASSERT_TRUE(disktest::sh("mkfs.fat -C " + quote(dir_ / "volume.img") + " 4096 >/dev/null"));
    writeText(dir_ / "zeros.img", std::string(1 << 20, '\0'));
    std::filesystem::create_symlink(disk_, dev / "sdx");
    std::filesystem::create_symlink(disk_, dev / "sdy");
    std::filesystem::create_symlink(dir_ / "volume.img", dev / "sdy1");
    std::filesystem::create_symlink(disk_, dev / "loop7");
    std::filesystem::create_symlink(dir_ / "zeros.img", dev / "vdz");

    const auto listed = platform::listBlockDevices(sys, dev);
    std::string names;
    for (const auto& d : listed)
        names += d.device.string() + (d.disk ? " (disk) " : " ");
    ASSERT_EQ(listed.size(), 2u) << names;
    EXPECT_EQ(listed[0].device, dev / "sdx");
    EXPECT_TRUE(listed[0].disk);
    EXPECT_EQ(listed[0].type, platform::DriveType::Removable);
    EXPECT_EQ(listed[1].device, dev / "sdy1");
    EXPECT_FALSE(listed[1].disk);
    EXPECT_EQ(listed[1].type, platform::DriveType::Fixed);

    // Each partition holding FAT is a drive, read through its window; the empty one is not.
    platform::DriveTable table;
    table.addDevices(listed, readablePartitions);
    table.addDevices(listed, readablePartitions);  // what the table holds is not added twice
    ASSERT_EQ(table.entries().size(), 3u);
    const struct {
        const char* drive;
        int partition;
        std::uint64_t offset;
        std::uint8_t kind;
    } expected[] = {{"C:", 1, 2048 * 512, kFsFat16}, {"D:", 5, 36864 * 512, kFsNtfs}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.drive);
        const auto* entry = table.find(e.drive);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->source, dev / "sdx");
        ASSERT_TRUE(entry->window);
        EXPECT_EQ(entry->window->partition, e.partition);
        EXPECT_EQ(entry->window->offset, e.offset);
        EXPECT_EQ(entry->type, platform::DriveType::Removable);
        EXPECT_EQ(entry->sourceName(), (dev / "sdx").string() + "#" + std::to_string(e.partition));
        EXPECT_EQ(probeFileSystem(table, e.drive), e.kind);
    }
    ASSERT_NE(table.find("E:"), nullptr);
    EXPECT_EQ(table.find("E:")->source, dev / "sdy1");
    EXPECT_FALSE(table.find("E:")->window);

    // Without a reader of partition tables a disk gives no drive.
    platform::DriveTable plain;
    plain.addDevices(listed, {});
    ASSERT_EQ(plain.entries().size(), 1u);
    EXPECT_EQ(plain.entries()[0].source, dev / "sdy1");
}

// A loop device set up without partition scanning: the kernel makes no partition devices, and
// the command line reads its partitions through windows, as of an image file. Loop devices are
// still not lettered unasked.
TEST_F(DiskDevices, LoopDeviceWithoutPartitionDevicesIsReadPartitionByPartition)
{
    const LoopDevice loop(disk_, "");
    if (!loopOrSkip(loop))
        GTEST_SKIP() << "losetup is not permitted here";
    ASSERT_TRUE(loop.partitionDevices().empty());
    for (const auto& d : platform::listBlockDevices())
        EXPECT_NE(d.device, loop.path) << "a loop device was lettered unasked";

    const auto info = cli("info " + loop.path);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("PartitionTable: MBR"), std::string::npos) << info.out;
    for (const auto* row : {"1\t1048576\t16777216\t0x06\tFAT16", "2\t17825792\t53477376\t0x05\textended",
                            "5\t18874368\t36700160\t0x07\tNTFS", "6\t56623104\t12582912\t0x83\t-"})
        EXPECT_NE(info.out.find(row), std::string::npos) << row << "\n" << info.out;

    const auto scan = cli("scan " + loop.path + "#5");
    ASSERT_EQ(scan.status, 0) << scan.err;
    for (const auto& f : plans_[1].deleted)
        EXPECT_NE(scan.out.find(f.name), std::string::npos) << f.name << "\n" << scan.out;

    const auto out = dir_ / "saved";
    const auto r = cli("--drive X:=" + loop.path + "#1 recover --to " + quote(out) + " X:");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expectRecovered(out, plans_[0]);

    const auto empty = cli("scan " + loop.path + "#6");
    EXPECT_EQ(empty.status, 3) << empty.err;
}

// The save folder lies on partition 5 of the disk (NTFS, mounted read only by ntfs-3g) through a
// partition device of a loop device over the image, or through a loop device at the partition's
// offset. Recovering partition 5, through the image or the loop device, is refused before
// anything is written; recovering partition 1 into it is not refused for that reason.
TEST_F(DiskDevices, SaveFolderOnAPartitionOfTheScannedDiskIsRefused)
{
    const LoopDevice whole(disk_, "-P");
    if (!loopOrSkip(whole))
        GTEST_SKIP() << "losetup is not permitted here";
    // Some kernels read no partition table themselves; partx asks for the devices then.
    if (whole.partitionDevices().empty())
        (void)test::run("PATH=\"$PATH:/sbin:/usr/sbin\" partx -a " + whole.path);
    const auto parts = whole.partitionDevices();
    if (std::find(parts.begin(), parts.end(), whole.name() + "p5") == parts.end())
        GTEST_SKIP() << "the kernel made no partition devices for " << whole.path;
    const LoopDevice offset(disk_, "-o " + std::to_string(36864 * 512) + " --sizelimit " + std::to_string(71680 * 512));
    ASSERT_FALSE(offset.path.empty());

    struct Mount {
        std::string device;
        std::filesystem::path at;
    };
    const platform::VolumeWindow first {1, 2048 * 512, 32768 * 512};
    const platform::VolumeWindow fifth {5, 36864 * 512, 71680 * 512};
    const Mount mounts[] = {{"/dev/" + whole.name() + "p5", dir_ / "mnt-part"}, {offset.path, dir_ / "mnt-offset"}};
    for (const auto& m : mounts) {
        SCOPED_TRACE(m.device);
        std::filesystem::create_directories(m.at);
        test::Unmount guard {m.at};
        ASSERT_EQ(test::run("ntfs-3g -o ro " + m.device + " " + quote(m.at)).status, 0);
        guard.mounted = true;
        ASSERT_TRUE(std::filesystem::exists(m.at / "keep.dat"));
        const auto saveDir = m.at / "saved" / "deeper";
        const struct {
            std::string source;
            bool refused;
        } cases[] = {{disk_.string() + "#5", true},
                     {whole.path + "#5", true},
                     {m.device, true},
                     {disk_.string() + "#1", false},
                     {whole.path + "#1", false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.source);
            const auto r = cli("recover --to " + quote(saveDir) + " " + c.source);
            const bool said = r.err.find("The save folder is on the drive being recovered") != std::string::npos;
            EXPECT_EQ(said, c.refused) << r.err;
            // Refused, or stopped by the read-only mount: nothing is made there either way.
            EXPECT_EQ(r.status, 4) << r.out << r.err;
            EXPECT_FALSE(std::filesystem::exists(m.at / "saved"));
        }
        EXPECT_TRUE(platform::folderIsOnSource(saveDir, disk_, fifth));
        EXPECT_TRUE(platform::folderIsOnSource(saveDir, whole.path, fifth));
        EXPECT_TRUE(platform::folderIsOnSource(saveDir, disk_));  // the whole disk holds it too
        EXPECT_FALSE(platform::folderIsOnSource(saveDir, disk_, first));
        EXPECT_FALSE(platform::folderIsOnSource(saveDir, whole.path, first));
        EXPECT_FALSE(platform::folderIsOnSource(dir_ / "elsewhere", disk_, fifth));
        ASSERT_EQ(test::run("umount " + quote(m.at)).status, 0);
        guard.mounted = false;
    }
}

}  // namespace
}  // namespace tallowin
