#pragma once
// tlv::GraphicsPasses: what the graphics component asks of the components that draw the frame
// with it, most of them above graphics/ (the 3D renderers, the full-screen passes, the post
// effect): their initialisation, and the passes its flush runs in this order: shadow, deferred
// (with its lighting and composition), forward, the 3D image into the scene, 2D, then the scene
// into the back buffer, through the post effect while one is active. The composition root hands
// the engine's passes to the graphics component at start-up.
#include "core/Geometry.hpp"

namespace tlv {

class GraphicsPasses {
public:
  enum class Renderer { Shadow, Deferred, Forward, Renderer2D };

  virtual ~GraphicsPasses() = default;
  // The components the passes draw with, after the 2D renderer; false, logged, at the first that
  // fails.
  virtual bool init() = 0;
  // True when nothing was recorded this frame.
  virtual bool isEmpty(Renderer renderer) = 0;
  virtual void flush(Renderer renderer) = 0;
  // Empties the frame's commands without drawing.
  virtual void reset(Renderer renderer) = 0;
  virtual void drawLighting(bool shadowDrew) = 0;
  virtual void drawComposition() = 0;
  virtual bool postEffectActive() = 0;
  virtual void draw3DToScene() = 0;
  virtual void drawSceneToPostEffectSource() = 0;
  virtual void drawPostEffect() = 0;
  virtual void drawSceneToBackBuffer() = 0;
  virtual void drawSceneTo3DTarget() = 0;
  // The deferred, then the forward renderer.
  virtual void setTargetSize(const Size& size) = 0;
};

} // namespace tlv
