#pragma once
// The forward 3D renderer component (engine slot 46): not yet built; it starts and runs idle.

namespace tlv {

class IForwardRenderer {
public:
  virtual ~IForwardRenderer() = default;
  virtual bool init() = 0;
};

class CD3D11ForwardRenderer : public IForwardRenderer {
public:
  bool init() override;
};

} // namespace tlv
