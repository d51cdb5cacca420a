#pragma once
// The shadow renderer component (engine slot 47): not yet built; it starts and runs idle.

namespace tlv {

class IShadowRenderer {
public:
  virtual ~IShadowRenderer() = default;
  virtual bool init() = 0;
};

class CD3D11ShadowRenderer : public IShadowRenderer {
public:
  bool init() override;
};

} // namespace tlv
