/*
 * Owns the frame-sized targets and binds them for each drawing pass, doing as little clearing as
 * it can. Once a frame clear() only sets bits in pending_; the bind functions and getters then
 * call cleared() for what they are about to use, which carries out the clears still due, and
 * bind() sets targets, inputs and viewport. Replays mark the tiles their draws may change, and
 * drawnRegion() merges these into rectangles. Passes of the 3D image and the next frame's clears
 * keep to those rectangles while the flags show that nothing else wrote the target.
 */
#include "graphics/D3D11RenderTarget.hpp"

#include <algorithm>
#include <cmath>

#include "graphics/CTextureD3D11.hpp"
#include "graphics/RenderTextureViews.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

constexpr auto kRGBA8 = TextureFormat::R8G8B8A8_Unorm;
constexpr auto kSRGB8 = TextureFormat::R8G8B8A8_Unorm_SRGB;
constexpr auto kR32F = TextureFormat::R32_Float;
constexpr auto kRGBA16F = TextureFormat::R16G16B16A16_Float;
constexpr auto kD32S8 = static_cast<TextureFormat>(gpu::Format::D32_Float_S8X24_Uint);
constexpr auto kD24S8 = static_cast<TextureFormat>(gpu::Format::D24_Unorm_S8_Uint);
constexpr D3D11MultiSample kSingle{1, 0};

// A single-sample target made at its first use and remade on a change of size; false when it
// could not be made.
template <class Target>
bool ofSize(Target& target, const Size& size, TextureFormat format) {
  // The format is not compared: a target that already has the size is kept as it is, so one target
  // must be asked for with the same format each time.
  if (target.isEmpty()) {
    target = Target(size, format, kSingle);
  } else if (target.size() != size) {
    target.release();
    target.resize(size, format, kSingle);
  }
  return !target.isEmpty();
}

// Whether rectangle clears of `region` pay over a whole clear of an image of `size`: llvmpipe
// carries out a scissored clear by a draw, which for the forward frame of 1,000 cubes (a fifth
// of the image) already costs what the whole clear does.
bool fewPixels(const Array<Rect>& region, const Size& size) {
  int64 pixels = 0;
  for (const Rect& r : region) pixels += static_cast<int64>(r.w) * r.h;
  // At most an eighth of the image counts as few: at 1280 by 720 that is 115,200 pixels, or 450
  // full tiles. An empty region passes too. The sums are 64-bit so that large images do not
  // overflow.
  return pixels * 8 <= static_cast<int64>(size.width) * size.height;
}

// The drawn region's rectangles: each costs the pass two draws, so more than this many and the
// whole image is cheaper. A region is at most one rectangle clear.
constexpr size_t MostRegionRects = 48;
static_assert(MostRegionRects <= gpu::Context::MaxClearRects);

// The region's rectangles as scissor rectangles in `out`; their number.
uint32 toScissorRects(const Array<Rect>& region, gpu::ScissorRect* out) {
  uint32 n = 0;
  // Width and height become exclusive right and bottom edges: x 16, y 32, w 48, h 16 gives {16,
  // 32, 64, 48}.
  for (const Rect& r : region) out[n++] = {r.x, r.y, r.x + r.w, r.y + r.h};
  return n;
}

// The grid of region tiles over an image: columns and rows.
Size tileGrid(const Size& image) {
  // Rounds up so that a partial tile at the right or bottom edge counts: 1366 pixels give 86
  // columns, the last one 6 pixels wide.
  return {(image.width + D3D11RenderTarget::RegionTile - 1) / D3D11RenderTarget::RegionTile,
          (image.height + D3D11RenderTarget::RegionTile - 1) / D3D11RenderTarget::RegionTile};
}

// One pixel, which a whole clear also clears by rectangle: the device checks a rectangle clear
// of those values once, with the first such clear.
constexpr gpu::ScissorRect OnePixel{0, 0, 1, 1};

} // namespace

Size D3D11RenderTarget::scaledSize() const {
  if (scalePercent_ == 100) return sceneSize_;
  // The percentage is of the area, so each side takes its square root: 25 % of 1280 by 720 is 640
  // by 360. Fractions are cut and no side falls below 4.
  const double f = std::sqrt(scalePercent_ / 100.0);
  return {std::max(static_cast<int32>(sceneSize_.width * f), 4),
          std::max(static_cast<int32>(sceneSize_.height * f), 4)};
}

