// The "Key: value" lines of tallowin-cli info.
#include <iostream>

#include "cli/commands.h"
#include "cli/session.h"

namespace tallowin::cli {

int printVolumeInfo(CliSession& session, std::ostream& out, std::ostream& err)
{
    auto& v = session.app.volume;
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
