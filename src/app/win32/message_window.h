#pragma once
// The running copy's ears on Windows: a hidden top-level window of class "TForm1" titled
// "Tallowin", the window a second start looks for. Its window procedure takes "DRestore"
// with wParam 1140 and "DUninstall" with wParam 1141 (the same names with another wParam do
// nothing) and WM_DEVICECHANGE. Plain Win32: whatever pumps the thread's messages (Qt's
// event loop in the program) delivers them.
#include <chrono>
#include <memory>

#include "app/system_events.h"

namespace tallowin::app::win32 {

// Device notices come in bursts (a disk and its volumes, several node changes); the last of
// a burst is reported once this long after it. The delay also lets the system's broadcast
// return at once instead of waiting for the drive boxes to be refilled.
inline constexpr std::chrono::milliseconds kDeviceSettle {400};

class MessageWindow final : public SystemEvents {
public:
    explicit MessageWindow(SystemEventHandlers handlers);
    ~MessageWindow() override;

    // Whether the window exists, so that a second start finds it.
    [[nodiscard]] bool receivesRequests() const override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace tallowin::app::win32
