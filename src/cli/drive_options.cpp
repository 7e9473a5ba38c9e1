/*
 * Turns the command line's --drive mappings and SOURCE into drive table entries and picks the
 * drive that SOURCE names. resolveSource adds every mapping first. It then treats SOURCE as a
 * drive letter, as a disk with a partition table, or as a plain image or device. Disks go through
 * diskTable and addPartition, which reuse an entry already made for the same path and window.
 * Failures come back in SourceError with an exit status. A source that names nothing gives an
 * empty string and leaves the error untouched.
 */
#include "cli/drive_options.h"

#include <filesystem>
#include <ostream>
#include <sstream>

#include "cli/commands.h"
#include "platform/host_path.h"

namespace tallowin::cli {
namespace {

constexpr const char* kNothingReadable = "The disk's partitions hold no FAT or NTFS file system.";

std::string partitionList(const PartitionTable& table)
{
    std::ostringstream out;
    printPartitions(table, out);
    return out.str();
}

// The drive of partition `number` of the disk at `path`, added to the table.
std::string addPartition(const std::string& path, int number, platform::DriveTable& table, SourceError& error)
{
    const auto disk = diskTable(path);
    if (!disk) {
        error = {kExitSource, path + " holds no partition table."};
        return {};
    }
    const auto* p = disk->find(number);
    // An extended partition only holds other partitions, so it is refused like a number that does
    // not exist.
    if (!p || p->extended) {
        error = {kExitSource, "The disk has no partition " + std::to_string(number) + ".\n" + partitionList(*disk)};
        return {};
    }
    // A partition that reaches past the disk's end is refused, with the table's problems that
    // begin "Partition N " as the message. The trailing space keeps partition 1 from matching the
    // problems of partition 10 or 12.
    if (p->beyondDisk) {
        for (const auto& problem : disk->problems)
            if (problem.starts_with("Partition " + std::to_string(number) + " "))
                error.message += problem;
        error.status = kExitSource;
        return {};
    }
    const auto window = windowOf(*p);
    // If the same partition is named twice, say by a --drive mapping and by SOURCE, the letter
    // already given is returned rather than a second one.
    for (const auto& e : table.entries())
        if (e.window == window && e.source == platform::pathFromUtf8(path))
            return e.drive;
    return table.addWithFreeLetter(platform::pathFromUtf8(path), window);
}

}  // namespace

std::optional<PartitionTable> diskTable(const std::string& path)
{
    auto disk = platform::openRawVolume(platform::pathFromUtf8(path));
    if (!disk)
        return std::nullopt;
    auto table = readPartitionTable(*disk);
    // A readable file with no partition table is not a disk, so callers treat it as the image of a
    // single file system.
    if (table.scheme == PartitionScheme::None)
        return std::nullopt;
    return table;
}

void printPartitions(const PartitionTable& table, std::ostream& out)
{
    out << "PartitionTable: " << schemeName(table.scheme) << (table.backupHeaderUsed ? " (backup header)" : "") << '\n';
    out << "SectorSize: " << table.sectorSize << '\n';
    out << "Number\tStart\tSize\tType\tFileSystem\n";
    for (const auto& p : table.partitions) {
        out << p.number << '\t' << p.start << '\t' << p.length << '\t' << p.type << '\t'
            << (p.beyondDisk ? std::string("refused") : p.extended ? std::string("extended") : fileSystemName(p.fileSystem))
            << '\n';
    }
}

std::string resolveSource(const DriveOptions& options, const std::string& sourceText, platform::DriveTable& table,
                          SourceError& error)
{
    for (const auto& mapping : options.mappings) {
        const auto eq = mapping.find('=');
        // Refuses a mapping with no '=' or nothing after it, such as "E:" or "E:=".
        if (eq == std::string::npos || eq + 1 >= mapping.size()) {
            error = {kExitUsage, "--drive takes X:=PATH with a free letter: " + mapping};
            return {};
        }
        const auto named = splitSourceName(mapping.substr(eq + 1));
        std::optional<platform::VolumeWindow> window;
        if (named.partition != 0) {
            const auto disk = diskTable(named.path);
            const auto* p = disk ? disk->find(named.partition) : nullptr;
            if (!p || p->extended || p->beyondDisk) {
                error = {kExitSource, "--drive " + mapping + ": the disk has no readable partition " +
                                          std::to_string(named.partition) + "."};
                return {};
            }
            window = windowOf(*p);
        }
        // add fails when the text before '=' is not a free drive letter, and it gets the same
        // usage message.
        if (!table.add(mapping.substr(0, eq), platform::pathFromUtf8(named.path), std::nullopt, window)) {
            error = {kExitUsage, "--drive takes X:=PATH with a free letter: " + mapping};
            return {};
        }
    }
    auto named = splitSourceName(sourceText);
    if (options.partition != 0) {
        // SOURCE#2 with --partition 2 agrees and passes, while SOURCE#2 with --partition 3 is a
        // usage error.
        if (named.partition != 0 && named.partition != options.partition) {
            error = {kExitUsage, "--partition " + std::to_string(options.partition) + " and " + sourceText
                                     + " name two partitions."};
            return {};
        }
        named.partition = options.partition;
    }
    const auto& source = named.path;
    // Only "E:" or "E:\" shapes that normaliseDrive accepts name a drive letter. Any other text is
    // a path.
    const bool namesDrive = (source.size() == 2 || (source.size() == 3 && source[2] == '\\'))
                            && !platform::normaliseDrive(source).empty();
    if (namesDrive) {
        if (named.partition != 0) {
            error = {kExitUsage, "--partition names a partition of a disk image or device, not of a drive letter."};
            return {};
        }
        // A letter the system itself gives a drive (Windows) is named explicitly enough.
        if (!table.find(source) && !table.addSystemDrive(source) && !options.noAutoDrives)
            table.addBlockDevices(readablePartitions);
        // The letter is returned only if one of the attempts above put it in the table. Otherwise
        // the result is empty with no error, and the caller reports the drive as not found.
        return table.find(source) ? platform::normaliseDrive(source) : std::string {};
    }
    std::error_code ec;
    // A path that does not exist is no error here: the empty result leaves the report to the
    // caller.
    if (!std::filesystem::exists(platform::pathFromUtf8(source), ec))
        return {};
    if (named.partition != 0)
        return addPartition(source, named.partition, table, error);
    // A whole disk is accepted only when exactly one of its partitions holds FAT or NTFS, and that
    // partition gets the letter.
    if (const auto disk = diskTable(source)) {
        const auto readable = disk->readable();
        if (readable.empty()) {
            error = {kExitSource, std::string(kNothingReadable) + "\n" + partitionList(*disk)};
            return {};
        }
        if (readable.size() > 1) {
            error = {kExitUsage, "The disk holds several partitions: name one as " + source + "#N or with --partition N.\n"
                                     + partitionList(*disk)};
            return {};
        }
        return addPartition(source, readable.front()->number, table, error);
    }
    // A plain image or device that a --drive mapping already lettered keeps that letter, matched
    // as the same file rather than the same text. Entries with a window are partitions and are
    // skipped.
    for (const auto& entry : table.entries())
        if (!entry.window && std::filesystem::equivalent(entry.source, platform::pathFromUtf8(source), ec))
            return entry.drive;
    return table.addWithFreeLetter(platform::pathFromUtf8(source));
}

}  // namespace tallowin::cli