bool D3D11RenderTarget::init(const D3D11Device& device, const D3D11MultiSample& samples, const Size& size) {
  device_ = device.getDevice();
  context_ = device.getContext();
  sceneSize_ = size;
  samples_ = samples;
  // New textures hold no known clear, so the rectangle flags start false and the first clears are
  // whole.
  clearInRects_ = backBufferOutsideRects_ = rectClearsTried_ = false;
  // The scale and sceneSize_ must both be set before the light texture is made, because
  // scaledSize() works from them.
  scalePercent_ = initialScalePercent_;
  if ((backBuffer_ = SwapChainTexture()).isEmpty()) return false;
  if ((sceneTexture_ = RenderTexture(size, kRGBA8, samples)).isEmpty()) return false;
  if ((sceneDepth_ = DepthStencilTexture(size, kD32S8, samples)).isEmpty()) return false;
  if ((gbuffer0_ = RenderTexture(size, kSRGB8, kSingle)).isEmpty()) return false;
  if ((gbuffer1_ = RenderTexture(size, kR32F, kSingle)).isEmpty()) return false;
  if ((gbuffer2_ = RenderTexture(size, kRGBA16F, kSingle)).isEmpty()) return false;
  if ((lightTexture_ = RenderTexture(scaledSize(), kRGBA16F, kSingle)).isEmpty()) return false;
  if ((composition3D_ = RenderTexture(size, kSRGB8, kSingle)).isEmpty()) return false;
  if ((depth3D_ = DepthStencilTexture(size, kD32S8, kSingle)).isEmpty()) return false;
  if ((shadowTexture_ = ShadowTexture(ShadowSize, static_cast<TextureFormat>(gpu::Format::R24G8_Typeless),
                                      static_cast<TextureFormat>(gpu::Format::D24_Unorm_S8_Uint),
                                      static_cast<TextureFormat>(gpu::Format::R24_Unorm_X8_Typeless)))
          .isEmpty())
    return false;
  setViewport({0, 0}, {static_cast<double>(size.width), static_cast<double>(size.height)});
  return true;
}

bool D3D11RenderTarget::resize(const Size& size) {
  sceneSize_ = size;
  // The kept rectangles belong to the old textures, so the next clears are whole. The shadow
  // texture has a fixed size and is not touched; sceneStencil_ and postEffectSource_ follow at
  // their next use through ofSize.
  clearInRects_ = backBufferOutsideRects_ = false;
  ITalvoTexture* textures = TalvoEngine::GetTexture();
  if (!textures || !textures->recreateSwapChainTexture(backBuffer_.id())) return false;
  if (!sceneTexture_.resize(size, kRGBA8, samples_)) return false;
  if (!sceneDepth_.resize(size, kD32S8, samples_)) return false;
  if (!gbuffer0_.resize(size, kSRGB8, kSingle)) return false;
  if (!gbuffer1_.resize(size, kR32F, kSingle)) return false;
  if (!gbuffer2_.resize(size, kRGBA16F, kSingle)) return false;
  if (!lightTexture_.resize(scaledSize(), kRGBA16F, kSingle)) return false;
  if (!composition3D_.resize(size, kSRGB8, kSingle)) return false;
  if (!depth3D_.resize(size, kD32S8, kSingle)) return false;
  setViewport({0, 0}, {static_cast<double>(size.width), static_cast<double>(size.height)});
  return true;
}

void D3D11RenderTarget::releaseTargets() {
  clearInRects_ = backBufferOutsideRects_ = false;
  compositionOutsideMarks_ = false;
  regionEverywhere_ = true;
  sceneStencil_.release();
  depth3D_.release();
  composition3D_.release();
  lightTexture_.release();
  gbuffer2_.release();
  gbuffer1_.release();
  gbuffer0_.release();
  backBuffer_.release();
  sceneTexture_.release();
  sceneDepth_.release();
  // Views still bound to the pipeline would keep the swap chain's buffer alive.
  if (context_) {
    const gpu::Ref<gpu::ShaderResourceView> none[8];
    context_->vsSetShaderResources(0, 8, none);
    context_->psSetShaderResources(0, 8, none);
    context_->omSetRenderTargets(0, nullptr, nullptr);
  }
}

