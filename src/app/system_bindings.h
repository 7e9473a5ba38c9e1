#pragma once
// Which implementation of the window's system interfaces this build uses: the registered
// window messages, WM_DEVICECHANGE and the programs' own icons on Windows; a local socket,
// the device watcher and the MIME database elsewhere. Only here does the choice depend on
// the system.
#include <memory>

#include "app/file_icon_source.h"
#include "app/system_events.h"

namespace tallowin::app {

// Hands the request to a copy that already runs and waits the grace time; false, without
// waiting, when no copy runs.
[[nodiscard]] bool signalRunningCopy(InstanceRequest request);

// Starts receiving for the running copy; the handlers are called until the object goes.
[[nodiscard]] std::unique_ptr<SystemEvents> receiveSystemEvents(SystemEventHandlers handlers);

// The system's own file-type icons; null where the MIME database supplies them instead.
[[nodiscard]] std::unique_ptr<FileIconSource> systemFileIconSource();

}  // namespace tallowin::app
