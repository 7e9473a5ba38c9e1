/*
 * Keeps one running copy per user through a local socket. A starting copy checks instanceRunning;
 * if another copy answers, it sends that copy a one-line request with signalRunningInstance.
 * Otherwise it creates an InstanceServer and listens, turning each line received into
 * restoreRequested or uninstallRequested. Requests travel as a name and a number on one line,
 * encoded and checked against the same kWire table.
 */
#include "app/instance_channel.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "platform/system.h"

namespace tallowin::app {
namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 1000;
// The longest line read at once. A peer leaving more than this unread without a line end is cut
// off.
constexpr qint64 kMaxLine = 64;

struct Wire {
    InstanceRequest request;
    const char* name;
    int wParam;
};
// decodeRequest accepts a line only when both the name and the number match the same row.
constexpr Wire kWire[] = {{InstanceRequest::Restore, "DRestore", kRestoreWParam},
                          {InstanceRequest::Uninstall, "DUninstall", kUninstallWParam}};

}  // namespace

bool isPrivateFolder(const QString& path)
{
#ifdef Q_OS_UNIX
    const QFileInfo info(path);
    constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                        | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // A symbolic link is refused even if its target is private, and any group or other permission
    // bit disqualifies the folder. On other systems only being a folder is checked.
    return info.isDir() && !info.isSymLink() && info.ownerId() == static_cast<uint>(::geteuid())
           && (info.permissions() & kOwnerOnly) == kOwnerOnly && (info.permissions() & others) == 0;
#else
    return QFileInfo(path).isDir();
#endif
}

QString defaultInstanceName()
{
    // Only a folder this user owns and nobody else may enter: in a shared one, another user's
    // socket of the same name could take the requests, or make this copy believe it runs.
    const auto runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString dir = !runtime.isEmpty() && isPrivateFolder(runtime) ? runtime : QString {};
    if (dir.isEmpty()) {
        // The fallback folder is created, restricted to its owner, then checked again. If it still
        // fails, dir stays empty.
        const auto own = QDir(QString::fromStdString(platform::cacheDir().string())).filePath(QStringLiteral("run"));
        QDir().mkpath(own);
        QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (isPrivateFolder(own))
            dir = own;
    }
    // An empty result means no private folder was found.
    return dir.isEmpty() ? QString {} : QDir(dir).filePath(QStringLiteral("tallowin.instance"));
}

QByteArray encodeRequest(InstanceRequest request)
{
    for (const auto& w : kWire)
        if (w.request == request)
            return QByteArray(w.name) + ' ' + QByteArray::number(w.wParam) + '\n';
    return {};
}

std::optional<InstanceRequest> decodeRequest(const QByteArray& line)
{
    // Trimming drops the newline and surrounding blanks. Anything other than exactly two
    // space-separated parts, including a doubled space, gives nullopt, as does a number that does
    // not parse.
    const auto parts = line.trimmed().split(' ');
    if (parts.size() != 2)
        return std::nullopt;
    bool ok = false;
    const int wParam = parts[1].toInt(&ok);
    for (const auto& w : kWire)
        if (ok && parts[0] == w.name && wParam == w.wParam)
            return w.request;
    return std::nullopt;
}

bool instanceRunning(const QString& name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    const bool connected = socket.waitForConnected(kConnectTimeoutMs);
    // abort drops the connection without sending anything, so probing a running copy delivers no
    // request.
    socket.abort();
    return connected;
}

bool signalRunningInstance(const QString& name, InstanceRequest request)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(encodeRequest(request));
    // Reports only whether the bytes left within the timeout, not whether the other copy acted on
    // them.
    const bool sent = socket.waitForBytesWritten(kWriteTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

InstanceServer::InstanceServer(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)), server_(std::make_unique<QLocalServer>())
{
    // Restricts connections to the current user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, &InstanceServer::onConnection);
}

bool InstanceServer::listen()
{
    if (server_->listen(name_))
        return true;
    // Nobody answers there (the caller checked), so the socket is a leftover.
    QLocalServer::removeServer(name_);
    return server_->listen(name_);
}

void InstanceServer::onConnection()
{
    while (auto* socket = server_->nextPendingConnection()) {
        // Each accepted socket deletes itself once its peer disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                // Several requests on one connection are handled in order; unknown lines are
                // dropped without a signal.
                const auto request = decodeRequest(socket->readLine(kMaxLine));
                if (request == InstanceRequest::Restore)
                    emit restoreRequested();
                else if (request == InstanceRequest::Uninstall)
                    emit uninstallRequested();
            }
            // What remains after all whole lines is an unfinished line. More than kMaxLine bytes
            // of it closes the connection.
            if (socket->bytesAvailable() > kMaxLine)
                socket->abort();
        });
    }
}

}  // namespace tallowin::app