void D3D11RenderTarget::keepDrawnRegionForClear() {
  const uint32 untouched = pending_ & (Composition | Depth3D);
  if (untouched == (Composition | Depth3D)) return;
  const Array<Rect>* region = untouched == 0 && onlyMarkedWrites_ && samples_.count == 1 ? drawnRegion() : nullptr;
  clearInRects_ = region && fewPixels(*region, composition3D_.size()) && clearsInRegionAllowed_;
  if (clearInRects_) clearRectCount_ = toScissorRects(*region, clearRects_);
}

void D3D11RenderTarget::clear() {
  // Comes first: it reads the pending bits, the write flag and the tiles of the frame that ends,
  // all of which the lines below reset.
  keepDrawnRegionForClear();
  backBufferClearedInRects_ = false;
  // The assignment also drops the scene's bits; clearScene() sets them again at the end.
  pending_ = All3D;
  onlyMarkedWrites_ = true;
  // The 3D image is cleared before anything draws into it: no tile is drawn yet.
  regionEverywhere_ = false;
  regionMerged_ = false;
  const Size grid = tileGrid(composition3D_.size());
  regionTiles_.assign(static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height), uint8{0});
  clearScene();
}

// Const with mutable state, because the const getters call it too. A second call for the same
// target does nothing until clear() or clearScene() sets its bit again.
void D3D11RenderTarget::cleared(uint32 targets) const {
  const uint32 due = pending_ & targets;
  if (due == 0) return;
  pending_ &= ~due;
  if (due & Shadow) shadowTexture_.clear(1.0f, {});
  // Outside the rectangles the targets hold these clears already.
  ITalvoTexture* textures = (due & (Depth3D | Composition)) ? TalvoEngine::GetTexture() : nullptr;
  // A whole clear first clears one pixel the other way, so that the device's one check of the
  // rectangle clear of these values comes with the first frame rather than a later one.
  if (textures && !clearInRects_ && !rectClearsTried_ && clearsInRegionAllowed_) {
    rectClearsTried_ = true;
    textures->clearDepthStencilRects(depth3D_.id(), 0.0f, uint8{0}, &OnePixel, 1);
    textures->clearRenderTargetRects(composition3D_.id(), CompositionBackground(), &OnePixel, 1);
  }
  // From here on a null pointer means whole clears. A rectangle clear that returns false falls
  // back to the whole clear as well.
  if (!clearInRects_) textures = nullptr;
  if ((due & Depth3D) &&
      !(textures && textures->clearDepthStencilRects(depth3D_.id(), 0.0f, uint8{0}, clearRects_, clearRectCount_)))
    depth3D_.clear(0.0f, uint8{0});
  // compositionOutsideMarks_ needs both clears in this one call, as bindForwardTarget() asks for
  // them. After bindGBuffer() the depth is already cleared and the image's clear comes later
  // alone, which gives false.
  if (due & Composition) {
    if (!(textures &&
          textures->clearRenderTargetRects(composition3D_.id(), CompositionBackground(), clearRects_, clearRectCount_)))
      composition3D_.clear(CompositionBackground());
    // The stencil's clear (0) comes with the image's: no pixel is marked yet.
    compositionOutsideMarks_ = (due & Depth3D) != 0;
  }
  const ColorF zero(0, 0, 0, 0);
  if (due & Light) lightTexture_.clear(zero);
  if (due & GBuffer2) gbuffer2_.clear(zero);
  if (due & GBuffer1) gbuffer1_.clear(zero);
  if (due & GBuffer0) gbuffer0_.clear(zero);
  if (due & SceneColor) sceneTexture_.clear(BackgroundColor);
  if (due & SceneDepth) sceneDepth_.clear(0.0f, uint8{0});
}

// The alpha is the square root of the luma: for 11, 22, 33 the luma is 19.965 / 255 = 0.0783 and
// the alpha about 0.28.
ColorF D3D11RenderTarget::CompositionBackground() {
  const ColorF& bg = BackgroundColor;
  return ColorF(bg.r, bg.g, bg.b, std::sqrt(0.299 * bg.r + 0.587 * bg.g + 0.114 * bg.b));
}

