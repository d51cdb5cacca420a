#pragma once
// The machine's network interfaces and the kernel's routing tables, read without sending a packet.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tlv::platform {

struct NetworkInterface {
  std::string name;
  bool up = false;
  bool running = false;
  bool loopback = false;
  // Network byte order: the first byte is the first number of the dotted form.
  std::optional<std::array<std::uint8_t, 4>> ipv4;
};

// One entry per address getifaddrs reports (an interface may appear several times);
// nothing when the call fails.
std::optional<std::vector<NetworkInterface>> QueryInterfaces();

// The text of /proc/net/route, or of /proc/net/ipv6_route; empty when it cannot be read.
std::string ReadRouteTable(bool ipv6);

// The interfaces that carry a default route in either table's text.
std::vector<std::string> DefaultRouteInterfaces(std::string_view ipv4Table, std::string_view ipv6Table);

// Test back end: while a FakeNetwork lives, QueryInterfaces and ReadRouteTable answer from it.
class FakeNetwork {
public:
  FakeNetwork();
  ~FakeNetwork();
  FakeNetwork(const FakeNetwork&) = delete;
  FakeNetwork& operator=(const FakeNetwork&) = delete;

  std::optional<std::vector<NetworkInterface>> interfaces = std::vector<NetworkInterface>{};
  std::string ipv4Routes;
  std::string ipv6Routes;
  // Number of QueryInterfaces calls answered.
  int queries = 0;

private:
  FakeNetwork* previous_;
};

} // namespace tlv::platform
