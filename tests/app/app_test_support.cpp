/*
 * Helpers the window tests share: options that keep a window off the real settings, the network
 * and the machine's drives, direct mouse events, and an HTTP server on the loopback address
 * running on a thread of its own. The server's constructor blocks until its thread has bound a
 * port, so url() can be used as soon as the object exists. requests() copies the recorded heads
 * under the same mutex the serving thread takes. The destructor sets the stop flag and joins; the
 * thread notices the flag between connections.
 */
#include "app_test_support.h"

#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include "platform/registry.h"
#include "settings/registry_helpers.h"

namespace tallowin::app::test {
namespace {

// Length of each wait for a new connection, and so the longest an idle server takes to see stop_.
constexpr int kWaitMs = 100;
// Limit for each read, write and disconnect wait on one connection; a client that never sends a
// complete head is still answered after this wait.
constexpr int kReadMs = 3000;

}  // namespace

std::filesystem::path resourcesDir() { return tallowin::test::sourceDir() / "resources"; }

WindowOptions isolatedOptions(const TempDir& dir, std::vector<std::filesystem::path> dataDirs)
{
    WindowOptions options;
    options.registryFile = dir / "user.reg";
    options.dataDirs = std::move(dataDirs);
    options.autoDrives = false;
    options.statsUrl = "http://127.0.0.1:9/install";
    // The statistics link always reports offline.
    options.statsLink.isOnline = [] { return false; };
    return options;
}

void writeSetting(const std::filesystem::path& registryFile, const char* name, std::uint32_t value)
{
    platform::Registry registry(registryFile);
    RegWriteInteger(registry, RegRoot::CurrentUser, SettingsKey, name, static_cast<std::int32_t>(value));
}

void click(QWidget* widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void hoverOver(QWidget* widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

QByteArray httpAnswer(int status, const QByteArray& extraHeaders)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Length: 2\r\nConnection: close\r\n"
           + extraHeaders + "\r\nok";
}

LoopbackHttpServer::LoopbackHttpServer(std::vector<QByteArray> answers) : answers_(std::move(answers))
{
    std::promise<quint16> ready;
    auto port = ready.get_future();
    // `ready` lives on this stack frame, and the thread takes it by reference. That works because
    // port.get() below waits until serve() has set the value, and serve() does not touch `ready`
    // after that.
    thread_ = std::thread([this, &ready] { serve(ready); });
    port_ = port.get();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stop_ = true;
    thread_.join();
}

std::string LoopbackHttpServer::url(const char* path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<QByteArray> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackHttpServer::serve(std::promise<quint16>& ready)
{
    QTcpServer server;
    // Port 0 lets the system pick a free port. If listening fails, the constructor still returns,
    // with port 0.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        ready.set_value(0);
        return;
    }
    ready.set_value(server.serverPort());
    std::size_t served = 0;
    while (!stop_) {
        if (!server.waitForNewConnection(kWaitMs))
            continue;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        QByteArray head;
        // Reads until the blank line that ends the head; no body is read.
        while (!head.contains("\r\n\r\n") && socket->waitForReadyRead(kReadMs))
            head += socket->readAll();
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(head);
        }
        // Picks the answer for this connection number, clamped to the last one: with answers {A,
        // B}, connections get A, B, B, B and so on.
        socket->write(answers_[std::min(served, answers_.size() - 1)]);
        ++served;
        socket->waitForBytesWritten(kReadMs);
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(kReadMs);
    }
}

}  // namespace tallowin::app::test
