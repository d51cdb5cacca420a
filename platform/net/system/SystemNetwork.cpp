/*
 * Asks the running system for its interfaces and route tables. Each call queries afresh and keeps
 * nothing between calls, so two calls can see different states.
 */
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <fstream>
#include <sstream>

#include "platform/net/Backend.hpp"

namespace tlv::platform::net {

namespace {

struct IfAddrsFree {
  void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

class SystemNetwork : public Backend {
public:
  std::optional<std::vector<NetworkInterface>> interfaces() override {
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) return std::nullopt;
    // Takes ownership before the loop, so an exception while copying still frees the list; `raw`
    // only walks it.
    const std::unique_ptr<ifaddrs, IfAddrsFree> list(raw);
    std::vector<NetworkInterface> result;
    for (const ifaddrs* a = raw; a; a = a->ifa_next) {
      NetworkInterface entry;
      entry.name = a->ifa_name ? a->ifa_name : "";
      entry.up = (a->ifa_flags & IFF_UP) != 0;
      entry.running = (a->ifa_flags & IFF_RUNNING) != 0;
      entry.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
      // An entry without an IPv4 address still goes into the result, with `ipv4` empty.
      if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        // The bytes are taken in memory order, which is network order whatever the host's.
        const auto* b = reinterpret_cast<const std::uint8_t*>(&in->sin_addr.s_addr);
        entry.ipv4 = std::array<std::uint8_t, 4>{b[0], b[1], b[2], b[3]};
      }
      result.push_back(std::move(entry));
    }
    return result;
  }

  std::string routeTable(bool ipv6) override {
    std::ifstream in(ipv6 ? "/proc/net/ipv6_route" : "/proc/net/route");
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

} // namespace

// The class is local to this file, so other code gets it only through this function, as a
// `Backend`.
std::unique_ptr<Backend> CreateSystemNetwork() { return std::make_unique<SystemNetwork>(); }

} // namespace tlv::platform::net
