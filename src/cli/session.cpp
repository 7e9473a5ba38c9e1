/*
 * Sets up one run: the settings store in the config folder, then the application state built over
 * the drive table and that store. The header declares these before app, so they exist first. open
 * resolves SOURCE and opens its drive, and on either failure prints the reason and sets the exit
 * status.
 */
#include "cli/session.h"

#include <iostream>

#include "cli/commands.h"
#include "platform/system.h"

namespace tallowin::cli {

CliSession::CliSession()
    : registry(platform::configDir() / "user.reg"),
      app(drives, registry, AppPaths {platform::cacheDir() / "Quenwood.ini"})
{
}

bool CliSession::open(const DriveOptions& options, const std::string& source, int& status)
{
    SourceError error;
    drive = resolveSource(options, source, drives, error);
    if (error.status != 0) {
        std::cerr << error.message << (error.message.ends_with('\n') ? "" : "\n");
        status = error.status;
        return false;
    }
    if (drive.empty() || !drives.open(drive)) {
        std::cerr << "Drive not found!\n";
        status = kExitSource;
        return false;
    }
    return true;
}

}  // namespace tallowin::cli
