#pragma once
// What the system tells the running copy, whatever carries it: the two requests of a second
// start ("DRestore" with 1140, "DUninstall" with 1141) and the notice that drives came or
// went (WM_DEVICECHANGE on Windows). No Qt here, so the Windows side builds without it.
#include <functional>

namespace tallowin::app {

enum class InstanceRequest { Restore, Uninstall };

// Each runs on the user-interface thread, from its event loop. An empty handler ignores its
// event; without `devicesChanged` the devices are not watched at all.
struct SystemEventHandlers {
    std::function<void()> restoreRequested;    // come to the front
    std::function<void()> uninstallRequested;  // stop whatever runs and end
    std::function<void()> devicesChanged;      // a drive arrived or left
};

// Receives while it lives.
class SystemEvents {
public:
    SystemEvents() = default;
    virtual ~SystemEvents() = default;
    SystemEvents(const SystemEvents&) = delete;
    SystemEvents& operator=(const SystemEvents&) = delete;

    // False when a second start cannot reach this copy (its channel could not be opened);
    // the window runs all the same.
    [[nodiscard]] virtual bool receivesRequests() const = 0;
};

}  // namespace tallowin::app
