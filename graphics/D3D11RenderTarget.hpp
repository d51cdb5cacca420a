#pragma once
// The render-target manager: every frame-sized texture the engine draws into, the per-frame
// clears, and one binding operation per drawing pass.
#include "core/Array.hpp"
#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "graphics/D3D11Device.hpp"
#include "graphics/RenderTexture.hpp"

namespace tlv {

class D3D11RenderTarget {
public:
  static constexpr uint32 ScalePercent = 100;
  // Test seam: the scene scale percent of the managers initialised from now on (the engine
  // keeps ScalePercent for the whole run).
  static void setInitialScalePercent(uint32 percent) { initialScalePercent_ = percent; }
  static constexpr Size ShadowSize{1024, 1024};
  static constexpr ColorF BackgroundColor{11 / 255.0, 22 / 255.0, 33 / 255.0, 1.0};

  // Creates the targets (through the texture component) for a back buffer of `size`; false at
  // the first target that fails.
  bool init(const D3D11Device& device, const D3D11MultiSample& samples, const Size& size);
  bool resize(const Size& size);
  void releaseTargets();
  Size sceneSize() const { return sceneSize_; }
  Size scaledSize() const;
  uint32 scalePercent() const { return scalePercent_; }

  // Each target is cleared when a pass or a reader first uses it in the frame, so that a frame
  // that never touches a target pays nothing for its clear. The 3D image and its depth-stencil
  // target are cleared inside the rectangles of the frame before alone where they held their
  // clears outside them (see keepDrawnRegionForClear).
  void clear();
  // Whether this frame's clears of the 3D image and its depth-stencil target cover the last
  // frame's drawn region alone (tests).
  bool clears3DInRegion() const { return clearInRects_; }
  // Whether this frame's pass of the 3D image into the back buffer cleared it inside the last
  // frame's drawn region alone (tests).
  bool clearedBackBufferInRegion() const { return backBufferClearedInRects_; }
  // Test seam: off, every clear of the 3D image, its depth-stencil target and the back buffer is whole.
  void allowClearsInRegion(bool allowed) { clearsInRegionAllowed_ = allowed; }
  void clearScene();
  // True while nothing has drawn into or read the scene since its clear: it holds the
  // background colour throughout.
  bool sceneIsBackground() const { return (pending_ & SceneColor) != 0; }
  // The back buffer as a copy of a background-only scene gives it: the background colour.
  void clearBackBufferToBackground();
  // Whether the 2D scene of this frame can be drawn straight into the back buffer: one sample,
  // the back buffer's size, and nothing drawn into the scene yet.
  bool sceneFitsBackBuffer() const;
  // While on, bind3DToScene and bind2D draw into the back buffer instead of the scene, so that
  // no copy of the scene is needed; the back buffer then holds the copy's colours, with the
  // scene's alpha in place of one. bind2D first clears it to the background unless the 3D image,
  // which covers every pixel, is already there.
  void drawSceneOnBackBuffer(bool on);
  bool backBufferHoldsScene() const { return backBufferHoldsScene_; }
  // Whether draws into the back buffer alone go straight into the window (set each frame).
  void setBackBufferInWindow(bool inWindow) { backBufferInWindow_ = inWindow; }
  // While on, nothing reads the alpha the 2D pass leaves in the scene (or the back buffer that
  // stands for it): the copy into the back buffer, the window and the capture take it as one.
  void setSceneAlphaUnseen(bool unseen) { sceneAlphaUnseen_ = unseen; }
  bool sceneAlphaUnseen() const { return sceneAlphaUnseen_; }

  void setViewport(const Vec2& position, const Vec2& size);
  void applyViewport();
  void applyScaledViewport();
  const gpu::Viewport& viewport() const { return viewport_; }

