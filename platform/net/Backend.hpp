#pragma once
// The machine's network interfaces and the kernel's routing tables, read without sending a
// packet: the narrow contract of their back ends and the table that picks one.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BackendChoice.hpp"

namespace tlv::platform::net {

struct NetworkInterface {
  std::string name;
  bool up = false;
  bool running = false;
  bool loopback = false;
  // Network byte order: the first byte is the first number of the dotted form.
  std::optional<std::array<std::uint8_t, 4>> ipv4;
};

class Backend {
public:
  virtual ~Backend() = default;
  // One entry per address of each interface (an interface may appear several times); nothing
  // when the query fails.
  virtual std::optional<std::vector<NetworkInterface>> interfaces() = 0;
  // The kernel's route table text in its /proc/net/route (or /proc/net/ipv6_route) form; empty
  // when it cannot be read.
  virtual std::string routeTable(bool ipv6) = 0;
};

using BackendEntry = platform::BackendEntry<Backend>;

// system, fake.
std::span<const BackendEntry> Backends();
// The installed double, else the back end TLV_NET_BACKEND names, else the first entry that
// starts. Null, logged as an error, for an unknown name or a named back end that does not start.
BackendPtr<Backend> CreateBackend();

// The interfaces that carry a usable default route in either table's text.
std::vector<std::string> DefaultRouteInterfaces(std::string_view ipv4Table, std::string_view ipv6Table);

} // namespace tlv::platform::net
