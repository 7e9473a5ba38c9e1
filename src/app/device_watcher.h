#pragma once
// Tells the window when block devices come or go or a file system is mounted or unmounted,
// the events a Windows program hears as WM_DEVICECHANGE. The mount table is watched through
// the kernel's priority signal on /proc/self/mounts; the device list is compared on a slow
// timer. Bursts of changes (a disk and its partitions) arrive as one notice.
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace tallowin::app {

class DeviceWatcher : public QObject {
    Q_OBJECT
public:
    explicit DeviceWatcher(QObject* parent = nullptr, QString blockDir = QStringLiteral("/sys/class/block"),
                           QString mountsFile = QStringLiteral("/proc/self/mounts"));

    static constexpr int kDevicePollMs = 3000;
    static constexpr int kSettleMs = 400;

    // Compares the device list now (the timer calls it; tests call it directly).
    void checkDevices();

signals:
    void changed();

private:
    [[nodiscard]] QStringList listDevices() const;
    void noteChange();

    QString blockDir_;
    QStringList devices_;
    QFile mounts_;
    std::unique_ptr<QSocketNotifier> mountsNotifier_;
    QTimer pollTimer_;
    QTimer settleTimer_;
};

}  // namespace tallowin::app
