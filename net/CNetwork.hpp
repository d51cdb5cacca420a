#pragma once
// The network component (engine slot 15): not yet built.

namespace tlv {

class ITalvoNetwork {
public:
  virtual ~ITalvoNetwork() = default;
};

class CNetwork : public ITalvoNetwork {};

} // namespace tlv
