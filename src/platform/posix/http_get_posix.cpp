#include "platform/http_get.h"

#include <curl/curl.h>

#include <memory>

namespace tallowin::platform {
namespace {

// The answer is not looked at; taking it whole keeps the transfer from failing.
std::size_t discardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

struct CurlFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

constexpr long kHttpErrorStatus = 400;

}  // namespace

bool httpGet(const std::string& url, const std::string& userAgent, const HttpLimits& limits)
{
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl)
        return false;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.maxRedirects);
    // A redirect must not lead the request to a file or another protocol.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discardBody);
    if (curl_easy_perform(h) != CURLE_OK)
        return false;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status > 0 && status < kHttpErrorStatus;
}

}  // namespace tallowin::platform
