// Signals the running copy through its main window.
#include <windows.h>

#include <thread>

#include "platform/instance_signal.h"

namespace tallowin::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"TForm1";
constexpr wchar_t kWindowTitle[] = L"Tallowin";

const wchar_t* messageName(InstanceMessage message)
{
    return message == InstanceMessage::Restore ? L"DRestore" : L"DUninstall";
}

std::uintptr_t wParamOf(InstanceMessage message)
{
    return message == InstanceMessage::Restore ? kRestoreWParam : kUninstallWParam;
}

}  // namespace

std::uint32_t instanceMessageNumber(InstanceMessage message)
{
    return ::RegisterWindowMessageW(messageName(message));
}

bool postToRunningInstance(InstanceMessage message)
{
    const HWND running = ::FindWindowW(kWindowClass, kWindowTitle);
    if (!running)
        return false;
    // Windows lets a program come to the front only with leave from the one in front: this one.
    if (message == InstanceMessage::Restore) {
        DWORD process = 0;
        if (::GetWindowThreadProcessId(running, &process) != 0 && process != 0)
            static_cast<void>(::AllowSetForegroundWindow(process));
    }
    // A window that vanished in between makes the post fail; the grace wait happens anyway.
    static_cast<void>(::PostMessageW(running, instanceMessageNumber(message), wParamOf(message), 0));
    std::this_thread::sleep_for(kInstanceSignalGrace);
    return true;
}

}  // namespace tallowin::platform
