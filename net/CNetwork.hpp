#pragma once
// The network component (engine slot 15): the machine's own IPv4 address, found once.
#include <array>
#include <memory>

#include "core/Optional.hpp"
#include "core/Types.hpp"
#include "platform/BackendChoice.hpp"

namespace tlv {

// Network order: the first byte is the first number of the dotted form.
struct IPv4 {
  std::array<uint8, 4> bytes{};
  bool operator==(const IPv4&) const = default;
};

namespace platform::net {
class Backend;
}

class ITalvoNetwork {
public:
  virtual ~ITalvoNetwork() = default;
  // The first IPv4 address of an interface that is up, running and not the loopback one. The
  // first call decides for the run: an address, none, or a failed query (never retried).
  virtual const Optional<IPv4>& getMyIPv4() = 0;
};

class CNetwork : public ITalvoNetwork {
public:
  CNetwork();
  ~CNetwork() override;

  const Optional<IPv4>& getMyIPv4() override;

private:
  platform::BackendPtr<platform::net::Backend> network_;
  Optional<IPv4> address_;
  bool failed_ = false;
  bool done_ = false;
};

} // namespace tlv
