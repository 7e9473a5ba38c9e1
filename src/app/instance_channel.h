#pragma once
// One running copy per user. The running copy listens on a local socket named per user; a
// second start sends it "DRestore 1140" (come to the front) or, with /UNINSTALL,
// "DUninstall 1141" (end now). A request with another number is ignored.
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include "app/system_events.h"

namespace tallowin::app {

inline constexpr int kRestoreWParam = 1140;
inline constexpr int kUninstallWParam = 1141;
inline constexpr std::chrono::milliseconds kSignalGrace {500};

// Whether `path` is a folder of this user's own that nobody else may enter (mode 0700).
[[nodiscard]] bool isPrivateFolder(const QString& path);

// The channel's name: a socket in the user's runtime folder when that folder is private, else
// in a private folder of the program's own under the user's cache folder; empty when there is
// no private folder to be had (the program then runs without the channel).
[[nodiscard]] QString defaultInstanceName();

// The wire form of a request: the message name and its number.
[[nodiscard]] QByteArray encodeRequest(InstanceRequest request);
[[nodiscard]] std::optional<InstanceRequest> decodeRequest(const QByteArray& line);

// Whether a copy answers on `name` (used before deciding to become the running copy).
[[nodiscard]] bool instanceRunning(const QString& name);
// Sends the request to a running copy; false when none answers or the send fails.
[[nodiscard]] bool signalRunningInstance(const QString& name, InstanceRequest request);

class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QString name, QObject* parent = nullptr);
    // Starts listening, replacing a socket left behind by a copy that ended abnormally.
    [[nodiscard]] bool listen();

signals:
    void restoreRequested();
    void uninstallRequested();

private:
    void onConnection();

    QString name_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace tallowin::app
