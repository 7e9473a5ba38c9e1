/*
 * The machine counts as online when a kernel routing table holds a default route that is up. IPv4
 * is checked first and IPv6 only when it finds none. Each table is read line by line from /proc,
 * and a file that cannot be opened yields no lines and so no route.
 */
#include <fstream>
#include <sstream>
#include <string>

#include "platform/http_get.h"

namespace tallowin::platform {
namespace {

constexpr unsigned kRouteUp = 0x1;  // RTF_UP
constexpr std::string_view kAnyIpv4 = "00000000";
constexpr std::string_view kAnyIpv6 = "00000000000000000000000000000000";

// /proc/net/route: "Iface Destination Gateway Flags ..." with hexadecimal fields.
bool hasIpv4DefaultRoute()
{
    std::ifstream in("/proc/net/route");
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway;
        unsigned flags = 0;
        // Flags are the fourth field and are printed in hexadecimal; an all-zero destination marks
        // the default route.
        if (fields >> iface >> destination >> gateway >> std::hex >> flags
            && destination == kAnyIpv4 && (flags & kRouteUp) != 0)
            return true;
    }
    return false;
}

// /proc/net/ipv6_route: "dest dest_len src src_len next_hop metric refcnt use flags iface".
bool hasIpv6DefaultRoute()
{
    std::ifstream in("/proc/net/ipv6_route");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string destination, length, source, sourceLength, nextHop, metric, refs, use, iface;
        unsigned flags = 0;
        if (!(fields >> destination >> length >> source >> sourceLength >> nextHop >> metric >> refs >> use
              >> std::hex >> flags >> iface))
            continue;
        // An all-zero destination with prefix length 00 is the default route, but one on the
        // loopback interface does not count.
        if (destination == kAnyIpv6 && length == "00" && (flags & kRouteUp) != 0 && iface != "lo")
            return true;
    }
    return false;
}

}  // namespace

bool isOnline() { return hasIpv4DefaultRoute() || hasIpv6DefaultRoute(); }

}  // namespace tallowin::platform
