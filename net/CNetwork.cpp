#include "net/CNetwork.hpp"

#include "platform/net/Network.hpp"

namespace tlv {

const Optional<IPv4>& CNetwork::getMyIPv4() {
  if (done_ || failed_) return address_;
  const auto interfaces = platform::QueryInterfaces();
  if (!interfaces) {
    failed_ = true;
    return address_;
  }
  for (const auto& i : *interfaces) {
    if (i.up && i.running && !i.loopback && i.ipv4) {
      address_ = IPv4{*i.ipv4};
      break;
    }
  }
  done_ = true;
  return address_;
}

} // namespace tlv
