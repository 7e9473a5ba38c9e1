#include "app/instance_channel.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <optional>

namespace tallowin::app {
namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 1000;
constexpr qint64 kMaxLine = 64;

struct Wire {
    InstanceRequest request;
    const char* name;
    int wParam;
};
constexpr Wire kWire[] = {{InstanceRequest::Restore, "DRestore", kRestoreWParam},
                          {InstanceRequest::Uninstall, "DUninstall", kUninstallWParam}};

}  // namespace

QString defaultInstanceName()
{
    auto dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("tallowin.instance"));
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
    const bool sent = socket.waitForBytesWritten(kWriteTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

InstanceServer::InstanceServer(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)), server_(std::make_unique<QLocalServer>())
{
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
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const auto request = decodeRequest(socket->readLine(kMaxLine));
                if (request == InstanceRequest::Restore)
                    emit restoreRequested();
                else if (request == InstanceRequest::Uninstall)
                    emit uninstallRequested();
            }
            if (socket->bytesAvailable() > kMaxLine)
                socket->abort();
        });
    }
}

}  // namespace tallowin::app
