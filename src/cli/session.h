#pragma once
// One command-line run: the drive table, the settings store and the application state.
#include <iosfwd>
#include <memory>
#include <string>

#include "cli/drive_options.h"
#include "platform/drive_table.h"
#include "platform/registry.h"
#include "scan/app_state.h"

namespace tallowin::cli {

class CliSession {
public:
    CliSession();

    // Resolves SOURCE to a drive; on failure prints the message and sets `status`.
    [[nodiscard]] bool open(const DriveOptions& options, const std::string& source, int& status);

    platform::DriveTable drives;
    platform::Registry registry;
    AppState app;
    std::string drive;
};

// Prints "Key: value" lines for the volume of `session.drive`; returns the exit status.
int printVolumeInfo(CliSession& session, std::ostream& out, std::ostream& err);

}  // namespace tallowin::cli