void D3D11RenderTarget::clearScene() { pending_ |= SceneColor | SceneDepth; }

void D3D11RenderTarget::clearBackBufferToBackground() {
  // The whole buffer is about to hold BackgroundColor, which need not be the colour kept in
  // backBufferBackground_, so the rectangles no longer describe it.
  backBufferOutsideRects_ = false;
  backBuffer_.clear(BackgroundColor);
}

uint32 D3D11RenderTarget::sceneSampleCount() const { return detail::textureSampleCount(sceneTexture_.id()); }

void D3D11RenderTarget::setViewport(const Vec2& position, const Vec2& size) {
  viewport_ = {static_cast<float>(position.x),
               static_cast<float>(position.y),
               static_cast<float>(size.x),
               static_cast<float>(size.y),
               0.0f,
               1.0f};
  applyViewport();
}

void D3D11RenderTarget::applyViewport() {
  if (context_) context_->rsSetViewports(1, &viewport_);
}

// Leaves viewport_ unchanged, so applyViewport() brings the earlier viewport back.
void D3D11RenderTarget::applyScaledViewport() {
  const Size s = scaledSize();
  const gpu::Viewport v{0, 0, static_cast<float>(s.width), static_cast<float>(s.height), 0.0f, 1.0f};
  if (context_) context_->rsSetViewports(1, &v);
}

// Takes at most three targets and three inputs, the sizes of the local arrays; inputs go to the
// pixel shader slots from 0 in list order. Nothing here calls cleared(), so callers do that first
// for textures with a pending clear.
void D3D11RenderTarget::bind(std::initializer_list<const Texture*> targets, const Texture* depth,
                             std::initializer_list<const Texture*> inputs, const Size& viewportSize) {
  if (!context_) return;
  // The pass may write anywhere in the back buffer, so its record of rectangles ends.
  // clearForPassInRegion() makes a new one after the bind, and its callers save the old flag
  // before it.
  for (const Texture* t : targets)
    if (t == &backBuffer_) backBufferOutsideRects_ = false;
  // No texture about to become a target stays bound as an input.
  const gpu::Ref<gpu::ShaderResourceView> none[8];
  context_->vsSetShaderResources(0, 8, none);
  context_->psSetShaderResources(0, 8, none);
  gpu::Ref<gpu::RenderTargetView> rtvs[3];
  size_t i = 0;
  for (const Texture* t : targets) rtvs[i++] = detail::textureRTV(t->id());
  // All three slots are passed, so unused ones become null and lose the targets of the pass
  // before.
  context_->omSetRenderTargets(3, rtvs, depth ? detail::textureDSV(depth->id()) : nullptr);
  if (inputs.size() > 0) {
    gpu::Ref<gpu::ShaderResourceView> srvs[3];
    size_t n = 0;
    for (const Texture* t : inputs) srvs[n++] = detail::textureSRV(t->id());
    context_->psSetShaderResources(0, static_cast<uint32>(n), srvs);
  }
  setViewport({0, 0}, {static_cast<double>(viewportSize.width), static_cast<double>(viewportSize.height)});
}

// Must be asked before the scene is touched: bind2D() on the scene or the sceneTexture() getter
// carries out the pending clear and makes this false.
bool D3D11RenderTarget::sceneFitsBackBuffer() const {
  return (pending_ & SceneColor) != 0 && !sceneTexture_.isEmpty() && !backBuffer_.isEmpty() &&
         sceneTexture_.size() == backBuffer_.size() && sceneSampleCount() == 1;
}

void D3D11RenderTarget::drawSceneOnBackBuffer(bool on) {
  sceneOnBackBuffer_ = on;
  backBufferHoldsScene_ = false;
}

void D3D11RenderTarget::holdSceneOnBackBuffer(bool overwritten) {
  // Later binds in the frame draw on top of what is there; clearing again would wipe the 3D image
  // or earlier 2D draws.
  if (backBufferHoldsScene_) return;
  if (!overwritten) {
    backBufferOutsideRects_ = false;
    backBuffer_.clear(BackgroundColor);
  }
  backBufferHoldsScene_ = true;
}

