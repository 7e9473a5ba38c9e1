/*
 * Answers file questions about a scanned drive by turning its volume paths into host paths through
 * the session's drive table. list yields nothing when a path does not resolve, and fileExists
 * answers false on any filesystem error. openFile joins the drive's mount point with the path's
 * volume-relative part.
 */
#include "scan/volume_files.h"

#include <system_error>

#include "platform/drive_table.h"
#include "platform/host_path.h"

namespace tallowin {

std::optional<std::vector<platform::HostDirEntry>> MountedVolumeFiles::list(std::string_view volumePath) const
{
    const auto host = platform::resolveVolumePath(drives_, volumePath);
    if (!host)
        return std::nullopt;
    return platform::listHostDirectory(*host);
}

bool MountedVolumeFiles::fileExists(std::string_view volumePath) const
{
    const auto host = platform::resolveVolumePath(drives_, volumePath);
    std::error_code ec;
    return host && std::filesystem::is_regular_file(*host, ec);
}

std::unique_ptr<platform::RegularFile> MountedVolumeFiles::openFile(std::string_view volumePath) const
{
    const auto root = drives_.mountPoint(volumePath);
    const auto relative = platform::volumeRelativePath(volumePath);
    if (!root || !relative)
        return nullptr;
    return platform::openRegularFile(*root, *relative);
}

}  // namespace tallowin
