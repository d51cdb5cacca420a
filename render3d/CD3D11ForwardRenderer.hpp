#pragma once
// The forward 3D renderer component (engine slot 46): not yet built; it starts and runs idle, records
// nothing and so is always empty.
#include "core/Geometry.hpp"

namespace tlv {

class IForwardRenderer {
public:
  virtual ~IForwardRenderer() = default;
  virtual bool init() = 0;
  // Nothing recorded since the last flush.
  virtual bool isEmpty() const = 0;
  // Draws what was recorded.
  virtual void flush() = 0;
  // Drops what was recorded (after a flush, or on a frame that draws nothing).
  virtual void reset() = 0;
  virtual void setTargetSize(const Size& size) = 0;
  // The window's viewport for the 3D scene.
  virtual void setViewport(const Rect& viewport) = 0;
};

class CD3D11ForwardRenderer : public IForwardRenderer {
public:
  bool init() override;
  bool isEmpty() const override { return true; }
  void flush() override {}
  void reset() override {}
  void setTargetSize(const Size&) override {}
  void setViewport(const Rect&) override {}
};

} // namespace tlv
