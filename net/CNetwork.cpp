/*
 * Settles the address with a single interface query and keeps the outcome in address_ and two
 * flags.
 */
#include "net/CNetwork.hpp"

#include "platform/net/Backend.hpp"

namespace tlv {

CNetwork::CNetwork() : network_(platform::net::CreateBackend()) {}
CNetwork::~CNetwork() = default;

const Optional<IPv4>& CNetwork::getMyIPv4() {
  if (done_ || failed_) return address_;
  const auto interfaces = network_ ? network_->interfaces() : std::nullopt;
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
  // Set even when no interface matched, so an empty address_ is also final.
  done_ = true;
  return address_;
}

} // namespace tlv
