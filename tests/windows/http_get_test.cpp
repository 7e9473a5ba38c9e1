// The statistics request over WinHTTP against a server on 127.0.0.1 that answers a byte at a
// time: WinHTTP's own timeouts limit each receive, so only a limit on the whole exchange ends it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/http_get.h"

namespace tallowin {
namespace {

// Answers the first request with `head` at once, then `trickle` a byte every 400 ms.
class TricklingServer {
public:
    // Binds a loopback listener on a port the system picks and starts one serving thread; if any
    // socket step fails, port() stays 0 and no thread runs.
    TricklingServer(std::string head, std::string trickle) : head_(std::move(head)), trickle_(std::move(trickle))
    {
        WSADATA data {};
        started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at {};
        at.sin_family = AF_INET;
        // Port 0 in sin_port lets the system choose, and getsockname then reads the chosen port
        // back.
        at.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        int length = sizeof at;
        if (listener_ == INVALID_SOCKET || ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0
            || ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            return;
        port_ = ::ntohs(at.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~TricklingServer()
    {
        // stop_ is set before the listener closes so the trickle loop quits at its next byte, and
        // closing the listener wakes a blocked accept.
        stop_ = true;
        ::closesocket(listener_);
        if (thread_.joinable())
            thread_.join();
        // WSACleanup only pairs with a successful WSAStartup.
        if (started_)
            ::WSACleanup();
    }

    TricklingServer(const TricklingServer&) = delete;
    TricklingServer& operator=(const TricklingServer&) = delete;

    [[nodiscard]] int port() const { return port_; }

private:
    // Serves exactly one connection. It reads the request once without looking at it and sends the
    // head, then trickles the rest until done, stopped or the client goes away.
    void serve()
    {
        const SOCKET client = ::accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            return;
        char head[4096];
        (void)::recv(client, head, sizeof head, 0);
        (void)::send(client, head_.data(), static_cast<int>(head_.size()), 0);
        for (std::size_t i = 0; i < trickle_.size() && !stop_; ++i) {
            if (::send(client, trickle_.data() + i, 1, 0) != 1)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        ::closesocket(client);
    }

    std::string head_;
    std::string trickle_;
    bool started_ = false;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    // Atomic because the destructor sets it while the serving thread reads it.
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

TEST(HttpGet, TheStatusAloneCountsAndNoServerHoldsTheRequestPastItsTotalLimit)
{
    // The trickling cases would hold the request for 30 s: 75 bytes, one every 400 ms.
    const struct {
        const char* what;
        std::string head;
        std::string trickle;
        // ok is what httpGet must return: a 200 status counts even when the body never finishes,
        // and headers that never end count as failure.
        bool ok;
    } cases[] = {
        {"a plain answer", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "", true},
        {"a refusal", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "", false},
        {"a slow body", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", std::string(75, 'x'), true},
        {"slow headers", "HTTP/1.1 200 OK\r\n", "X-Slow: " + std::string(63, 'y') + "\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        TricklingServer server(c.head, c.trickle);
        ASSERT_NE(server.port(), 0);
        const auto url = "http://127.0.0.1:" + std::to_string(server.port()) + "/install";
        // Two limits of 1 s and 2 s, both far below the 30 s the trickle would take.
        const platform::HttpLimits limits {std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)};
        const auto start = std::chrono::steady_clock::now();
        // Runs on another thread so the test can bound how long it waits.
        auto request = std::async(std::launch::async, [&] { return platform::httpGet(url, "test", limits); });
        ASSERT_EQ(request.wait_for(std::chrono::seconds(20)), std::future_status::ready) << c.what;
        // Ten seconds sits well above the limits and well below the trickle, so only the
        // whole-exchange limit can explain finishing in time.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.what;
        EXPECT_EQ(request.get(), c.ok) << c.what;
    }
}

}  // namespace
}  // namespace tallowin
