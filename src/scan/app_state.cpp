/*
 * Starts a scan from the shared state, making a new session current only if its drive opens.
 */
#include "scan/app_state.h"

namespace tallowin {

AppState::AppState(platform::DriveTable& drives_, platform::Registry& registry_, AppPaths paths_)
    : drives(drives_), registry(registry_), paths(std::move(paths_))
{
}

ScanReport AppState::scan(const ScanRequest& request)
{
    ScanReport report;
    // While a scan runs, another returns an empty report.
    if (ScanActive.load())
        return report;
    auto start = ScanSession::open(drives, request.driveText, paths);
    if (!start.session) {
        report.message = start.refusal.value_or(messages::DriveNotFound);
        return report;
    }
    // Replacing the pointer destroys the previous session and its results.
    session = std::move(start.session);
    return RunScan(*session, request, run());
}

}  // namespace tallowin
