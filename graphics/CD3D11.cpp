/*
 * Creates the graphics device with all that depends on it, then takes each frame through the
 * passes. Both init forms make a device and meet in initAfterDevice, which builds the swap chain,
 * render targets, state caches and engine components in order of dependence. In a frame, flush
 * runs the shadow, deferred, forward and 2D work and brings the scene to the back buffer, and
 * present hands it on. setPasses has to come before init if the passes are to be initialised with
 * the rest.
 */
#include "graphics/CD3D11.hpp"

#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "services/ITalvoWindow.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

extern "C" {
// Drivers find these two by name among the program's exports, hence the default visibility; the
// used attribute keeps the compiler from dropping variables that nothing refers to.
__attribute__((visibility("default"), used)) tlv::uint32 NvOptimusEnablement = 1;
__attribute__((visibility("default"), used)) tlv::uint32 AmdPowerXpressRequestHighPerformance = 1;
}

namespace tlv {

namespace {

// A component the engine does not have counts as success, so only a real init failure stops the
// start-up.
template <class Component>
bool initOrSkip(Component* component) {
  return !component || component->init();
}

} // namespace

CD3D11::CD3D11() = default;

CD3D11::~CD3D11() {
  // Users go before what they were built from: the passes first, the device last, the reverse of
  // the order of creation.
  passes_.reset();
  samplerState_.reset();
  depthStencilState_.reset();
  rasterizerState_.reset();
  blendState_.reset();
  renderTarget_.reset();
  swapChain_.reset();
  multiSample_.reset();
  device_.reset();
}

void CD3D11::setPasses(std::unique_ptr<GraphicsPasses> passes) { passes_ = std::move(passes); }

void CD3D11::setRecorders(FrameRecorderMakers makers) {
  // The makers are kept as well as passed on, so a call before init works too: initAfterDevice
  // gives them to the new swap chain.
  recorders_ = std::move(makers);
  if (swapChain_) swapChain_->setRecorders(recorders_);
}

bool CD3D11::init() {
  device_ = std::make_unique<D3D11Device>();
  if (!device_->init()) return false;
  return initAfterDevice(nullptr);
}

bool CD3D11::init(const D3D11Device::Settings& settings, void* outputWindow) {
  device_ = std::make_unique<D3D11Device>();
  if (!device_->init(settings)) return false;
  return initAfterDevice(outputWindow);
}

bool CD3D11::initAfterDevice(void* outputWindow) {
  if (!outputWindow)
    if (ITalvoWindow* window = TalvoEngine::GetWindow()) outputWindow = window->getOutputWindow();
  multiSample_ = std::make_unique<D3D11MultiSample>();
  // The probe needs only the device, and its result has to be there when the render target is
  // initialised below.
  multiSample_->probe(*device_);

  swapChain_ = std::make_unique<D3D11SwapChain>();
  swapChain_->setRecorders(recorders_);
  if (!swapChain_->init(*device_, InitialSize, outputWindow)) return false;

  if (!initOrSkip(TalvoEngine::GetTexture())) return false;

  renderTarget_ = std::make_unique<D3D11RenderTarget>();
  // The scene takes its size from the description of the swap chain, which therefore has to exist
  // first.
  const gpu::SwapChainDesc& desc = swapChain_->desc();
  if (!renderTarget_->init(*device_, *multiSample_, {static_cast<int32>(desc.width), static_cast<int32>(desc.height)}))
    return false;

  blendState_ = std::make_unique<D3D11BlendState>();
  blendState_->init(*device_);
  rasterizerState_ = std::make_unique<D3D11RasterizerState>();
  rasterizerState_->init(*device_);
  depthStencilState_ = std::make_unique<D3D11DepthStencilState>();
  depthStencilState_->init(*device_);
  samplerState_ = std::make_unique<D3D11SamplerState>();
  samplerState_->init(*device_);

  if (!initComponents()) return false;

  device_->getContext()->iaSetPrimitiveTopology(gpu::Topology::TriangleList);
  return true;
}

bool CD3D11::initComponents() {
  // Returns the opposite of ok, so each check below reads as "if it fails, leave", with the
  // message already logged.
  auto fails = [](bool ok, const char16_t* text) {
    if (!ok) Logger::Write(LogLevel::Fail, text);
    return !ok;
  };
  if (fails(initOrSkip(TalvoEngine::GetShader()), u"Shader マネージャーの初期化に失敗しました。")) return false;
  if (fails(initOrSkip(TalvoEngine::GetInputLayout()), u"InputLayout マネージャーの初期化に失敗しました。"))
    return false;
  if (fails(initOrSkip(TalvoEngine::GetRenderer2D()), u"2D Renderer の初期化に失敗しました。")) return false;
  return !passes_ || passes_->init();
}

bool CD3D11::present() { return swapChain_ && swapChain_->present(); }

bool CD3D11::clear() {
  if (!renderTarget_) return false;
  renderTarget_->clear();
  return true;
}

bool CD3D11::resizeBuffers(const Size& size) {
  if (!renderTarget_ || !swapChain_) return false;
  if (size == renderTarget_->sceneSize()) return true;
  // The targets let go of the back buffer first, since a Direct3D swap chain cannot resize its
  // buffers while views of them are held.
  renderTarget_->releaseTargets();
  if (!swapChain_->resizeTarget(size)) return false;
  if (!renderTarget_->resize(size)) return false;
  if (passes_) passes_->setTargetSize(size);
  return true;
}

bool CD3D11::flush() {
  using R = GraphicsPasses::Renderer;
  if (!passes_) return true;
  GraphicsPasses& p = *passes_;
  // All four answers are taken before any pass runs, because flush and reset may change them and
  // shadowEmpty and the others are needed again further down.
  const bool deferredEmpty = p.isEmpty(R::Deferred);
  const bool forwardEmpty = p.isEmpty(R::Forward);
  const bool shadowEmpty = p.isEmpty(R::Shadow);
  const bool emptyOf2D = p.isEmpty(R::Renderer2D);

  // Each renderer is either flushed or reset, so nothing recorded is carried into the next frame;
  // lighting is told whether there are shadows.
  if (!shadowEmpty)
    p.flush(R::Shadow);
  else
    p.reset(R::Shadow);

  if (!deferredEmpty) {
    p.flush(R::Deferred);
    p.drawLighting(!shadowEmpty);
    p.drawComposition();
  } else {
    p.reset(R::Deferred);
  }

  if (!forwardEmpty)
    p.flush(R::Forward);
  else
    p.reset(R::Forward);

  // When nothing reads the scene after the 2D pass (no post effect, no multisample resolve), the
  // 3D image and the 2D pass go straight into the back buffer, which the window and the capture
  // show as opaque.
  const bool postEffect = p.postEffectActive();
  const bool direct =
      !postEffect && renderTarget_ && swapChain_ && swapChain_->canShowOpaque() && renderTarget_->sceneFitsBackBuffer();
  // Has to be switched before the 3D image and the 2D pass are drawn, as it decides where both of
  // them go; it is switched back at the end.
  if (direct) renderTarget_->drawSceneOnBackBuffer(true);
  if (renderTarget_ && swapChain_) renderTarget_->setBackBufferInWindow(swapChain_->drawsIntoWindow());

  if (!deferredEmpty || !forwardEmpty) p.draw3DToScene();

  // A post effect reads the scene as the 2D pass leaves it, alpha included.
  if (renderTarget_) renderTarget_->setSceneAlphaUnseen(!postEffect);
  if (!emptyOf2D)
    p.flush(R::Renderer2D);
  else
    p.reset(R::Renderer2D);
  // The permission covers the 2D pass alone, so it is withdrawn before anything else draws.
  if (renderTarget_) renderTarget_->setSceneAlphaUnseen(false);

  if (postEffect) {
    p.drawSceneToPostEffectSource();
    p.drawPostEffect();
  } else {
    p.drawSceneToBackBuffer();
  }
  if (renderTarget_ && swapChain_) {
    // Asked while direct drawing is still on, before the next line ends it for this frame.
    swapChain_->setBackBufferOpaque(renderTarget_->backBufferHoldsScene());
    renderTarget_->drawSceneOnBackBuffer(false);
  }
  return true;
}

// Draws the 2D work recorded so far into the 3D target in the middle of a frame. The scene is
// cleared afterwards, so the final flush does not bring the same 2D image in a second time.
bool CD3D11::flush2D() {
  using R = GraphicsPasses::Renderer;
  if (!passes_) return true;
  GraphicsPasses& p = *passes_;
  if (p.isEmpty(R::Renderer2D)) {
    p.reset(R::Renderer2D);
    return true;
  }
  p.flush(R::Renderer2D);
  p.drawSceneTo3DTarget();
  if (renderTarget_) renderTarget_->clearScene();
  return true;
}

} // namespace tlv
