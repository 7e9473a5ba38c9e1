#pragma once
// What the window's tests share: a window on a private settings file with a chosen set of
// data folders, events sent straight to controls, and a small HTTP server on 127.0.0.1.
#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QMouseEvent>
#include <QWidget>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/widgets.h"
#include "support/test_support.h"

namespace tallowin::app::test {

using tallowin::test::TempDir;

[[nodiscard]] std::filesystem::path resourcesDir();

// Options for a window whose settings live in `dir`, with no block devices and no network:
// the statistics report goes nowhere unless a test says otherwise.
[[nodiscard]] WindowOptions isolatedOptions(const TempDir& dir, std::vector<std::filesystem::path> dataDirs);

// Writes one DWORD setting before a window reads it.
void writeSetting(const std::filesystem::path& registryFile, const char* name, std::uint32_t value);

// A press and release of the left button at the middle of `widget`.
void click(QWidget* widget);
// A mouse move (no button) at the middle of `widget`.
void hoverOver(QWidget* widget);

// Answers HTTP requests on 127.0.0.1 from its own thread, one canned answer per connection
// (the last one repeats), and keeps every request head it received.
class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(std::vector<QByteArray> answers);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    [[nodiscard]] quint16 port() const { return port_; }
    [[nodiscard]] std::string url(const char* path) const;
    [[nodiscard]] std::vector<QByteArray> requests() const;

private:
    void serve(std::promise<quint16>& ready);

    std::vector<QByteArray> answers_;
    quint16 port_ = 0;
    std::atomic<bool> stop_ {false};
    mutable std::mutex mutex_;
    std::vector<QByteArray> requests_;
    std::thread thread_;
};

[[nodiscard]] QByteArray httpAnswer(int status, const QByteArray& extraHeaders = {});

// Answers every modal dialog the window opens, by its name, and keeps what each one said.
class DialogAnswerer : public QObject {
public:
    struct Seen {
        QString name;
        QString text;
        QString details;  // the list of a recovery's closing window, when it has one
    };
    std::map<QString, std::function<void(QDialog&)>> answers;
    std::vector<Seen> seen;

    DialogAnswerer()
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(5);
    }

    [[nodiscard]] QStringList textsOf(const QString& name) const
    {
        QStringList out;
        for (const auto& s : seen)
            if (s.name == name)
                out << s.text;
        return out;
    }

private:
    void poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        auto* info = dialog->findChild<QLabel*>(QStringLiteral("InfoLabel"));
        auto* list = dialog->findChild<QPlainTextEdit*>(QStringLiteral("OutcomeList"));
        seen.push_back({dialog->objectName(), info ? info->text() : QString {}, list ? list->toPlainText() : QString {}});
        if (const auto it = answers.find(dialog->objectName()); it != answers.end()) {
            it->second(*dialog);
            return;
        }
        // Yes to every question, OK to every message.
        if (auto* yes = dialog->findChild<ImageButton*>(QStringLiteral("Button1")))
            click(yes);
        else
            dialog->accept();
    }

    QTimer timer_;
};


}  // namespace tallowin::app::test
