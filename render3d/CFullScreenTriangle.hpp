#pragma once
// The full-screen triangle component (engine slot 37): every full-screen copy, resolve,
// lighting and composition pass of the frame, each one triangle of three vertices made by
// built-in vertex shader 1 from the vertex id, with no vertex or index buffer (the smoothing of
// a one-sample scene draws it twice, see draw3DToScene).
#include <optional>

#include "graphics/InputLayout.hpp"
#include "graphics/PipelineState.hpp"
#include "graphics/RenderServices.hpp"
#include "graphics/Shader.hpp"
#include "platform/gpu/Device.hpp"

namespace tlv {

// The pixels a draw of the lighting pass covers, by the G-buffer's depth: every pixel, those
// where it holds its clear (nothing was drawn), or those where something was.
enum class LightingArea { Everywhere, Background, Drawn };

// What draw3DToScene can use of where the forward draws wrote the 3D image: nothing, each draw's
// area (D3D11RenderTarget::markDrawnArea) and each pixel's mark in the 3D stencil
// (D3D11RenderTarget::DrawnMark), or the areas alone.
enum class DrawCoverage { None, Marks, Areas };

class ITalvoFullScreenTriangle {
public:
  virtual ~ITalvoFullScreenTriangle() = default;
  // Takes the render services; cannot fail.
  virtual bool init() = 0;
  virtual void drawSceneToBackBuffer() = 0;
  virtual void drawSceneToPostEffectSource() = 0;
  virtual void drawPostEffect() = 0;
  virtual void drawSceneTo3DTarget() = 0;
  virtual void drawDeferredLighting() = 0;
  virtual void drawDeferredLighting(LightingArea area) = 0;
  virtual void drawDeferredComposition() = 0;
  virtual void draw3DToScene() = 0;
  // What the forward replay is to record of its draws' coverage for draw3DToScene.
  virtual DrawCoverage drawCoverage() const = 0;
};

class CFullScreenTriangle : public ITalvoFullScreenTriangle {
public:
  // The shadow comparison sampler: border addressing, a white border.
  static constexpr SamplerState ShadowComparison{0x01940444, 0xFFFFFFFF};

  CFullScreenTriangle();
  ~CFullScreenTriangle() override;

  bool init() override;
  // As init, with the services given (a pass skips what is missing).
  bool init(const RenderServices& services);
  void drawSceneToBackBuffer() override;
  void drawSceneToPostEffectSource() override;
  void drawPostEffect() override;
  void drawSceneTo3DTarget() override;
  void drawDeferredLighting() override;
  // Background and Drawn test the G-buffer's depth before the program, so that the device skips
  // the groups of pixels outside the area; Background is the second draw of the pass Drawn
  // began (not counted as a pass).
  void drawDeferredLighting(LightingArea area) override;
  void drawDeferredComposition() override;
  // The 3D composition to the scene, raised to gamma 1 / 2.2, smoothed in modes other than 0.
  // With a one-sample scene the smoothing is one pass of two draws: the first gives every pixel
  // its colour and marks the edge pixels in the target manager's stencil, the second runs the
  // smoothing program where the mark is, with the stencil test before the program.
  void draw3DToScene() override;
  DrawCoverage drawCoverage() const override;

  // The anti-aliasing mode draw3DToScene uses: the deferred renderer's, 1 until it offers one.
  int32 antiAliasingMode() const;
  // Test seam: a mode in place of the deferred renderer's (none gives it back).
  void overrideAntiAliasingMode(std::optional<int32> mode) { modeOverride_ = mode; }
  // Test seam: whether draw3DToScene may smooth in two draws (on by default; a multisampled scene
  // or a device that refuses the marking program always takes one).
  void allowEdgeStencil(bool allow) { edgeStencil_ = allow; }

  // Test seam: whether draw3DToScene may read the stored levels of the 3D image where the device
  // gives every level as program 23 does (on by default).
  void allowLevels(bool allow) { levels_ = allow; }
  // Whether the device gave every level of the levels programs as program 23 (checked at init).
  bool levelsAgree() const { return levelsAgree_; }
  // Test seam: whether the copy of mode 0 may run on the forward draws' marked pixels alone (on by
  // default; it needs the levels programs and the copy of the image's clear, found at init).
  void allowOverMarks(bool allow) { overMarks_ = allow; }
  bool backgroundReady() const { return backgroundReady_; }
  // Test seam: whether the smoothing may run inside the forward draws' areas alone (on by
  // default; it needs the copy of the image's clear and the two draws).
  void allowAreas(bool allow) { areas_ = allow; }
  // Whether the last draw3DToScene smoothed or copied inside the 3D draws' areas alone, without
  // the forward draws' marks.
  bool drewInAreas() const { return drewInAreas_; }
  // Whether the last draw3DToScene copied the marked pixels alone.
  bool drewOverMarks() const { return drewOverMarks_; }

  // The resource of the edge-marking program.
  static constexpr uint32 MarkEdgesResource = 64840;
  // Program 23 and the edge marking reading the 3D image's stored levels through a unorm view:
  // no sRGB decoding of the image, no exp2 or log2 and one square root (a software device spends
  // most of the pass there).
  static constexpr uint32 CopyLevelsResource = 64851, MarkEdgesLevelsResource = 64852;

private:
  // Blend, rasterizer and depth-stencil states of every pass.
  void setFixedStates();
  // Pixel-shader samplers 0 and 1.
  void setSamplers(const SamplerState& key);
  // The pixel shader for the scene's sample count: `single`, then its 2- and 4-sample forms.
  void setResolveShaders(uint32 single);
  // No buffers, no input layout, three vertices; one pass counted unless it is a pass's second draw.
  void drawTriangle(bool counted = true);
  // drawTriangle once in each rectangle with the scissor test (counted once), or once without
  // where there are none.
  void drawInAreas(const Array<Rect>* rectangles);
  // Point sampling at a scene scale of 100 %, else linear.
  SamplerState scaledSampler() const;
  // Draws the 256 levels of an sRGB image through program 23 and through the levels program
  // and compares what the device wrote.
  bool checkLevels();
  // The levels copy of a pixel of the 3D image's clear, into background_; false where the device
  // gives none or one that depends on the target's earlier content.
  bool probeBackground();
  // A full-screen triangle of `source`, through program 23 or through the levels program, into an
  // RGBA8 row of `width` pixels (first cleared to `before` where given), read into `out` (4 bytes
  // a pixel); false where the device gives no row or no read.
  bool drawProbeRow(const gpu::Ref<gpu::ShaderResourceView>& source, uint32 width, bool throughGamma,
                    const float* before, uint8* out);
  // The unorm view of the 3D composition target (made again when the target is), or empty.
  const gpu::Ref<gpu::ShaderResourceView>& levelsView();

  RenderServices services_;
  InputLayout noLayout_;
  ConstantBufferBase screenInfo_;
  alignas(16) float screenSizeInv_[4] = {};
  std::optional<int32> modeOverride_;
  PixelShader markEdges_;
  PixelShader copyLevels_, markEdgesLevels_;
  gpu::Ref<gpu::ShaderResourceView> levelsView_;
  const gpu::Resource* levelsOf_ = nullptr;
  bool markEdgesReady_ = false;
  bool markLevelsReady_ = false;
  bool levelsAgree_ = false;
  bool levels_ = true;
  float background_[4] = {};
  bool backgroundReady_ = false;
  bool overMarks_ = true;
  bool drewOverMarks_ = false;
  bool areas_ = true;
  bool drewInAreas_ = false;
  bool edgeStencil_ = true;
};

} // namespace tlv
