/*
 * Maps drive letters to raw sources. DriveTable keeps DriveEntry records sorted by letter, each
 * with a device path, an optional partition window and an optional mount point. Entries come from
 * add, from the system's own lettered volumes, and from block devices that take the next free
 * letter, with whole disks split into windows by the PartitionReader. Lookups normalise the letter
 * first, then open the source (through its window when it has one) or find the host folder that
 * resolveVolumePath joins with a checked relative path.
 */
#include "platform/drive_table.h"

#include <algorithm>

#include "platform/drive_backend.h"
#include "platform/host_path.h"

namespace tallowin::platform {

std::string normaliseDrive(std::string_view text)
{
    // Only the first two characters decide: "e:\Docs" gives "E:", and text without a colon second
    // or not starting with a letter gives empty.
    if (text.size() < 2 || text[1] != ':')
        return {};
    char letter = text[0];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
        return {};
    return std::string {letter, ':'};
}

std::string DriveEntry::sourceName() const
{
    auto name = utf8FromPath(source);
    if (window)
        name += "#" + std::to_string(window->partition);
    return name;
}

std::unique_ptr<RawVolume> openDriveSource(const DriveEntry& entry)
{
    auto volume = openRawVolume(entry.source);
    if (!entry.window)
        return volume;
    return openWindow(std::move(volume), *entry.window);
}

bool DriveTable::add(std::string_view drive, const std::filesystem::path& source,
                     std::optional<std::filesystem::path> mountPoint, std::optional<VolumeWindow> window)
{
    auto letter = normaliseDrive(drive);
    // Accepts only "E:" or "E:\" in either case, and refuses a letter already in the table.
    if (letter.empty() || drive.size() > 3 || (drive.size() == 3 && drive[2] != '\\') || find(letter))
        return false;
    entries_.push_back({std::move(letter), source, DriveType::Fixed, std::move(mountPoint), window});
    // Re-sorted after every insert, so find and logicalDrives always see entries in letter order.
    std::sort(entries_.begin(), entries_.end(),
              [](const DriveEntry& a, const DriveEntry& b) { return a.drive < b.drive; });
    return true;
}

std::string DriveTable::addWithFreeLetter(const std::filesystem::path& source, std::optional<VolumeWindow> window, char from)
{
    // Letters below C are never handed out; the result is empty when C to Z are all taken.
    for (char letter = std::max(from, 'C'); letter <= 'Z'; ++letter) {
        const std::string drive {letter, ':'};
        if (!find(drive) && add(drive, source, std::nullopt, window))
            return drive;
    }
    return {};
}

void DriveTable::addBlockDevices(const PartitionReader& partitions)
{
    // System drives go in first so they keep their own letters before devices take free ones; a
    // letter already present is left alone, and the type is set only on a new entry.
    for (const auto& system : listSystemDrives()) {
        if (find(system.drive) || !add(system.drive, system.source))
            continue;
        for (auto& e : entries_)
            if (e.drive == system.drive)
                e.type = system.type;
    }
    addDevices(listBlockDevices(), partitions);
}

void DriveTable::addDevices(const std::vector<BlockDevice>& devices, const PartitionReader& partitions)
{
    auto letter = [this](const std::filesystem::path& source, std::optional<VolumeWindow> window, DriveType type) {
        // A source and window that already have a letter count as done, so repeated scans add
        // nothing twice.
        const auto already = std::any_of(entries_.begin(), entries_.end(), [&](const DriveEntry& e) {
            return e.source == source && e.window == window;
        });
        if (already)
            return true;
        const auto drive = addWithFreeLetter(source, window);
        for (auto& e : entries_)
            if (e.drive == drive)
                e.type = type;
        // False only when no letter was free, which also stops the scan of every later device.
        return !drive.empty();
    };
    for (const auto& device : devices) {
        if (!device.disk) {
            if (!letter(device.device, std::nullopt, device.type))
                return;
            continue;
        }
        // A whole disk is lettered only through its partition windows; without a reader it is
        // skipped.
        if (!partitions)
            continue;
        auto disk = openRawVolume(device.device);
        if (!disk)
            continue;
        for (const auto& window : partitions(*disk))
            if (!letter(device.device, window, device.type))
                return;
    }
}

bool DriveTable::addSystemDrive(std::string_view drive)
{
    const auto letter = normaliseDrive(drive);
    if (letter.empty() || find(letter))
        return false;
    for (const auto& system : listSystemDrives()) {
        if (system.drive != letter)
            continue;
        // Only the system volume with that letter is added, taking the type the system reports.
        if (!add(system.drive, system.source))
            return false;
        for (auto& e : entries_)
            if (e.drive == letter)
                e.type = system.type;
        return true;
    }
    return false;
}

const DriveEntry* DriveTable::find(std::string_view drive) const
{
    const auto letter = normaliseDrive(drive);
    if (letter.empty())
        return nullptr;
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const DriveEntry& e) { return e.drive == letter; });
    return it == entries_.end() ? nullptr : &*it;
}