void D3D11RenderTarget::bind2D(bool depthStencil) {
  const DepthStencilTexture* depth = depthStencil ? &sceneDepth_ : nullptr;
  if (depthStencil) cleared(SceneDepth);
  // The scene texture is not touched on this path and its colour clear stays pending. Binding
  // sceneDepth_ with the back buffer needs equal size and sample count, which
  // sceneFitsBackBuffer() tests.
  if (sceneOnBackBuffer_) {
    holdSceneOnBackBuffer(false);
    bind({&backBuffer_}, depth, {}, backBuffer_.size());
    return;
  }
  cleared(SceneColor);
  bind({&sceneTexture_}, depth, {}, sceneTexture_.size());
}

void D3D11RenderTarget::bindTexture2D(const gpu::Ref<gpu::RenderTargetView>& view, const Size& size) {
  if (!context_) return;
  const gpu::Ref<gpu::ShaderResourceView> none[8];
  context_->vsSetShaderResources(0, 8, none);
  context_->psSetShaderResources(0, 8, none);
  const gpu::Ref<gpu::RenderTargetView> rtvs[3] = {view, nullptr, nullptr};
  context_->omSetRenderTargets(3, rtvs, nullptr);
  setViewport({0, 0}, {static_cast<double>(size.width), static_cast<double>(size.height)});
}

void D3D11RenderTarget::bindGBuffer() {
  cleared(GBuffer0 | GBuffer1 | GBuffer2 | Depth3D);
  bind({&gbuffer0_, &gbuffer1_, &gbuffer2_}, &depth3D_, {}, sceneTexture_.size());
}
void D3D11RenderTarget::bindForwardTarget() {
  cleared(Composition | Depth3D);
  bind({&composition3D_}, &depth3D_, {}, composition3D_.size());
}
void D3D11RenderTarget::bindShadowTarget() {
  cleared(Shadow);
  bind({}, &shadowTexture_, {}, shadowTexture_.size());
}
// The inputs are cleared here too if nothing drew them this frame, so that the pass does not read
// the values of an earlier one.
void D3D11RenderTarget::bindLightAccumulation() {
  cleared(Light | GBuffer1 | GBuffer2 | Shadow);
  bind({&lightTexture_}, nullptr, {&gbuffer1_, &gbuffer2_, &shadowTexture_}, lightTexture_.size());
}
void D3D11RenderTarget::bindLightAccumulationOverDepth() {
  cleared(Light | GBuffer1 | GBuffer2 | Shadow | Depth3D);
  // Direct3D needs colour and depth targets of one size: at 25 % the light texture has half the
  // sides, and the pass runs without the depth.
  const Texture* depth = lightAccumulationTestsDepth() ? &depth3D_ : nullptr;
  bind({&lightTexture_}, depth, {&gbuffer1_, &gbuffer2_, &shadowTexture_}, lightTexture_.size());
}
void D3D11RenderTarget::bindDeferredComposition() {
  cleared(Composition | GBuffer0 | Light);
  // The composition writes where the G-buffer draws did, whose areas the deferred replay marks.
  compositionOutsideMarks_ = false;
  // Its triangle covers the whole image all the same.
  onlyMarkedWrites_ = false;
  bind({&composition3D_}, nullptr, {&gbuffer0_, &lightTexture_}, composition3D_.size());
}
void D3D11RenderTarget::bind3DToScene() { bind3DToScene(nullptr); }
// The 3D image's copy writes every pixel of the scene: the scene's pending clear is dropped.
void D3D11RenderTarget::bind3DToScene(const DepthStencilTexture* stencil) {
  cleared(Composition);
  if (sceneOnBackBuffer_) {
    holdSceneOnBackBuffer(true);
    bind({&backBuffer_}, stencil, {&composition3D_}, backBuffer_.size());
    return;
  }
  pending_ &= ~SceneColor;
  bind({&sceneTexture_}, stencil, {&composition3D_}, sceneTexture_.size());
}
bool D3D11RenderTarget::bind3DToSceneWithStencil() {
  if (sceneSampleCount() != 1) return false;
  if (!ofSize(sceneStencil_, sceneTexture_.size(), kD24S8)) return false;
  bind3DToScene(&sceneStencil_);
  return true;
}
// For example, left 20 to right 40 and top 0 to bottom 15 widen to 18..42 and -2..17, which marks
// columns 1 and 2 in rows 0 and 1.
void D3D11RenderTarget::markDrawnArea(float left, float top, float right, float bottom) {
  if (regionEverywhere_) return;
  regionMerged_ = false;
  const Size image = composition3D_.size();
  const Size grid = tileGrid(image);
  const int32 columns = grid.width, rows = grid.height;
  // A pixel next to a drawn one may change too (smoothing), and the bounds round: two pixels more.
  constexpr float kMargin = 2.0f;
  const auto tileOf = [](float p, int32 last) {
    // Clamped while still a float, because converting an out-of-range float to an integer is
    // undefined.
    return static_cast<int32>(std::clamp(std::floor(p / RegionTile), 0.0f, static_cast<float>(last)));
  };
  // An area wholly off the image marks nothing. The negated test also sends a NaN bound out here,
  // before it reaches the conversion.
  if (!(right + kMargin >= 0 && bottom + kMargin >= 0 && left - kMargin < image.width && top - kMargin < image.height))
    return;
  const int32 x0 = tileOf(left - kMargin, columns - 1), x1 = tileOf(right + kMargin, columns - 1);
  const int32 y0 = tileOf(top - kMargin, rows - 1), y1 = tileOf(bottom + kMargin, rows - 1);
  // The tiles were sized at the last clear(); if their number no longer fits the image's grid, the
  // whole image counts as drawn.
  if (regionTiles_.size() != static_cast<size_t>(columns) * static_cast<size_t>(rows)) {
    regionEverywhere_ = true;
    return;
  }
  for (int32 y = y0; y <= y1; ++y) std::fill_n(regionTiles_.begin() + y * columns + x0, x1 - x0 + 1, uint8{1});
}

