#pragma once
// Test back end: interfaces and route tables kept in memory, with a count of queries.
#include "platform/net/Backend.hpp"

namespace tlv::platform::net {

class FakeNetwork : public Backend {
public:
  std::optional<std::vector<NetworkInterface>> interfaces() override {
    ++queries;
    return interfaceList;
  }
  std::string routeTable(bool ipv6) override { return ipv6 ? ipv6Routes : ipv4Routes; }

  // Nothing means the query fails.
  std::optional<std::vector<NetworkInterface>> interfaceList = std::vector<NetworkInterface>{};
  std::string ipv4Routes;
  std::string ipv6Routes;
  int queries = 0;
};

} // namespace tlv::platform::net
