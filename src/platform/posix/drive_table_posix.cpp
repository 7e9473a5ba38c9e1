// Block devices and mount points as Linux tells them.
#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

#include "platform/drive_backend.h"
#include "platform/drive_table.h"
#include "platform/raw_volume.h"
#include "platform/system.h"

namespace tallowin::platform {
namespace {

std::string readFirstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// /proc/self/mounts escapes blanks and backslashes as octal (\040).
std::string unescapeMountField(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::filesystem::path canonicalOrSame(const std::filesystem::path& p)
{
    std::error_code ec;
    auto c = std::filesystem::canonical(p, ec);
    return ec ? p : c;
}

// For a loop device, the file behind it.
std::optional<std::filesystem::path> loopBackingFile(const std::filesystem::path& device)
{
    const auto name = device.filename().string();
    if (name.rfind("loop", 0) != 0)
        return std::nullopt;
    auto backing = readFirstLine(std::filesystem::path("/sys/block") / name / "loop/backing_file");
    if (backing.empty())
        return std::nullopt;
    return canonicalOrSame(backing);
}

bool looksLikeSupportedVolume(const std::filesystem::path& device)
{
    auto volume = openRawVolume(device);
    if (!volume)
        return false;
    std::vector<std::byte> first(std::max<std::uint32_t>(512, volume->logicalSectorSize()));
    if (!volume->readAt(0, first))
        return false;
    const std::string_view oem(reinterpret_cast<const char*>(first.data()) + 3, 8);
    const std::string_view fat16(reinterpret_cast<const char*>(first.data()) + 54, 8);
    const std::string_view fat32(reinterpret_cast<const char*>(first.data()) + 82, 8);
    return oem.starts_with("NTFS") || fat16.starts_with("FAT") || fat32.starts_with("FAT32");
}

// A whole disk (no "partition" file of its own) with no partition below it in /sys: the kernel
// made no partition devices for it (a loop device set up without partition scanning, a stick
// written with a disk image after it was plugged in).
bool isWholeDiskWithoutPartitions(const std::filesystem::path& sys)
{
    std::error_code ec;
    if (std::filesystem::exists(sys / "partition", ec))
        return false;
    for (const auto& child : std::filesystem::directory_iterator(sys, ec))
        if (child.is_directory(ec) && std::filesystem::exists(child.path() / "partition", ec))
            return false;
    return true;
}

// Whether the first sector ends with the signature an MBR (or a GPT's protective MBR) carries.
bool mayHoldPartitionTable(const std::filesystem::path& device)
{
    auto volume = openRawVolume(device);
    if (!volume)
        return false;
    std::vector<std::byte> first(std::max<std::uint32_t>(512, volume->logicalSectorSize()));
    return volume->readAt(0, first) && first[510] == std::byte {0x55} && first[511] == std::byte {0xAA};
}

}  // namespace

namespace {

// One line of /proc/self/mountinfo: the device its files carry, where it is mounted, and what
// it was mounted from.
struct MountInfo {
    dev_t device = 0;
    std::filesystem::path target;
    std::string type;
    std::string source;
};

std::vector<MountInfo> readMountInfo()
{
    std::vector<MountInfo> mounts;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, majorMinor, root, target;
        if (!(fields >> id >> parent >> majorMinor >> root >> target))
            continue;
        // Optional fields up to " - ", then the type and the source.
        const auto dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        std::istringstream tail(line.substr(dash + 3));
        std::string type, source;
        if (!(tail >> type >> source))
            continue;
        const auto colon = majorMinor.find(':');
        if (colon == std::string::npos)
            continue;
        MountInfo m;
        m.device = ::makedev(static_cast<unsigned>(std::strtoul(majorMinor.substr(0, colon).c_str(), nullptr, 10)),
                             static_cast<unsigned>(std::strtoul(majorMinor.substr(colon + 1).c_str(), nullptr, 10)));
        m.target = unescapeMountField(target);
        m.type = type;
        m.source = unescapeMountField(source);
        mounts.push_back(std::move(m));
    }
    return mounts;
}

// Whether another process of the system holds this very file open, told by its numbers: a FUSE
// driver holds the image it serves for as long as the mount lives.
bool heldOpenElsewhere(const struct stat& wanted)
{
    const auto self = std::to_string(::getpid());
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        const auto pid = process.path().filename().string();
        if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code fdError;
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
            struct stat st {};
            if (::stat(fd.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == wanted.st_dev
                && st.st_ino == wanted.st_ino)
                return true;
        }
    }
    return false;
}

// Whether a mount's source is the scanned source: the same block device, a loop device over the
// same image file, or the image file itself served by a FUSE driver such as ntfs-3g. Told by
// device and file numbers: a mount of another type whose source text names the file (a tmpfs
// mounted "from" it, say), or a FUSE mount of a file that the path no longer names, is not the
// source's.
bool mountedFrom(const MountInfo& mount, const struct stat& wanted)
{
    const auto& mountSource = mount.source;
    if (mountSource.empty() || mountSource[0] != '/')
        return false;
    struct stat st {};
    if (::stat(mountSource.c_str(), &st) != 0)
        return false;
    if (S_ISBLK(wanted.st_mode))
        return S_ISBLK(st.st_mode) && st.st_rdev == wanted.st_rdev;
    if (!S_ISREG(wanted.st_mode))
        return false;
    if (S_ISREG(st.st_mode))
        return (mount.type == "fuse" || mount.type.rfind("fuse.", 0) == 0) && st.st_dev == wanted.st_dev
               && st.st_ino == wanted.st_ino && heldOpenElsewhere(wanted);
    if (!S_ISBLK(st.st_mode))
        return false;
    const auto backing = loopBackingFile(canonicalOrSame(mountSource));
    struct stat file {};
    return backing && ::stat(backing->c_str(), &file) == 0 && file.st_dev == wanted.st_dev && file.st_ino == wanted.st_ino;
}

}  // namespace

