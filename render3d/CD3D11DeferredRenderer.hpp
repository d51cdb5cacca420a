#pragma once
// The deferred 3D renderer component (engine slot 45): not yet built; it starts and runs idle, records
// nothing and so is always empty.
#include "core/Geometry.hpp"

namespace tlv {

class IDeferredRenderer {
public:
  virtual ~IDeferredRenderer() = default;
  virtual bool init() = 0;
  // Nothing recorded since the last flush.
  virtual bool isEmpty() const = 0;
  // Draws what was recorded.
  virtual void flush() = 0;
  // Drops what was recorded (after a flush, or on a frame that draws nothing).
  virtual void reset() = 0;
  // The lighting pass over the G-buffer; shadowDrew: the shadow map was drawn this frame.
  virtual void drawLighting(bool shadowDrew) = 0;
  // Composes the lit scene into the scene target.
  virtual void drawComposition() = 0;
  virtual void setTargetSize(const Size& size) = 0;
};

class CD3D11DeferredRenderer : public IDeferredRenderer {
public:
  bool init() override;
  bool isEmpty() const override { return true; }
  void flush() override {}
  void reset() override {}
  void drawLighting(bool) override {}
  void drawComposition() override {}
  void setTargetSize(const Size&) override {}
};

} // namespace tlv