  // The scene, with its depth-stencil buffer where a draw of the pass tests it; without, the
  // buffer's clear waits for a pass that does.
  void bind2D(bool depthStencil = true);
  void bindTexture2D(const gpu::Ref<gpu::RenderTargetView>& view, const Size& size);
  void bindGBuffer();
  void bindForwardTarget();
  void bindShadowTarget();
  void bindLightAccumulation();
  // bindLightAccumulation with the G-buffer's depth bound for its test (the passes do not write
  // it); without it where the light texture is not of the depth's size (a scale other than 100 %).
  void bindLightAccumulationOverDepth();
  bool lightAccumulationTestsDepth() const { return lightTexture_.size() == depth3D_.size(); }
  void bindDeferredComposition();
  void bind3DToScene();
  // bind3DToScene with a single-sample stencil of the scene's size (made at the first use and
  // on a change of size, kept for later frames), for a pass that marks pixels in it; false, and
  // nothing bound, for a multisampled scene.
  bool bind3DToSceneWithStencil();
  // The colour the 3D composition target is cleared to (its alpha the luma's square root).
  static ColorF CompositionBackground();
  // The stencil value of the 3D depth-stencil target where a forward draw wrote the 3D image.
  static constexpr uint8 DrawnMark = 1;
  // The 3D image holds its clear, CompositionBackground, outside the pixels whose 3D stencil
  // holds DrawnMark from a clear of both together until anything but the forward draws writes
  // the image, or a forward replay reports (false) draws it could not mark.
  void forwardDrawsMarked(bool marked) { compositionOutsideMarks_ = compositionOutsideMarks_ && marked; }
  // The 3D image's tiles (of RegionTile pixels, from the top left) that the 3D draws may change,
  // and the pixels next to them: a replay marks the area of each draw it can bound (window
  // pixels, corners included) and the whole image for any other.
  static constexpr int32 RegionTile = 16;
  void markDrawnArea(float left, float top, float right, float bottom);
  void markDrawnEverywhere() { regionEverywhere_ = true; }
  // The marked tiles as rectangles, while the 3D image holds its clear outside them (from the
  // frame's clear until anything but the 3D draws and the deferred composition writes the image)
  // and they are few; else null.
  const Array<Rect>* drawnRegion();
  // bind3DToSceneWithStencil (or bind3DToScene) with the target first cleared to `background`
  // (the pass's colour of a pixel of the image's clear), for a pass that draws inside
  // drawnRegion alone; false, and nothing bound, where that is null or the scene has more than
  // one sample.
  bool bind3DToSceneInRegion(const float background[4], bool withStencil);
  // bind3DToScene over the 3D depth-stencil target, its stencil for a test, with the target first
  // cleared to `background` (the pass's colour of a pixel that holds the image's clear), for a
  // pass that draws only the marked pixels. False, and nothing bound, unless the image holds its
  // clear outside the marks, the scene has one sample and, for the back buffer, draws into it do
  // not go straight into the window.
  bool bind3DToSceneOverMarks(const float background[4]);
  void bindSceneTo3DTarget();
  void bindSceneToBackBuffer();
  void bindSceneToPostEffectSource();
  void bindPostEffectToBackBuffer();

