#pragma once
// The 2D renderer component (engine slot 36): not yet built; it starts and records nothing.

namespace tlv {

class ITalvoRenderer2D {
public:
  virtual ~ITalvoRenderer2D() = default;
  virtual bool init() = 0;
};

class CD3D11Renderer2D : public ITalvoRenderer2D {
public:
  bool init() override;
};

} // namespace tlv
