#pragma once
// What the program keeps between its steps, owned in one place and passed by reference: the
// drive table and the settings, the run flag, and the session of the last scan, which holds its
// results and the volume they came from. Two instances never share anything.
#include <atomic>
#include <memory>

#include "platform/drive_table.h"
#include "platform/registry.h"
#include "scan/scan_driver.h"
#include "scan/scan_session.h"

namespace tallowin {

class AppState {
public:
    AppState(platform::DriveTable& drives, platform::Registry& registry, AppPaths paths);
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    platform::DriveTable& drives;
    platform::Registry& registry;
    AppPaths paths;
    std::atomic<bool> ScanActive {false};
    // The program is ending (a request to end it, or its window closed): a running job stops at
    // its next look at ScanActive, nothing new starts and nothing asks the user anything.
    std::atomic<bool> Quitting {false};
    // The last scan's session; empty before the first scan.
    std::unique_ptr<ScanSession> session;

    // The pump and progress of whoever drives the scan; both default to doing nothing.
    Pump* pump = &nullPump_;
    ScanProgress* progress = &nullProgress_;

    // The results of the last scan; an empty store before the first.
    [[nodiscard]] ResultsStore& results() { return session ? session->results : noResults_; }
    [[nodiscard]] const ResultsStore& results() const { return session ? session->results : noResults_; }
    [[nodiscard]] ScanRun run() { return {ScanActive, *pump, *progress, registry}; }

    // Opens a session for the drive and, when it passes its checks, makes it the current one and
    // scans it. A refused drive leaves the last session as it was.
    [[nodiscard]] ScanReport scan(const ScanRequest& request);

private:
    NullPump nullPump_;
    ScanProgress nullProgress_;
    ResultsStore noResults_;
};

}  // namespace tallowin
