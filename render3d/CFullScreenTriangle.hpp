#pragma once
// The full-screen triangle component (engine slot 37): not yet built; it starts and runs idle,
// and leaves drawing the scene to the back buffer to the graphics component.

namespace tlv {

class ITalvoFullScreenTriangle {
public:
  virtual ~ITalvoFullScreenTriangle() = default;
  virtual bool init() = 0;
  virtual void draw3DToScene() = 0;
  virtual void drawSceneToPostEffectSource() = 0;
  virtual void drawPostEffect() = 0;
  // False when it drew nothing (the graphics component then draws the scene itself).
  virtual bool drawSceneToBackBuffer() = 0;
  virtual void drawSceneTo3DTarget() = 0;
};

class CFullScreenTriangle : public ITalvoFullScreenTriangle {
public:
  bool init() override;
  void draw3DToScene() override {}
  void drawSceneToPostEffectSource() override {}
  void drawPostEffect() override {}
  bool drawSceneToBackBuffer() override { return false; }
  void drawSceneTo3DTarget() override {}
};

} // namespace tlv
