#include "app/win32/message_window.h"

#include <windows.h>

#include <dbt.h>

#include "platform/instance_signal.h"

namespace tallowin::app::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"TForm1";
constexpr wchar_t kWindowTitle[] = L"Tallowin";
constexpr UINT_PTR kSettleTimer = 1;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void call(const std::function<void()>& handler)
{
    if (handler)
        handler();
}

// The class belongs to this procedure; a class of that name left by someone else (another
// procedure) would receive nothing of ours, so it is refused.
bool registerWindowClass(HINSTANCE module)
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kWindowClass;
    if (::RegisterClassW(&windowClass) != 0)
        return true;
    WNDCLASSW existing {};
    return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS && ::GetClassInfoW(module, kWindowClass, &existing) &&
           existing.lpfnWndProc == windowProcedure;
}

}  // namespace

struct MessageWindow::State {
    SystemEventHandlers handlers;
    UINT restoreMessage = ::RegisterWindowMessageW(L"DRestore");
    UINT uninstallMessage = ::RegisterWindowMessageW(L"DUninstall");
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    HWND window = nullptr;

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam)
    {
        // A failed registration gives 0, which is WM_NULL: no request.
        if (message == restoreMessage && restoreMessage != 0) {
            if (wParam == platform::kRestoreWParam)
                call(handlers.restoreRequested);
            return 0;
        }
        if (message == uninstallMessage && uninstallMessage != 0) {
            if (wParam == platform::kUninstallWParam)
                call(handlers.uninstallRequested);
            return 0;
        }
        switch (message) {
        case WM_DEVICECHANGE:
            // Arrivals and departures only: a refresh that opened a volume while its removal
            // is being asked about would hold the removal up.
            if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE || wParam == DBT_DEVNODES_CHANGED)
                ::SetTimer(window, kSettleTimer, static_cast<UINT>(kDeviceSettle.count()), nullptr);
            return TRUE;
        case WM_TIMER:
            if (wParam != kSettleTimer)
                break;
            ::KillTimer(window, kSettleTimer);
            call(handlers.devicesChanged);
            return 0;
        default: break;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
};

namespace {

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The state comes with the first message, so the procedure has it from then on.
    if (message == WM_NCCREATE) {
        auto* state = static_cast<MessageWindow::State*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        state->window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    }
    auto* state = reinterpret_cast<MessageWindow::State*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!state)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return state->handle(message, wParam, lParam);
}

}  // namespace

MessageWindow::MessageWindow(SystemEventHandlers handlers) : state_(std::make_unique<State>())
{
    state_->handlers = std::move(handlers);
    if (!registerWindowClass(state_->module))
        return;
    // Top-level and without an owner, for FindWindowW and for the device broadcasts (a
    // message-only window would get neither); never shown.
    state_->window = ::CreateWindowExW(0, kWindowClass, kWindowTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                       state_->module, state_.get());
}

MessageWindow::~MessageWindow()
{
    if (state_->window) {
        ::DestroyWindow(state_->window);
        // Fails, harmlessly, while another window of the class lives.
        ::UnregisterClassW(kWindowClass, state_->module);
    }
}

bool MessageWindow::receivesRequests() const { return state_->window != nullptr; }

}  // namespace tallowin::app::win32
