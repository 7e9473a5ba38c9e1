#pragma once
// One scan of a drive from start to finish, without any widget: the engine the mode and file
// system call for, the recycle-bin folders, and the finish that stores "LastRun" and "nFound".
// The checks of a scan start are the session's (ScanSession::open). The window's panels and the
// command line both run scans through here.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "scan/scan_session.h"

namespace tallowin {

enum class ScanMode { Quick, Deep };

struct ScanRequest {
    std::string driveText;         // the drive box's text: "E: (NTFS)"; the first two characters count
    Sender sender = Sender::QuickScan;
    ScanMode mode = ScanMode::Quick;
    std::string mask = "*.*";      // the advanced scan's type mask
    std::string name;              // the advanced scan's file-name filter (replaces the mask)
    bool hideOverwritten = false;  // leave out finds whose data belongs to other files now
};

enum class ScanOutcome {
    Refused,   // a check failed before anything was cleared; `message` says which
    NoFinds,   // the scan ran and found nothing; `message` is the no-find text
    Found,     // the scan ran (to its end or until stopped) and found files
};

struct ScanReport {
    ScanOutcome outcome = ScanOutcome::Refused;
    CatalogText message {};
    bool stopped = false;  // a quick scan was ended by a stop request (a deep one cannot tell)
};

// What drives a scan besides its session: the run flag, the pump, the progress shown and the
// settings store the finish writes into.
struct ScanRun {
    std::atomic<bool>& ScanActive;
    Pump& pump;
    ScanProgress& progress;
    platform::Registry& registry;
};

// The mask a scan filters names with: the name filter when given, else the type mask, and
// "*.*" for an empty mask.
[[nodiscard]] std::string nameMaskFor(std::string_view mask, std::string_view name);

// Runs the scan on a session that passed its checks: empties its results, runs the engine and
// the recycle-bin folders, and stores the statistics. Does nothing while ScanActive is set.
[[nodiscard]] ScanReport RunScan(ScanSession& session, const ScanRequest& request, ScanRun run);

}  // namespace tallowin
