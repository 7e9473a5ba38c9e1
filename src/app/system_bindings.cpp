/*
 * Chooses at compile time what backs the three system entry points. On Windows, requests are
 * posted as platform instance messages, events arrive through a win32::MessageWindow and icons
 * come from win32::ProgramIcons. Elsewhere, a channel named by defaultInstanceName carries both
 * directions, and no icon source is made.
 */
#include "app/system_bindings.h"

#ifdef _WIN32
#include "app/win32/message_window.h"
#include "app/win32/program_icons.h"
#include "platform/instance_signal.h"
#else
#include <QThread>

#include "app/instance_channel.h"
#include "app/local_system_events.h"
#endif

namespace tallowin::app {

#ifdef _WIN32

bool signalRunningCopy(InstanceRequest request)
{
    // Any request other than Restore is posted as Uninstall, and the result is whatever the post
    // reports, with no grace wait on this side.
    return platform::postToRunningInstance(request == InstanceRequest::Restore ? platform::InstanceMessage::Restore
                                                                               : platform::InstanceMessage::Uninstall);
}

std::unique_ptr<SystemEvents> receiveSystemEvents(SystemEventHandlers handlers)
{
    return std::make_unique<win32::MessageWindow>(std::move(handlers));
}

std::unique_ptr<FileIconSource> systemFileIconSource() { return std::make_unique<win32::ProgramIcons>(); }

#else

bool signalRunningCopy(InstanceRequest request)
{
    const QString name = defaultInstanceName();
    // Checked first, so that with no copy running the call returns false at once, with no signal
    // attempt and no sleep.
    if (!instanceRunning(name))
        return false;
    // A copy that vanished in between misses the request; the grace wait is then skipped.
    if (signalRunningInstance(name, request))
        QThread::msleep(static_cast<unsigned long>(kSignalGrace.count()));
    return true;
}

std::unique_ptr<SystemEvents> receiveSystemEvents(SystemEventHandlers handlers)
{
    // Listens under the same defaultInstanceName that signalRunningCopy targets, so a second start
    // reaches this copy only through that shared name.
    return std::make_unique<LocalSystemEvents>(std::move(handlers), defaultInstanceName());
}

std::unique_ptr<FileIconSource> systemFileIconSource() { return nullptr; }

#endif

}  // namespace tallowin::app