std::uint32_t DriveTable::logicalDrives() const
{
    std::uint32_t mask = 0;
    for (const auto& e : entries_)
        mask |= 1u << (e.drive[0] - 'A');
    return mask;
}

std::optional<std::filesystem::path> DriveTable::mountPoint(std::string_view drive) const
{
    const auto* entry = find(drive);
    if (!entry)
        return std::nullopt;
    if (entry->mountPoint)
        return entry->mountPoint;
    // A mount of the disk is not one of its partition's file system.
    if (entry->window)
        return std::nullopt;
    // Lookups of the same drive within one second reuse the last answer; the cache holds one drive
    // at a time.
    const auto now = std::chrono::steady_clock::now();
    if (lastMountLookup_ && lastMountLookup_->drive == entry->drive && now - lastMountLookup_->when < std::chrono::seconds(1))
        return lastMountLookup_->mountPoint;
    lastMountLookup_ = MountLookup {entry->drive, findMountPoint(entry->source), now};
    return lastMountLookup_->mountPoint;
}

std::unique_ptr<RawVolume> DriveTable::open(std::string_view drive) const
{
    const auto* entry = find(drive);
    return entry ? openDriveSource(*entry) : nullptr;
}

std::optional<std::string> DriveTable::fileSystemName(std::string_view drive) const
{
    const auto* entry = find(drive);
    // A windowed entry gets no system name, since it stands for a partition inside a device.
    return entry && !entry->window ? volumeFileSystemName(entry->source) : std::nullopt;
}

std::optional<std::filesystem::path> volumeRelativePath(std::string_view volumePath)
{
    if (normaliseDrive(volumePath).empty())
        return std::nullopt;
    std::filesystem::path relative;
    // Everything after the two-character drive is used, so "E:Docs" and "E:\Docs" give the same
    // relative path, and "E:" gives an empty one.
    std::string_view rest = volumePath.substr(2);
    // Splits on backslashes and drops empty parts and "."; a ".." part, or any part containing a
    // slash, rejects the whole path.
    while (!rest.empty()) {
        const auto cut = rest.find('\\');
        const auto part = rest.substr(0, cut);
        if (part == ".." || part.find('/') != std::string_view::npos)
            return std::nullopt;
        if (!part.empty() && part != ".")
            relative /= pathFromUtf8(part);
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    return relative;
}

std::optional<std::filesystem::path> resolveVolumePath(const DriveTable& drives,
                                                       std::string_view volumePath)
{
    const auto drive = normaliseDrive(volumePath);
    if (drive.empty())
        return std::nullopt;
    const auto root = drives.mountPoint(drive);
    const auto relative = volumeRelativePath(volumePath);
    // Fails when the drive has no mount point or the path was rejected.
    if (!root || !relative)
        return std::nullopt;
    return *root / *relative;
}

}  // namespace tallowin::platform
