#pragma once
// The drive table's view of a drive's files: volume paths resolved through the drive's mount
// point.
#include "engine/volume_files.h"

namespace tallowin {

namespace platform { class DriveTable; }

class MountedVolumeFiles final : public VolumeFiles {
public:
    explicit MountedVolumeFiles(const platform::DriveTable& drives) : drives_(drives) {}
    [[nodiscard]] std::optional<std::vector<platform::HostDirEntry>> list(std::string_view volumePath) const override;
    [[nodiscard]] bool fileExists(std::string_view volumePath) const override;
    [[nodiscard]] std::unique_ptr<platform::RegularFile> openFile(std::string_view volumePath) const override;

private:
    const platform::DriveTable& drives_;
};

}  // namespace tallowin
