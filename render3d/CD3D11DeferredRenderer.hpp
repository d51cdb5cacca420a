#pragma once
// The deferred 3D renderer component (engine slot 45): not yet built; it starts and runs idle.

namespace tlv {

class IDeferredRenderer {
public:
  virtual ~IDeferredRenderer() = default;
  virtual bool init() = 0;
};

class CD3D11DeferredRenderer : public IDeferredRenderer {
public:
  bool init() override;
};

} // namespace tlv
