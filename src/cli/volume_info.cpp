// The "Key: value" lines of tallowin-cli info.
#include <iostream>

#include "cli/commands.h"
#include "cli/session.h"
#include "engine/fat/fat_geometry.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "scan/scan_session.h"

namespace tallowin::cli {

int printVolumeInfo(CliSession& session, std::ostream& out, std::ostream& err)
{
    // Opens the volume afresh through ScanSession. A refusal prints its English message, or
    // DriveNotFound when none is given, and exits with status 3.
    const auto start = ScanSession::open(session.drives, session.drive, session.app.paths);
    if (!start.session) {
        err << start.refusal.value_or(messages::DriveNotFound).english << '\n';
        return kExitSource;
    }
    const auto& scanned = *start.session;
    const auto& v = scanned.volume.state;
    out << "Drive: " << v.Drive << '\n';
    // Partition lines appear only when the drive was lettered for a partition window of a disk,
    // whether through #N, --partition or a disk with one readable partition.
    if (const auto* entry = session.drives.find(session.drive); entry && entry->window)
        out << "Partition: " << entry->window->partition << '\n'
            << "PartitionStart: " << entry->window->offset << '\n'
            << "PartitionSize: " << entry->window->length << '\n';
    // FsKind prints as its number, not as a name.
    out << "FsKind: " << static_cast<int>(v.FsKind) << '\n';
    out << "BytesPerSector: " << v.BytesPerSector << '\n';
    // Every volume that is not NTFS is described with FAT geometry.
    if (v.FsKind == kFsNtfs) {
        const auto& n = scanned.ntfs;
        out << "SectorPerCluster: " << v.SectorPerCluster << '\n'
            << "BytesPerCluster: " << v.BytesPerCluster << '\n'
            << "SectorCount: " << v.SectorCount << '\n'
            << "ClusterCount: " << v.ClusterCount << '\n'
            << "MFTStart: " << n.MFTStart << '\n'
            << "MFTRecordSize: " << n.MFTRecordSize << '\n'
            << "MFTRunCount: " << n.MFTRunCount() << '\n';
    } else {
        // FAT lists its own layout fields first, then the same cluster and sector fields that NTFS
        // prints.
        const auto& g = scanned.fat.geometry;
        out << "ReservedSectors: " << g.ReservedSectors << '\n'
            << "NumberOfFATs: " << g.NumberOfFATs << '\n'
            << "SectorsPerFAT: " << g.SectorsPerFAT << '\n'
            << "FirstRootSector: " << g.FirstRootSector << '\n'
            << "RootDirSectors: " << g.RootDirSectors << '\n'
            << "FATBytes: " << g.FATBytes << '\n'
            << "SectorPerCluster: " << v.SectorPerCluster << '\n'
            << "BytesPerCluster: " << v.BytesPerCluster << '\n'
            << "SectorCount: " << v.SectorCount << '\n'
            << "ClusterCount: " << v.ClusterCount << '\n';
    }
    return kExitOk;
}

}  // namespace tallowin::cli