  const RenderTexture& backBuffer() const { return backBuffer_; }
  const RenderTexture& sceneTexture() const { return cleared(SceneColor), sceneTexture_; }
  const DepthStencilTexture& sceneDepth() const { return cleared(SceneDepth), sceneDepth_; }
  uint32 sceneSampleCount() const;
  const RenderTexture& gbuffer0() const { return cleared(GBuffer0), gbuffer0_; }
  const RenderTexture& gbuffer1() const { return cleared(GBuffer1), gbuffer1_; }
  const RenderTexture& gbuffer2() const { return cleared(GBuffer2), gbuffer2_; }
  const RenderTexture& lightTexture() const { return cleared(Light), lightTexture_; }
  // Whoever takes the 3D image may write it: it no longer counts as its clear outside the marks.
  const RenderTexture& composition3D() const {
    cleared(Composition);
    compositionOutsideMarks_ = false;
    regionEverywhere_ = true;
    onlyMarkedWrites_ = false;
    return composition3D_;
  }
  // The 3D image for the full-screen passes, which only read it.
  const RenderTexture& composition3DToRead() const { return cleared(Composition), composition3D_; }
  // Whoever takes the 3D depth-stencil target may write it anywhere.
  const DepthStencilTexture& depth3D() const {
    cleared(Depth3D);
    onlyMarkedWrites_ = false;
    return depth3D_;
  }
  const ShadowTexture& shadowTexture() const { return cleared(Shadow), shadowTexture_; }
  const RenderTexture& postEffectSource() const { return postEffectSource_; }

private:
  void bind3DToScene(const DepthStencilTexture* stencil);
  // The 3D targets whose clear of this frame is still to come.
  enum Pending : uint32 {
    Shadow = 1,
    Depth3D = 2,
    Composition = 4,
    Light = 8,
    GBuffer2 = 16,
    GBuffer1 = 32,
    GBuffer0 = 64,
    All3D = 127,
    SceneColor = 128,
    SceneDepth = 256,
  };
  // Clears those of `targets` still pending.
  void cleared(uint32 targets) const;
  // At the end of a frame (the next one's clear): the rectangles the next clears of the 3D image
  // and its depth-stencil target may keep to. Both hold their clears outside the drawn region
  // when both were cleared in the frame, and nothing but the draws the replays marked wrote them
  // since: no other writer, no draw the replays could not bound, few rectangles, one sample. A
  // frame that cleared neither wrote neither, and leaves the rectangles as they were; a frame
  // that cleared one alone, a change of size and a new device take the whole targets.
  void keepDrawnRegionForClear();
  void bind(std::initializer_list<const Texture*> targets, const Texture* depth,
            std::initializer_list<const Texture*> inputs, const Size& viewportSize);
  // The back buffer taken for this frame's scene, cleared to the background unless the draw to
  // come writes every pixel.
  void holdSceneOnBackBuffer(bool overwritten);
  // The target of a pass of the 3D image that writes inside drawnRegion alone (or inside the
  // marks, within it), cleared to `background`: the back buffer only inside the rectangles that
  // its last such pass wrote where nothing else wrote it since (`held`, as it was before the
  // pass's bind). In the window too, whose swap keeps the buffer.
  void clearForPassInRegion(const RenderTexture& target, const float background[4], bool held);

  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  D3D11MultiSample samples_;
  RenderTexture backBuffer_; // a SwapChainTexture
  RenderTexture sceneTexture_;
  DepthStencilTexture sceneDepth_;
  RenderTexture gbuffer0_;
  RenderTexture gbuffer1_;
  RenderTexture gbuffer2_;
  RenderTexture lightTexture_;
  RenderTexture composition3D_;
  DepthStencilTexture depth3D_;
  ShadowTexture shadowTexture_;
  RenderTexture postEffectSource_;
  DepthStencilTexture sceneStencil_;
  gpu::Viewport viewport_{};
  Size sceneSize_{};
  mutable uint32 pending_ = 0;
  bool sceneOnBackBuffer_ = false;
  bool backBufferHoldsScene_ = false;
  bool backBufferInWindow_ = false;
  bool sceneAlphaUnseen_ = false;
  mutable bool compositionOutsideMarks_ = false;
  // The 3D draws' tiles (RegionTile), a row after another, and their rectangles.
  Array<uint8> regionTiles_;
  Array<Rect> regionRects_;
  mutable bool regionEverywhere_ = true;
  bool regionMerged_ = false;
  // Since the frame's clear, only the marked draws wrote the 3D image and its depth-stencil target.
  mutable bool onlyMarkedWrites_ = false;
  // The rectangles of the last frame's drawn region, while this frame's clears may keep to them.
  gpu::ScissorRect clearRects_[gpu::Context::MaxClearRects]{};
  uint32 clearRectCount_ = 0;
  bool clearInRects_ = false;
  bool clearsInRegionAllowed_ = true;
  mutable bool rectClearsTried_ = false;
  // The back buffer holds backBufferBackground_ outside backBufferRects_ (the drawn region of the
  // pass that last wrote it, cleared to that colour first) while nothing else wrote it since.
  gpu::ScissorRect backBufferRects_[gpu::Context::MaxClearRects]{};
  uint32 backBufferRectCount_ = 0;
  float backBufferBackground_[4] = {};
  bool backBufferOutsideRects_ = false;
  bool backBufferClearedInRects_ = false;
  uint32 scalePercent_ = ScalePercent;
  static inline uint32 initialScalePercent_ = ScalePercent;
};

} // namespace tlv
