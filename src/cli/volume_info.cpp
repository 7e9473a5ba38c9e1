// The "Key: value" lines of tallowin-cli info.
#include <iostream>

#include "cli/commands.h"
#include "cli/session.h"
#include "engine/fat/fat_geometry.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "scan/scan_driver.h"

namespace tallowin::cli {

int printVolumeInfo(CliSession& session, std::ostream& out, std::ostream& err)
{
    auto& app = session.app;
    const auto refusal = prepareVolume(app, session.drive);
    const auto& v = app.volume.state;
    if (refusal) {
        err << refusal->english << '\n';
        return kExitSource;
    }
    out << "Drive: " << v.Drive << '\n';
    out << "FsKind: " << static_cast<int>(v.FsKind) << '\n';
    out << "BytesPerSector: " << v.BytesPerSector << '\n';
    if (v.FsKind == kFsNtfs) {
        const auto& n = app.ntfs;
        out << "SectorPerCluster: " << v.SectorPerCluster << '\n'
            << "BytesPerCluster: " << v.BytesPerCluster << '\n'
            << "SectorCount: " << v.SectorCount << '\n'
            << "ClusterCount: " << v.ClusterCount << '\n'
            << "MFTStart: " << n.MFTStart << '\n'
            << "MFTRecordSize: " << n.MFTRecordSize << '\n'
            << "MFTRunCount: " << n.MFTRunCount() << '\n';
    } else {
        const auto& g = app.fat.geometry;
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
