#pragma once
// An NTFS volume made in a test: an image file formatted by mkntfs and written through the
// ntfs-3g driver (as root, through FUSE), with the raw writes some cases need on top, such as
// a deletion done as Windows does it, which leaves a file's extension records as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/run_list.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_layout.h"
#include "integration/ntfs_image_drive.h"
#include "support/test_support.h"

namespace tallowin::test {

// Whether this machine can make volumes: root, mkntfs, ntfs-3g and a FUSE device.
[[nodiscard]] inline bool canMakeNtfs()
{
    return isRoot() && haveTool("mkntfs") && haveTool("ntfs-3g") && std::filesystem::exists("/dev/fuse");
}

class MadeNtfs {
public:
    // A sparse image of `mib` MiB under `dir`, formatted by mkntfs with `options` ("-c 512").
    MadeNtfs(const TempDir& dir, std::uint64_t mib, const std::string& options = "")
        : image(dir / "volume.img"), mountPoint(dir / "mnt")
    {
        std::filesystem::create_directories(mountPoint);
        made = run("truncate -s " + std::to_string(mib) + "M " + quote(image) + " && mkntfs -F -f -q " + options + " "
                   + quote(image))
                   .status
            == 0;
    }
    MadeNtfs(const MadeNtfs&) = delete;
    MadeNtfs& operator=(const MadeNtfs&) = delete;
    ~MadeNtfs() { unmount(); }

    // Mounts it with ntfs-3g kept in the foreground (so that unmounting can wait for it to have
    // written everything); `options` are ntfs-3g's ("compression", "streams_interface=windows").
    [[nodiscard]] bool mount(const std::string& options = "")
    {
        const auto r = run("ntfs-3g -o no_detach" + (options.empty() ? "" : "," + options) + " " + quote(image) + " "
                           + quote(mountPoint) + " >/dev/null 2>&1 & echo $!");
        pid_ = r.out.empty() ? 0 : std::stoi(r.out);
        for (int i = 0; i < 200; ++i) {
            if (run("mountpoint -q " + quote(mountPoint)).status == 0)
                return mounted_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void unmount()
    {
        if (!mounted_)
            return;
        (void)run("umount " + quote(mountPoint));
        // The driver writes what it still holds on its way out.
        for (int i = 0; i < 400 && pid_ > 0 && std::filesystem::exists("/proc/" + std::to_string(pid_)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        mounted_ = false;
    }

    [[nodiscard]] std::filesystem::path at(const std::string& relative) const { return mountPoint / relative; }

    // Writes record `number` of the MFT (raw bytes, fixups applied as on the volume) into the image.
    void writeRecord(std::uint64_t number, const std::vector<std::byte>& bytes) const
    {
        ImageDrive d(image);
        ASSERT_TRUE(d.prepare());
        const std::uint64_t cb = d.volume.state.BytesPerCluster;
        std::uint64_t offset = number * d.ntfs.MFTRecordSize;
        for (std::size_t i = 0; i < d.ntfs.MFTRunCount(); ++i) {
            const std::uint64_t extent = d.ntfs.MFTRunLength[i] * cb;
            if (offset < extent) {
                std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
                f.seekp(static_cast<std::streamoff>(d.ntfs.MFTRunStart[i] * cb + offset));
                f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                return;
            }
            offset -= extent;
        }
        FAIL() << "record " << number << " lies outside the MFT";
    }

    // After ntfs-3g deleted a file: puts the file's records back as Windows leaves them, from
    // `before` (a copy of the image made before the deletion): the base record and its
    // extension records as they were, marked free and with their sequence numbers raised, and
    // an attribute list kept outside the record with the bytes it had (ntfs-3g wipes the
    // extension records and shortens the list). The clusters stay freed and the folder entry
    // removed, as ntfs-3g left them. Returns how many extension records were put back.
    std::size_t deleteAsWindowsDoes(std::uint64_t base, const std::filesystem::path& before) const
    {
        using namespace ntfs_layout;
        ImageDrive old(before);
        if (!old.prepare())
            return 0;
        const std::uint64_t recordSize = old.ntfs.MFTRecordSize;
        const std::uint64_t cb = old.volume.state.BytesPerCluster;
        std::uint64_t records = 0;
        for (const auto length : old.ntfs.MFTRunLength)
            records += length * cb / recordSize;
        std::size_t kept = 0;
        for (std::uint64_t n = 0; n < records; ++n) {
            auto record = readImageRecord(old.volume, old.ntfs, n * recordSize);
            if (!record || record->size() < 0x30)
                continue;
            const std::uint64_t owner = u64(ByteSpan(*record), record::kBaseRecord);
            if (n != base && (owner == 0 || referenceRecord(owner) != base))
                continue;
            if (n == base) {
                // The attribute list, when it lies in clusters of its own.
                auto fixed = *record;
                if (applyFixups(fixed)) {
                    const ByteSpan bytes(fixed);
                    (void)forEachAttribute(bytes, [&](std::uint32_t type, std::uint64_t at, std::uint64_t length) {
                        if (type != kAttrAttributeList || u8(bytes, at + attr::kNonResident) == 0)
                            return true;
                        const std::uint64_t runsAt = u16(bytes, at + attr::kRunListOffset);
                        for (const auto& run : decodeDataRuns(bytes.subspan(at + runsAt, length - runsAt)).runs)
                            if (!run.hole)
                                copyBytes(before, run.firstCluster * cb, run.length * cb);
                        return true;
                    });
                }
            } else {
                ++kept;
            }
            const auto flags = u16(ByteSpan(*record), record::kFlags);
            const auto sequence = u16(ByteSpan(*record), record::kSequence);
            (*record)[record::kFlags] = static_cast<std::byte>(flags & ~record::kFlagInUse & 0xFF);
            (*record)[record::kSequence] = static_cast<std::byte>((sequence + 1) & 0xFF);
            (*record)[record::kSequence + 1] = static_cast<std::byte>(((sequence + 1) >> 8) & 0xFF);
            writeRecord(n, *record);
        }
        return kept;
    }

    // Copies `length` bytes at `offset` of another image of this volume into this one.
    void copyBytes(const std::filesystem::path& from, std::uint64_t offset, std::uint64_t length) const
    {
        std::vector<char> bytes(static_cast<std::size_t>(length));
        std::ifstream in(from, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(bytes.data(), static_cast<std::streamsize>(length));
        std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(offset));
        out.write(bytes.data(), static_cast<std::streamsize>(length));
    }

    std::filesystem::path image;
    std::filesystem::path mountPoint;
    bool made = false;

private:
    bool mounted_ = false;
    int pid_ = 0;
};

}  // namespace tallowin::test
