/*
 * Builds the install-statistics URL from percent-encoded values and sends it through a
 * caller-given link. It then sets the "InstallStat" flag that installStatPending reads.
 */
#include "settings/install_stat.h"

#include "settings/registry_helpers.h"

namespace tallowin {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

}  // namespace

std::string percentEncode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += ch;
            continue;
        }
        out += '%';
        // The high nibble comes first, then the low, in capitals: a space, 0x20, becomes "%20".
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0x0F];
    }
    return out;
}

std::string installStatUrl(std::string_view base, std::string_view partner, std::string_view build,
                           std::string_view compilerTag)
{
    std::string url(base);
    // A base that already has a query gets the values appended with "&" instead of starting a
    // query with "?".
    url += base.find('?') == std::string_view::npos ? '?' : '&';
    url += "partner=" + percentEncode(partner);
    url += "&build=" + percentEncode(build);
    url += "&compiler=" + percentEncode(compilerTag);
    return url;
}

bool installStatPending(platform::Registry& registry)
{
    return !RegReadBool(registry, RegRoot::CurrentUser, SettingsKey, "InstallStat");
}

InstallStatOutcome SendInstallStat(platform::Registry& registry, std::string_view baseUrl, const StatsLink& link)
{
    // A link without an online test counts as offline, so nothing is sent or written.
    if (!link.isOnline || !link.isOnline())
        return InstallStatOutcome::Offline;
    // The tag comes in capitals, as every string the registry helpers read.
    const auto tag = RegReadString(registry, RegRoot::CurrentUser, SettingsKey, "CompilerVersion");
    // A link without a get function still marks the report as done.
    if (link.get)
        link.get(installStatUrl(baseUrl, PartnerId, BuildNumber, tag), std::string(StatsUserAgent));
    RegWriteBool(registry, RegRoot::CurrentUser, SettingsKey, "InstallStat", true);
    return InstallStatOutcome::Attempted;
}

}  // namespace tallowin
