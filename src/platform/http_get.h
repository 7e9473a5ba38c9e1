#pragma once
// One synchronous HTTP GET of which only the answer's status counts, and whether the machine has
// a network connection at all. Used only by the install-statistics report.
#include <chrono>
#include <string>

namespace tallowin::platform {

struct HttpLimits {
    std::chrono::milliseconds connect {3000};
    std::chrono::milliseconds total {5000};
    long maxRedirects = 5;
};

// Sends GET with `userAgent`, following redirects over http and https only. True when an
// answer with a status below 400 arrived; every failure is reported as false, never thrown.
[[nodiscard]] bool httpGet(const std::string& url, const std::string& userAgent, const HttpLimits& limits = {});

// The same GET on a thread of its own: the caller goes on at once and never waits for it,
// however slowly the name lookup or the server answers (the request still ends by `limits`).
void httpGetDetached(std::string url, std::string userAgent, HttpLimits limits = {});

// Whether the system has a default route (IPv4 or IPv6).
[[nodiscard]] bool isOnline();

}  // namespace tallowin::platform