// Null means the region is unknown or too broken up; an empty array means that no tile was marked,
// so callers must tell the two apart. The result is cached until the next mark or clear() and
// points into regionRects_.
const Array<Rect>* D3D11RenderTarget::drawnRegion() {
  if (regionEverywhere_) return nullptr;
  if (!regionMerged_) {
    regionMerged_ = true;
    regionRects_.clear();
    const Size image = composition3D_.size();
    const Size grid = tileGrid(image);
    const int32 columns = grid.width, rows = grid.height;
    // Runs of tiles along each row; a rectangle ending above a run of the same columns grows instead.
    for (int32 y = 0; y < rows && !regionEverywhere_; ++y) {
      const size_t start = regionRects_.size();
      for (int32 x = 0; x < columns;) {
        if (!regionTiles_[static_cast<size_t>(y * columns + x)]) {
          ++x;
          continue;
        }
        int32 end = x;
        while (end < columns && regionTiles_[static_cast<size_t>(y * columns + end)]) ++end;
        // Edge tiles are cut to the image: at 1366 pixels wide, column 85 gives x 1360 and width
        // 6.
        const Rect run{x * RegionTile, y * RegionTile, std::min(end * RegionTile, image.width) - x * RegionTile,
                       std::min((y + 1) * RegionTile, image.height) - y * RegionTile};
        bool grown = false;
        for (size_t i = 0; i < start && !grown; ++i) {
          Rect& r = regionRects_[i];
          // Tiles 2 to 4 in row 3 give {32, 48, 48, 16}; the same tiles in row 4 start at y 64 =
          // 48 + 16 and grow it to {32, 48, 48, 32}.
          if (r.x == run.x && r.w == run.w && r.y + r.h == run.y) {
            r.h += run.h;
            grown = true;
          }
        }
        if (!grown) {
          // A rectangle over the limit turns the region into the whole image until the next
          // clear(), as nothing else resets regionEverywhere_.
          if (regionRects_.size() == MostRegionRects)
            regionEverywhere_ = true;
          else
            regionRects_.push_back(run);
        }
        x = end;
      }
    }
  }
  return regionEverywhere_ ? nullptr : &regionRects_;
}

