// Block devices and mount points as Linux tells them.
#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/drive_backend.h"
#include "platform/drive_table.h"
#include "platform/raw_volume.h"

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

}  // namespace

std::optional<std::filesystem::path> findMountPoint(const std::filesystem::path& source)
{
    const auto wanted = canonicalOrSame(source);
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, target;
        if (!(fields >> device >> target))
            continue;
        device = unescapeMountField(device);
        target = unescapeMountField(target);
        if (device.empty() || device[0] != '/')
            continue;
        const auto dev = canonicalOrSame(device);
        if (dev == wanted)
            return std::filesystem::path(target);
        if (const auto backing = loopBackingFile(dev); backing && *backing == wanted)
            return std::filesystem::path(target);
    }
    return std::nullopt;
}

std::vector<std::pair<std::filesystem::path, DriveType>> listBlockDevices()
{
    std::vector<std::pair<std::filesystem::path, DriveType>> found;
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/block", ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (name.rfind("loop", 0) == 0 || name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0)
            continue;
        const std::filesystem::path device = std::filesystem::path("/dev") / name;
        if (!looksLikeSupportedVolume(device))
            continue;
        // A partition's removable flag lives on its parent disk.
        auto sys = canonicalOrSame(std::filesystem::path("/sys/class/block") / name);
        auto flag = readFirstLine(sys / "removable");
        if (flag.empty())
            flag = readFirstLine(sys.parent_path() / "removable");
        found.emplace_back(device, flag == "1" ? DriveType::Removable : DriveType::Fixed);
    }
    return found;
}

// Linux letters no volume itself: every drive comes from the table.
std::vector<SystemDrive> listSystemDrives() { return {}; }

// No call names a volume's file system here; detection reads the boot sector.
std::optional<std::string> volumeFileSystemName(const std::filesystem::path&) { return std::nullopt; }

}  // namespace tallowin::platform
