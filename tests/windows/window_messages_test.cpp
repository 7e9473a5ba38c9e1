// The window's receiving side on Windows: the hidden "TForm1" window a second start finds,
// the two registered requests and their numbers, and the device notices. The messages are
// dispatched here as the program's event loop dispatches them.
#include <windows.h>

#include <dbt.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "app/win32/message_window.h"
#include "platform/instance_signal.h"

namespace tallowin::app::win32 {
namespace {

using namespace std::chrono_literals;

// Each wait ends after this long, so a message that never arrives fails the test instead of
// hanging it.
constexpr auto kPatience = 5s;

// Dispatches this thread's messages until `done` holds or `span` has passed; `done`'s answer.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    for (;;) {
        MSG message;
        // All queued messages are dispatched before `done` is checked. A message already waiting
        // when the deadline passes is still handled.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        ::Sleep(10);
    }
}

// Unlike pumpUntil, this keeps dispatching for the whole span. The tests use it to show that
// nothing more arrives.
void pumpFor(std::chrono::milliseconds span) { static_cast<void>(pumpUntil([] { return false; }, span)); }

// The window is found by the class "TForm1" and the title "Tallowin", the same lookup a second
// start uses.
HWND runningCopysWindow() { return ::FindWindowW(L"TForm1", L"Tallowin"); }

class ReceivingWindow : public ::testing::Test {
protected:
    int restores = 0;
    int uninstalls = 0;
    int deviceChanges = 0;
    // The three handlers, in order, count restore requests, uninstall requests and device-change
    // reports.
    MessageWindow window {{[this] { ++restores; }, [this] { ++uninstalls; }, [this] { ++deviceChanges; }}};
};

TEST_F(ReceivingWindow, IsTheHiddenTopLevelWindowASecondStartLooksFor)
{
    ASSERT_TRUE(window.receivesRequests());
    const HWND found = runningCopysWindow();
    ASSERT_NE(found, nullptr);
    DWORD process = 0;
    ::GetWindowThreadProcessId(found, &process);
    EXPECT_EQ(process, ::GetCurrentProcessId());
    EXPECT_FALSE(::IsWindowVisible(found));
    // Owned or child windows get no device broadcasts.
    EXPECT_EQ(::GetWindow(found, GW_OWNER), nullptr);
    EXPECT_EQ(::GetParent(found), nullptr);
}

TEST_F(ReceivingWindow, EachRequestOfASecondStartReachesItsHandler)
{
    // The post only queues the request, so it reaches the handler once pumpUntil dispatches this
    // thread's queue.
    ASSERT_TRUE(platform::postToRunningInstance(platform::InstanceMessage::Restore));
    EXPECT_TRUE(pumpUntil([&] { return restores == 1; }, kPatience));
    EXPECT_EQ(uninstalls, 0);

    ASSERT_TRUE(platform::postToRunningInstance(platform::InstanceMessage::Uninstall));
    EXPECT_TRUE(pumpUntil([&] { return uninstalls == 1; }, kPatience));
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(deviceChanges, 0);
}

TEST_F(ReceivingWindow, ARequestWithAnotherNumberIsIgnored)
{
    const struct {
        platform::InstanceMessage message;
        WPARAM wParam;
    } cases[] = {
        {platform::InstanceMessage::Restore, platform::kUninstallWParam},
        {platform::InstanceMessage::Uninstall, platform::kRestoreWParam},
        {platform::InstanceMessage::Restore, 0},
        {platform::InstanceMessage::Uninstall, platform::kUninstallWParam + 1},
    };
    const HWND found = runningCopysWindow();
    ASSERT_NE(found, nullptr);
    for (const auto& c : cases)
        ASSERT_TRUE(::PostMessageW(found, platform::instanceMessageNumber(c.message), c.wParam, 0));
    // The right number last: once it has arrived, every message before it has been handled.
    ASSERT_TRUE(::PostMessageW(found, platform::instanceMessageNumber(platform::InstanceMessage::Restore),
                               platform::kRestoreWParam, 0));
    EXPECT_TRUE(pumpUntil([&] { return restores > 0; }, kPatience));
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(uninstalls, 0);
}