bool D3D11RenderTarget::bind3DToSceneInRegion(const float background[4], bool withStencil) {
  cleared(Composition | Depth3D);
  if (!context_ || !drawnRegion() || sceneSampleCount() != 1) return false;
  // Read before the bind, which resets the flag when the back buffer becomes the target.
  const bool held = backBufferOutsideRects_;
  if (!withStencil)
    bind3DToScene();
  else if (!bind3DToSceneWithStencil())
    return false;
  clearForPassInRegion(sceneOnBackBuffer_ ? backBuffer_ : sceneTexture_, background, held);
  return true;
}

void D3D11RenderTarget::clearForPassInRegion(const RenderTexture& target, const float background[4], bool held) {
  backBufferClearedInRects_ = false;
  const gpu::Ref<gpu::RenderTargetView>& view = detail::textureRTV(target.id());
  if (&target != &backBuffer_) {
    context_->clearRenderTargetView(view, background);
    return;
  }
  // The pixels outside the old rectangles hold the old colour, so a rectangle clear is enough only
  // with exactly the same four values.
  const bool sameBackground = std::equal(background, background + 4, backBufferBackground_);
  // Uses the rectangles of the pass before: if that one drew in A and this one draws in B, A is
  // cleared now and B is recorded below for the next. The record must therefore change only after
  // this clear.
  backBufferClearedInRects_ =
      held && clearsInRegionAllowed_ && sameBackground &&
      context_->clearRenderTargetViewRects(view, background, backBufferRects_, backBufferRectCount_);
  if (!backBufferClearedInRects_) {
    // The device's one check of these values, with this whole clear (see cleared).
    if (!sameBackground && clearsInRegionAllowed_) context_->clearRenderTargetViewRects(view, background, &OnePixel, 1);
    context_->clearRenderTargetView(view, background);
  }
  // The pass writes inside the region alone.
  std::copy(background, background + 4, backBufferBackground_);
  const Array<Rect>* region = drawnRegion();
  // With no region, or a large one, the flag is false and the next such pass clears the whole
  // buffer.
  backBufferOutsideRects_ = region && fewPixels(*region, backBuffer_.size());
  if (backBufferOutsideRects_) backBufferRectCount_ = toScissorRects(*region, backBufferRects_);
}

bool D3D11RenderTarget::bind3DToSceneOverMarks(const float background[4]) {
  cleared(Composition | Depth3D);
  if (!compositionOutsideMarks_ || !context_ || sceneSampleCount() != 1) return false;
  if (sceneOnBackBuffer_ && backBufferInWindow_) return false;
  const RenderTexture& target = sceneOnBackBuffer_ ? backBuffer_ : sceneTexture_;
  // depth3D_ is bound together with the target, so the two must have the same size.
  if (target.size() != depth3D_.size()) return false;
  const bool held = backBufferOutsideRects_;
  bind3DToScene(&depth3D_);
  clearForPassInRegion(target, background, held);
  return true;
}

void D3D11RenderTarget::bindSceneTo3DTarget() {
  cleared(Composition | SceneColor);
  // The scene is about to overwrite the image, so no pixel can be taken for its clear: all three
  // records end, as in composition3D().
  compositionOutsideMarks_ = false;
  regionEverywhere_ = true;
  onlyMarkedWrites_ = false;
  bind({&composition3D_}, nullptr, {&sceneTexture_}, composition3D_.size());
}
void D3D11RenderTarget::bindSceneToBackBuffer() {
  cleared(SceneColor);
  bind({&backBuffer_}, nullptr, {&sceneTexture_}, backBuffer_.size());
}

void D3D11RenderTarget::bindSceneToPostEffectSource() {
  cleared(SceneColor);
  ofSize(postEffectSource_, backBuffer_.size(), kRGBA8);
  bind({&postEffectSource_}, nullptr, {&sceneTexture_}, postEffectSource_.size());
}

// Reads what the pass after bindSceneToPostEffectSource() drew, so that one comes first. The
// source has no pending bit, hence no cleared() call.
void D3D11RenderTarget::bindPostEffectToBackBuffer() {
  bind({&backBuffer_}, nullptr, {&postEffectSource_}, backBuffer_.size());
}

} // namespace tlv
