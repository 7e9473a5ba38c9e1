/*
 * Reports device and mount changes through changed(). The poll timer compares the block-device
 * folder listing with the last one, and the mount-table notifier fires when the table changes.
 * Both go through noteChange, which restarts the single-shot settle timer, so a burst of events
 * ends in one signal kSettleMs after its last event.
 */
#include "app/device_watcher.h"

#include <QDir>

namespace tallowin::app {

DeviceWatcher::DeviceWatcher(QObject* parent, QString blockDir, QString mountsFile)
    : QObject(parent), blockDir_(std::move(blockDir)), mounts_(mountsFile)
{
    // Taken before polling starts, so devices present at start-up raise no notice.
    devices_ = listDevices();
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(kSettleMs);
    connect(&settleTimer_, &QTimer::timeout, this, &DeviceWatcher::changed);
    connect(&pollTimer_, &QTimer::timeout, this, &DeviceWatcher::checkDevices);
    pollTimer_.start(kDevicePollMs);

    // The mount table signals a change as an exceptional condition (POLLPRI); reading it to
    // the end re-arms the signal.
    if (mounts_.open(QIODevice::ReadOnly)) {
        mounts_.readAll();
        mountsNotifier_ = std::make_unique<QSocketNotifier>(mounts_.handle(), QSocketNotifier::Exception);
        connect(mountsNotifier_.get(), &QSocketNotifier::activated, this, [this] {
            mounts_.seek(0);
            mounts_.readAll();
            noteChange();
        });
    }
}

QStringList DeviceWatcher::listDevices() const
{
    // Sorted by name, so two listings of the same devices compare equal with ==.
    auto names = QDir(blockDir_).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

void DeviceWatcher::checkDevices()
{
    auto now = listDevices();
    if (now == devices_)
        return;
    devices_ = std::move(now);
    noteChange();
}

// Restarting a running single-shot timer pushes its timeout back, which is what merges a burst.
void DeviceWatcher::noteChange() { settleTimer_.start(); }

}  // namespace tallowin::app
