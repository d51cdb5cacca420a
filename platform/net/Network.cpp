/*
 * Reads interfaces and route tables from the system, or from an installed fake, and finds default
 * routes in the text. `g_fake` is the shared switch: both queries look at it first, while the
 * parser depends only on its arguments. It has no lock, so fakes should come and go while no other
 * thread queries.
 */
#include "platform/net/Network.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace tlv::platform {

namespace {

// `freeifaddrs` releases the whole list, so only its head may be owned.
struct IfAddrsFree {
  void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

template <class F>
void forEachLine(std::string_view text, F f) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    f(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

FakeNetwork* g_fake = nullptr;

// Compares text, not value: "0" does not equal "00000000".
bool hexEquals(std::string_view field, std::string_view zeros) { return field == zeros; }

} // namespace

std::optional<std::vector<NetworkInterface>> QueryInterfaces() {
  if (g_fake) {
    ++g_fake->queries;
    return g_fake->interfaces;
  }
  ifaddrs* raw = nullptr;
  if (::getifaddrs(&raw) != 0) return std::nullopt;
  // Owned from here on, so the list is freed even if building the result throws.
  std::unique_ptr<ifaddrs, IfAddrsFree> list(raw);
  std::vector<NetworkInterface> result;
  for (const ifaddrs* a = raw; a; a = a->ifa_next) {
    NetworkInterface entry;
    // Building a string from a null pointer is undefined, hence the test.
    entry.name = a->ifa_name ? a->ifa_name : "";
    entry.up = (a->ifa_flags & IFF_UP) != 0;
    entry.running = (a->ifa_flags & IFF_RUNNING) != 0;
    entry.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
    // The address can be null. Entries of other families are kept too, with `ipv4` empty.
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      const auto* b = reinterpret_cast<const std::uint8_t*>(&in->sin_addr.s_addr);
      entry.ipv4 = std::array<std::uint8_t, 4>{b[0], b[1], b[2], b[3]};
    }
    result.push_back(std::move(entry));
  }
  return result;
}

std::string ReadRouteTable(bool ipv6) {
  if (g_fake) return ipv6 ? g_fake->ipv6Routes : g_fake->ipv4Routes;
  std::ifstream in(ipv6 ? "/proc/net/ipv6_route" : "/proc/net/route");
  if (!in) return {};
  std::ostringstream text;
  // Copies until end of file, as files under /proc do not report their length beforehand.
  text << in.rdbuf();
  return text.str();
}

// Fakes nest: each remembers the one before it and puts it back, so they must be destroyed in
// reverse order of creation.
FakeNetwork::FakeNetwork() : previous_(g_fake) { g_fake = this; }
FakeNetwork::~FakeNetwork() { g_fake = previous_; }

std::vector<std::string> DefaultRouteInterfaces(std::string_view ipv4Table, std::string_view ipv6Table) {
  std::vector<std::string> names;
  // IPv4: "Iface Destination Gateway Flags ... Mask ..."; a default route has destination and
  // mask 0 and the route-up flag (0x1).
  forEachLine(ipv4Table, [&](std::string_view line) {
    const auto f = splitFields(line);
    // The header has enough fields to pass the count, and its "Flags" would parse as 0xF, because
    // `stoul` stops at the first character that is no hex digit.
    if (f.size() < 8 || f[0] == "Iface") return;
    unsigned long flags = 0;
    try {
      // Throws when the field has no leading digits or the number is too large; the line is then
      // skipped.
      flags = std::stoul(std::string(f[3]), nullptr, 16);
    } catch (...) {
      return;
    }
    if (hexEquals(f[1], "00000000") && hexEquals(f[7], "00000000") && (flags & 0x1)) {
      names.emplace_back(f[0]);
    }
  });
  // IPv6: "dest destlen src srclen next metric refcnt use flags iface"; the default route has
  // destination ::/0; the kernel's unreachable entries (flag 0x200, on "lo") do not count.
  forEachLine(ipv6Table, [&](std::string_view line) {
    const auto f = splitFields(line);
    // The name is read from `f[9]`, so ten fields are the least that will do.
    if (f.size() < 10) return;
    unsigned long flags = 0;
    try {
      flags = std::stoul(std::string(f[8]), nullptr, 16);
    } catch (...) {
      return;
    }
    if (f[0] == std::string_view("00000000000000000000000000000000") && f[1] == "00" && (flags & 0x1) &&
        !(flags & 0x200)) {
      names.emplace_back(f[9]);
    }
  });
  // Names are not merged: an interface with a default route in both tables appears twice.
  return names;
}

} // namespace tlv::platform