std::optional<std::filesystem::path> findMountPoint(const std::filesystem::path& source)
{
    struct stat wanted {};
    if (::stat(source.c_str(), &wanted) != 0)
        return std::nullopt;
    for (const auto& m : readMountInfo())
        if (mountedFrom(m, wanted))
            return m.target;
    return std::nullopt;
}

namespace {

// A stretch of bytes of one block device or one file: what a file system, or a scan, occupies
// at one level of the stack below it.
struct Stretch {
    bool file = false;          // a file (device and file number) rather than a block device
    std::uint64_t device = 0;   // the block device's number, or the file's device
    std::uint64_t inode = 0;    // the file's number
    std::uint64_t start = 0;
    std::uint64_t end = std::numeric_limits<std::uint64_t>::max();

    [[nodiscard]] bool overlaps(const Stretch& other) const
    {
        return file == other.file && device == other.device && inode == other.inode
               && std::max(start, other.start) < std::min(end, other.end);
    }
};

std::uint64_t readNumber(const std::filesystem::path& file, std::uint64_t otherwise)
{
    const auto text = readFirstLine(file);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return otherwise;
    return std::strtoull(text.c_str(), nullptr, 10);
}

// a + b, or the largest number when that would not fit: an open end stays open.
std::uint64_t addUpTo(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::optional<dev_t> deviceNumberIn(const std::filesystem::path& devFile)
{
    const auto text = readFirstLine(devFile);
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    return ::makedev(static_cast<unsigned>(std::strtoul(text.substr(0, colon).c_str(), nullptr, 10)),
                     static_cast<unsigned>(std::strtoul(text.substr(colon + 1).c_str(), nullptr, 10)));
}

// Bytes [start, end) of block device `device`, followed down the stack as /sys tells it: a
// partition is a stretch of its disk (its "start" and "size", in 512-byte units whatever the
// sector size), a loop device a stretch of its backing file (from its "offset").
void stretchesBelow(dev_t device, std::uint64_t start, std::uint64_t end, std::vector<Stretch>& out, int depth = 0)
{
    const auto sys = canonicalOrSame(std::filesystem::path("/sys/dev/block")
                                     / (std::to_string(major(device)) + ":" + std::to_string(minor(device))));
    std::error_code ec;
    if (depth > 8 || !std::filesystem::exists(sys, ec))
        return;
    const auto size = readNumber(sys / "size", 0) * 512;
    if (size != 0)
        end = std::min(end, size);
    out.push_back({false, device, 0, start, end});
    if (std::filesystem::exists(sys / "partition", ec)) {
        const auto offset = readNumber(sys / "start", 0) * 512;
        if (const auto disk = deviceNumberIn(sys.parent_path() / "dev"))
            stretchesBelow(*disk, addUpTo(offset, start), addUpTo(offset, end), out, depth + 1);
        return;
    }
    const auto backing = readFirstLine(sys / "loop/backing_file");
    struct stat file {};
    if (backing.empty() || ::stat(backing.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return;
    const auto offset = readNumber(sys / "loop/offset", 0);
    out.push_back({true, file.st_dev, file.st_ino, addUpTo(offset, start), addUpTo(offset, end)});
}

// What the scan reads: the stretch of the source its window names (all of it without one), and
// what lies below that stretch.
std::vector<Stretch> scannedStretches(const struct stat& source, const std::optional<VolumeWindow>& window)
{
    std::uint64_t start = 0;
    std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
    if (window) {
        start = window->offset;
        end = addUpTo(window->offset, window->length);
    }
    std::vector<Stretch> out;
    if (S_ISBLK(source.st_mode))
        stretchesBelow(source.st_rdev, start, end, out);
    if (out.empty())
        out.push_back({!S_ISBLK(source.st_mode), S_ISBLK(source.st_mode) ? source.st_rdev : source.st_dev,
                       S_ISBLK(source.st_mode) ? 0 : source.st_ino, start, end});
    return out;
}

}  // namespace

bool folderIsOnSource(const std::filesystem::path& folder, const std::filesystem::path& source,
                      const std::optional<VolumeWindow>& window)
{
    struct stat wanted {};
    if (::stat(source.c_str(), &wanted) != 0)
        return false;
    // The folder may not exist yet: the folder it would be made in decides.
    std::error_code ec;
    auto existing = std::filesystem::absolute(folder, ec);
    while (!existing.empty() && !std::filesystem::exists(existing, ec) && existing.has_parent_path()
           && existing.parent_path() != existing)
        existing = existing.parent_path();
    struct stat at {};
    if (::stat(existing.c_str(), &at) != 0)
        return false;
    if (S_ISBLK(wanted.st_mode) && at.st_dev == wanted.st_rdev)
        return true;
    const auto scanned = scannedStretches(wanted, window);
    // Where the folder's file system lives: the device its files carry, and what each mount of
    // that device was made from.
    std::vector<Stretch> holding;
    stretchesBelow(at.st_dev, 0, std::numeric_limits<std::uint64_t>::max(), holding);
    for (const auto& m : readMountInfo()) {
        if (m.device != at.st_dev)
            continue;
        struct stat from {};
        if (m.source.empty() || m.source[0] != '/' || ::stat(m.source.c_str(), &from) != 0)
            continue;
        if (S_ISBLK(from.st_mode))
            stretchesBelow(from.st_rdev, 0, std::numeric_limits<std::uint64_t>::max(), holding);
        else if (S_ISREG(from.st_mode) && mountedFrom(m, wanted))
            return true;  // a FUSE driver serving the image file itself (ntfs-3g on an image): all of it
    }
    for (const auto& h : holding)
        for (const auto& s : scanned)
            if (h.overlaps(s))
                return true;
    return false;
}

std::vector<BlockDevice> listBlockDevices(const std::filesystem::path& sysClassBlock, const std::filesystem::path& devDir)
{
    std::vector<BlockDevice> found;
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sysClassBlock, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        // Loop devices serve images that other programs set up for their own ends (snaps, build
        // jobs, containers), RAM and zram devices hold memory and swap: none is the user's disk,
        // so none is offered unasked. --drive names them.
        if (name.rfind("loop", 0) == 0 || name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0)
            continue;
        const std::filesystem::path device = devDir / name;
        auto sys = canonicalOrSame(sysClassBlock / name);
        bool disk = false;
        if (!looksLikeSupportedVolume(device)) {
            if (!isWholeDiskWithoutPartitions(sys) || !mayHoldPartitionTable(device))
                continue;
            disk = true;
        }
        // A partition's removable flag lives on its parent disk.
        auto flag = readFirstLine(sys / "removable");
        if (flag.empty())
            flag = readFirstLine(sys.parent_path() / "removable");
        found.push_back({device, flag == "1" ? DriveType::Removable : DriveType::Fixed, disk});
    }
    return found;
}

// Linux letters no volume itself: every drive comes from the table.
std::vector<SystemDrive> listSystemDrives() { return {}; }

// No call names a volume's file system here; detection reads the boot sector.
std::optional<std::string> volumeFileSystemName(const std::filesystem::path&) { return std::nullopt; }

}  // namespace tallowin::platform
