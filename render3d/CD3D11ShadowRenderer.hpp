#pragma once
// The shadow renderer component (engine slot 47): not yet built; it starts and runs idle, records
// nothing and so is always empty.

namespace tlv {

class IShadowRenderer {
public:
  virtual ~IShadowRenderer() = default;
  virtual bool init() = 0;
  // Nothing recorded since the last flush.
  virtual bool isEmpty() const = 0;
  // Draws what was recorded.
  virtual void flush() = 0;
  // Drops what was recorded (after a flush, or on a frame that draws nothing).
  virtual void reset() = 0;
};

class CD3D11ShadowRenderer : public IShadowRenderer {
public:
  bool init() override;
  bool isEmpty() const override { return true; }
  void flush() override {}
  void reset() override {}
};

} // namespace tlv
