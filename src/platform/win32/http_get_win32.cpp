// The statistics request over WinHTTP.
//
// WinHTTP's timeouts limit each step, each receive too, not the whole exchange: a server that
// sends a byte now and then could hold a synchronous request for ever. So the request runs in
// WinHTTP's asynchronous mode and the caller waits for its answer's status no longer than the
// total limit; then the request is closed, whatever it was doing. The body is never read.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/http_get.h"
#include "platform/win32/wide_text.h"

namespace tallowin::platform {
namespace {

struct InternetClose {
    void operator()(HINTERNET h) const { ::WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, InternetClose>;

constexpr DWORD kHttpErrorStatus = 400;

int millisecondsOf(std::chrono::milliseconds m)
{
    return static_cast<int>(std::clamp<std::int64_t>(m.count(), 1, INT32_MAX));
}

// What WinHTTP's thread tells the waiting caller. It lives until WinHTTP says the request handle
// is gone, which may be after the caller stopped waiting.
struct Exchange {
    HANDLE answered = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> status {0};

    Exchange() = default;
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    ~Exchange()
    {
        if (answered != nullptr)
            ::CloseHandle(answered);
    }
};

void CALLBACK onRequestStatus(HINTERNET request, DWORD_PTR context, DWORD code, LPVOID, DWORD)
{
    auto* exchange = reinterpret_cast<Exchange*>(context);
    if (exchange == nullptr)
        return;
    switch (code) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        if (!::WinHttpReceiveResponse(request, nullptr))
            ::SetEvent(exchange->answered);
        break;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: {
        DWORD status = 0;
        DWORD size = sizeof status;
        if (::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                  WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            exchange->status = status;
        ::SetEvent(exchange->answered);
        break;
    }
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: ::SetEvent(exchange->answered); break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: delete exchange; break;
    default: break;
    }
}

}  // namespace

bool httpGet(const std::string& url, const std::string& userAgent, const HttpLimits& limits)
{
    const auto start = std::chrono::steady_clock::now();
    const auto wideUrl = win32::toWide(url);
    URL_COMPONENTS parts {};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(wideUrl.c_str(), static_cast<DWORD>(wideUrl.size()), 0, &parts))
        return false;
    // WinHTTP speaks http and https only, redirects included.
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        return false;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    Internet session(::WinHttpOpen(win32::toWide(userAgent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session)
        return false;
    const int connect = millisecondsOf(limits.connect);
    const int total = millisecondsOf(limits.total);
    ::WinHttpSetTimeouts(session.get(), connect, connect, total, total);
    DWORD redirects = static_cast<DWORD>(limits.maxRedirects);
    ::WinHttpSetOption(session.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);

    Internet connection(::WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection)
        return false;
    const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    Internet request(::WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                          WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
    if (!request)
        return false;
    if (::WinHttpSetStatusCallback(request.get(), onRequestStatus,
                                   WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES, 0)
        == WINHTTP_INVALID_STATUS_CALLBACK)
        return false;
    // From here the exchange belongs to the request handle: freed when WinHTTP closes it.
    auto* exchange = new Exchange;
    auto context = reinterpret_cast<DWORD_PTR>(exchange);
    if (exchange->answered == nullptr
        || !::WinHttpSetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
        delete exchange;
        return false;
    }
    if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, context))
        return false;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const auto left = static_cast<DWORD>(std::max(total - static_cast<int>(std::min<std::int64_t>(spent.count(), total)), 0));
    if (::WaitForSingleObject(exchange->answered, left) != WAIT_OBJECT_0)
        return false;
    const DWORD status = exchange->status;
    return status > 0 && status < kHttpErrorStatus;
}

}  // namespace tallowin::platform
