// The statistics request over WinHTTP.
#include <windows.h>
#include <winhttp.h>

#include <array>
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
constexpr std::size_t kDiscardBuffer = 4096;

int millisecondsOf(std::chrono::milliseconds m) { return static_cast<int>(m.count()); }

}  // namespace

bool httpGet(const std::string& url, const std::string& userAgent, const HttpLimits& limits)
{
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
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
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
    if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)
        || !::WinHttpReceiveResponse(request.get(), nullptr))
        return false;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return false;
    // The answer is not looked at; it is taken whole so the exchange ends cleanly.
    std::array<char, kDiscardBuffer> sink {};
    DWORD got = 0;
    while (::WinHttpReadData(request.get(), sink.data(), static_cast<DWORD>(sink.size()), &got) && got > 0) {
    }
    return status > 0 && status < kHttpErrorStatus;
}

}  // namespace tallowin::platform
