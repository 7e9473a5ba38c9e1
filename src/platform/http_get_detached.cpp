/*
 * Runs one httpGet on a thread that is detached and drops its result, so the caller never waits
 * for it or learns how it went.
 */
#include <thread>

#include "platform/http_get.h"

namespace tallowin::platform {

void httpGetDetached(std::string url, std::string userAgent, HttpLimits limits)
{
    std::thread([url = std::move(url), userAgent = std::move(userAgent), limits] {
        static_cast<void>(httpGet(url, userAgent, limits));
    }).detach();
}

}  // namespace tallowin::platform
