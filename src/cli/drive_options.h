#pragma once
// How the command line names volumes: an image file or a block device, or a drive letter
// mapped with --drive X:=PATH (or found among the block devices).
#include <string>
#include <vector>

#include "platform/drive_table.h"

namespace tallowin::cli {

struct DriveOptions {
    std::vector<std::string> mappings;  // "X:=PATH"
    bool noAutoDrives = false;
};

// Builds the drive table and returns the drive that SOURCE names ("" when it names none).
// `error` receives a usage problem (a malformed mapping).
[[nodiscard]] std::string resolveSource(const DriveOptions& options, const std::string& source,
                                        platform::DriveTable& table, std::string& error);

}  // namespace tallowin::cli
