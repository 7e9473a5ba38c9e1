#pragma once
// What the window's tests share: a window on a private settings file with a chosen set of
// data folders, events sent straight to controls, and a small HTTP server on 127.0.0.1.
#include <QByteArray>
#include <QMouseEvent>
#include <QWidget>

#include <atomic>
#include <future>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "support/test_support.h"

namespace tallowin::app::test {

using tallowin::test::TempDir;

[[nodiscard]] std::filesystem::path resourcesDir();

// Options for a window whose settings live in `dir`, with no device watching, no block
// devices and no network: the statistics report goes nowhere unless a test says otherwise.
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

}  // namespace tallowin::app::test
