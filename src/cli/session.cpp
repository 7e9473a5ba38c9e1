#include "cli/session.h"

#include <iostream>

#include "cli/commands.h"

namespace tallowin::cli {

CliSession::CliSession()
    : volume([this](std::string_view d) { return drives.open(d); },
             [this](std::string_view d) { return drives.find(d) != nullptr; })
{
}

bool CliSession::open(const DriveOptions& options, const std::string& source, int& status)
{
    std::string error;
    drive = resolveSource(options, source, drives, error);
    if (!error.empty()) {
        std::cerr << error << '\n';
        status = kExitUsage;
        return false;
    }
    if (drive.empty() || !drives.open(drive)) {
        std::cerr << "Drive not found!\n";
        status = kExitSource;
        return false;
    }
    return true;
}

int printVolumeInfo(CliSession& session, std::ostream& out, std::ostream& err)
{
    auto& v = session.volume;
    const auto kind = v.GetFileSystem(session.drive);
    if (kind != kFsFat16 && kind != kFsFat32 && kind != kFsNtfs) {
        err << "The software supports only FAT and NTFS file systems!\n";
        return kExitSource;
    }
    v.state.FsKind = kind;
    out << "Drive: " << session.drive << '\n';
    out << "FsKind: " << static_cast<int>(kind) << '\n';
    out << "BytesPerSector: " << v.state.BytesPerSector << '\n';
    return kExitOk;
}

}  // namespace tallowin::cli
