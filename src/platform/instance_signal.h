#pragma once
// The signalling side of the single-instance channel on Windows: the registered window
// messages "DRestore" and "DUninstall", posted to the running copy's main window (class
// "TForm1", title "Tallowin"). The window on Linux uses its own local socket instead.
#include <chrono>
#include <cstdint>

namespace tallowin::platform {

enum class InstanceMessage { Restore, Uninstall };

inline constexpr std::uintptr_t kRestoreWParam = 1140;
inline constexpr std::uintptr_t kUninstallWParam = 1141;
inline constexpr std::chrono::milliseconds kInstanceSignalGrace {500};

// Posts the message to the running copy and then waits the grace time. False, without
// waiting, when no running copy was found and where the system has no window messages.
[[nodiscard]] bool postToRunningInstance(InstanceMessage message);

// The number the system gives the message's name (every process gets the same number);
// 0 where there are no registered window messages.
[[nodiscard]] std::uint32_t instanceMessageNumber(InstanceMessage message);

}  // namespace tallowin::platform