TEST_F(ReceivingWindow, ABurstOfDeviceNoticesIsReportedOnceAfterItSettles)
{
    const HWND found = runningCopysWindow();
    ASSERT_NE(found, nullptr);
    // SendMessage runs the window procedure synchronously, and TRUE is its answer to each notice.
    for (const WPARAM event : {DBT_DEVNODES_CHANGED, DBT_DEVICEARRIVAL, DBT_DEVNODES_CHANGED, DBT_DEVICEREMOVECOMPLETE})
        EXPECT_EQ(::SendMessageW(found, WM_DEVICECHANGE, event, 0), TRUE);
    // The broadcast returned before the drives are looked at.
    EXPECT_EQ(deviceChanges, 0);
    EXPECT_TRUE(pumpUntil([&] { return deviceChanges > 0; }, kPatience));
    // Waiting twice the settle time after the first report shows that the rest of the burst was
    // merged into it.
    pumpFor(2 * kDeviceSettle);
    EXPECT_EQ(deviceChanges, 1);

    // A later device is a new notice.
    EXPECT_EQ(::SendMessageW(found, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0), TRUE);
    EXPECT_TRUE(pumpUntil([&] { return deviceChanges == 2; }, kPatience));
}

TEST_F(ReceivingWindow, QuestionsAboutADeviceAreAllowedAndRefreshNothing)
{
    const HWND found = runningCopysWindow();
    ASSERT_NE(found, nullptr);
    // These are queries and custom events rather than arrivals or removals. Answering TRUE allows
    // them, and none of them may start a refresh.
    for (const WPARAM event : {DBT_DEVICEQUERYREMOVE, DBT_DEVICEQUERYREMOVEFAILED, DBT_DEVICEREMOVEPENDING,
                               DBT_QUERYCHANGECONFIG, DBT_CUSTOMEVENT})
        EXPECT_EQ(::SendMessageW(found, WM_DEVICECHANGE, event, 0), TRUE) << "event " << event;
    pumpFor(3 * kDeviceSettle);
    EXPECT_EQ(deviceChanges, 0);
    EXPECT_EQ(restores + uninstalls, 0);
}

TEST(MessageWindow, GoesWithItsObjectAndComesBackWithTheNext)
{
    // The second round shows that destroying the window releases its class and name so that a new
    // MessageWindow can take them again.
    for (int round = 0; round < 2; ++round) {
        int restores = 0;
        {
            // Only the restore handler is given. The uninstall and device handlers are empty.
            MessageWindow window({[&] { ++restores; }, {}, {}});
            ASSERT_TRUE(window.receivesRequests()) << "round " << round;
            ASSERT_TRUE(platform::postToRunningInstance(platform::InstanceMessage::Restore));
            EXPECT_TRUE(pumpUntil([&] { return restores == 1; }, kPatience));
            // Requests and notices without a handler are dropped.
            ASSERT_TRUE(platform::postToRunningInstance(platform::InstanceMessage::Uninstall));
            EXPECT_EQ(::SendMessageW(runningCopysWindow(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0), TRUE);
            pumpFor(2 * kDeviceSettle);
        }
        // Once the object is gone, a second start finds no window and its post fails.
        EXPECT_EQ(runningCopysWindow(), nullptr);
        EXPECT_FALSE(platform::postToRunningInstance(platform::InstanceMessage::Restore));
    }
}

TEST(MessageWindow, RefusesAClassOfItsNameThatIsNotItsOwn)
{
    WNDCLASSW other {};
    other.lpfnWndProc = ::DefWindowProcW;
    other.hInstance = ::GetModuleHandleW(nullptr);
    other.lpszClassName = L"TForm1";
    // The class name is registered first by a class with a different window procedure, so
    // MessageWindow finds "TForm1" already taken.
    ASSERT_NE(::RegisterClassW(&other), 0);
    {
        // Even with no handlers the window must refuse to run on a class that is not its own, and
        // it must create no findable window.
        const MessageWindow window({});
        EXPECT_FALSE(window.receivesRequests());
        EXPECT_EQ(runningCopysWindow(), nullptr);
    }
    // The test's class is unregistered so that later tests in the process can register "TForm1"
    // again.
    EXPECT_TRUE(::UnregisterClassW(L"TForm1", other.hInstance));
}

}  // namespace
}  // namespace tallowin::app::win32
