#pragma once
// Files and folders of a drive as the system lists them (through the drive's mount point):
// the FAT directory scan and the recycle-bin scan walk volume paths such as "E:\Docs\".
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace tallowin {

class VolumeFiles {
public:
    virtual ~VolumeFiles() = default;
    // Every entry of a folder ("E:\Docs\" or "E:\Docs"), hidden and system ones included;
    // empty when the drive is not mounted or the folder cannot be listed.
    [[nodiscard]] virtual std::optional<std::vector<platform::HostDirEntry>> list(std::string_view volumePath) const = 0;
    [[nodiscard]] virtual bool fileExists(std::string_view volumePath) const = 0;
    // A plain file of the drive, opened for reading without following any link on the way;
    // null for anything else (a link, a pipe, a device, a folder) or when it cannot be opened.
    [[nodiscard]] virtual std::unique_ptr<platform::RegularFile> openFile(std::string_view volumePath) const = 0;
};

// A drive that nothing is mounted from: every listing is empty.
class NoVolumeFiles final : public VolumeFiles {
public:
    [[nodiscard]] std::optional<std::vector<platform::HostDirEntry>> list(std::string_view) const override { return std::nullopt; }
    [[nodiscard]] bool fileExists(std::string_view) const override { return false; }
    [[nodiscard]] std::unique_ptr<platform::RegularFile> openFile(std::string_view) const override { return nullptr; }
};

}  // namespace tallowin
