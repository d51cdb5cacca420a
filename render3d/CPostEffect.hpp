#pragma once
// The post effect component (engine slot 48): not yet built; it is never active.

namespace tlv {

class ITalvoPostEffect {
public:
  virtual ~ITalvoPostEffect() = default;
  // An effect is set for this frame.
  virtual bool isActive() const = 0;
};

class CPostEffect : public ITalvoPostEffect {
public:
  bool isActive() const override { return false; }
};

} // namespace tlv
