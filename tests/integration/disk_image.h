#pragma once
// Whole disks made the way users' disks come about: a partition table written by sfdisk, and in
// its partitions FAT16 and FAT32 volumes made by mkfs.fat and changed by mtools, and an NTFS
// volume made by mkntfs and written through ntfs-3g, each with files deleted from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tallowin::disktest {

enum class Fs { Fat16, Fat32, Ntfs };

struct DeletedFile {
    std::string name;
    std::string sha256;
    std::size_t size = 0;
};

// One partition: where sfdisk puts it (in 512-byte sectors), what it holds, and what was deleted.
struct PartitionPlan {
    int number = 0;
    std::uint64_t start = 0;
    std::uint64_t sectors = 0;
    Fs fs = Fs::Fat16;
    std::vector<DeletedFile> deleted;
};

inline bool haveDiskTools()
{
    return test::isRoot() && test::haveTool("sfdisk") && test::haveTool("mkfs.fat") && test::haveTool("mcopy")
           && test::haveTool("mkntfs") && test::haveTool("ntfs-3g");
}

inline bool sh(const std::string& command)
{
    const auto r = test::run("PATH=\"$PATH:/sbin:/usr/sbin\" MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 LANG=C.UTF-8 " + command);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
    return r.status == 0;
}

// Makes the volume of `plan` in a file of its own, with its files written and deleted; the
// plan's list of deleted files is filled in. False when a tool failed or FUSE is missing.
inline bool makeVolume(const std::filesystem::path& dir, PartitionPlan& plan, unsigned seed)
{
    using test::quote;
    const auto image = dir / ("part" + std::to_string(plan.number) + ".img");
    const auto kib = std::to_string(plan.sectors / 2);
    const auto tag = std::to_string(plan.number);
    // Names that differ from partition to partition, so a file restored from the wrong one shows;
    // long names, which FAT keeps whole in its deleted entries (a short one loses its first letter).
    const std::vector<std::pair<std::string, std::size_t>> files {
        {"Notes of part " + tag + ".txt", 700}, {"Photo-" + tag + ".jpeg", 40000},
        {"Report " + tag + " (final).doc", 150000}, {"Tiny " + tag + ".bin", 1}};
    std::vector<std::filesystem::path> hostFiles;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto host = dir / ("content-" + tag + "-" + std::to_string(i));
        test::writeFile(host, test::randomBytes(files[i].second, seed + static_cast<unsigned>(i)));
        hostFiles.push_back(host);
        plan.deleted.push_back({files[i].first, test::sha256File(host), files[i].second});
    }
    const auto keep = dir / ("keep-" + tag);
    test::writeFile(keep, test::randomBytes(5000, seed + 100));
    if (plan.fs == Fs::Ntfs) {
        const auto mnt = dir / ("mnt" + tag);
        std::filesystem::create_directories(mnt);
        if (!sh("truncate -s " + kib + "K " + quote(image) + " && mkntfs -F -f -q " + quote(image)))
            return false;
        test::Unmount guard {mnt};
        if (test::run("ntfs-3g " + quote(image) + " " + quote(mnt)).status != 0)
            return false;
        guard.mounted = true;
        std::filesystem::copy_file(keep, mnt / "keep.dat");
        for (std::size_t i = 0; i < files.size(); ++i)
            std::filesystem::copy_file(hostFiles[i], mnt / files[i].first);
        for (const auto& f : files)
            std::filesystem::remove(mnt / f.first);
        guard.mounted = false;
        return sh("umount " + quote(mnt));
    }
    const auto options = plan.fs == Fs::Fat16 ? std::string("-F 16 -s 4") : std::string("-F 32 -s 1");
    if (!sh("mkfs.fat -C " + options + " " + quote(image) + " " + kib + " >/dev/null"))
        return false;
    bool ok = sh("mcopy -i " + quote(image) + " " + quote(keep) + " ::KEEP.DAT");
    for (std::size_t i = 0; i < files.size(); ++i)
        ok = ok && sh("mcopy -i " + quote(image) + " " + quote(hostFiles[i]) + " " + quote("::" + files[i].first));
    for (const auto& f : files)
        ok = ok && sh("mdel -i " + quote(image) + " " + quote("::" + f.first));
    return ok;
}

// A disk of `sectors` 512-byte sectors: sfdisk writes `table` (its script), and each planned
// volume is copied to its partition's place.
inline bool makeDisk(const std::filesystem::path& disk, std::uint64_t sectors, const std::string& table,
                     std::vector<PartitionPlan>& plans, unsigned seed)
{
    using test::quote;
    const auto dir = disk.parent_path();
    if (!sh("truncate -s " + std::to_string(sectors * 512) + " " + quote(disk)))
        return false;
    if (!sh("printf '%s' " + quote(table) + " | sfdisk -q " + quote(disk)))
        return false;
    for (auto& plan : plans) {
        if (!makeVolume(dir, plan, seed + static_cast<unsigned>(plan.number) * 10))
            return false;
        const auto part = dir / ("part" + std::to_string(plan.number) + ".img");
        if (!sh("dd if=" + quote(part) + " of=" + quote(disk) + " bs=512 seek=" + std::to_string(plan.start)
                + " conv=notrunc status=none"))
            return false;
        std::filesystem::remove(part);
    }
    return true;
}

// What a recovery wrote into a flat save folder: each file's SHA-256 by its name (the run's
// report aside).
inline std::map<std::string, std::string> savedFiles(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file() && !e.path().filename().string().starts_with("tallowin-report-"))
            out[std::filesystem::relative(e.path(), dir).generic_string()] = test::sha256File(e.path());
    return out;
}

}  // namespace tallowin::disktest
