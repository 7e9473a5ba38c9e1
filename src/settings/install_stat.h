#pragma once
// The install-statistics report: once per installation, at the first quick scan started
// while the machine is online, one GET tells the maker's endpoint the partner, the build and
// the build tag left by the installation. The answer is ignored; failures are swallowed.
#include <functional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace tallowin {

inline constexpr std::string_view PartnerId = "QUENWOOD5_BRINDLECORE";
inline constexpr std::string_view BuildNumber = "5.0";
inline constexpr std::string_view StatsUserAgent = "Mozilla/5.0 Indy";

// RFC 3986 percent-encoding: everything but letters, digits and "-._~".
[[nodiscard]] std::string percentEncode(std::string_view text);

// base + "?partner=" + partner + "&build=" + build + "&compiler=" + tag, every value encoded.
[[nodiscard]] std::string installStatUrl(std::string_view base, std::string_view partner, std::string_view build,
                                         std::string_view compilerTag);

// How the report reaches the network; the window passes the platform's, tests their own.
struct StatsLink {
    std::function<bool()> isOnline;
    std::function<void(const std::string& url, const std::string& userAgent)> get;
};

enum class InstallStatOutcome { Offline, Attempted };

// Whether the report is still to be attempted ("InstallStat" absent or false).
[[nodiscard]] bool installStatPending(platform::Registry& registry);

// Offline: nothing is sent or written, so the next quick scan tries again. Online: the
// request is sent and "InstallStat" set, whatever became of the request.
InstallStatOutcome SendInstallStat(platform::Registry& registry, std::string_view baseUrl, const StatsLink& link);

}  // namespace tallowin
