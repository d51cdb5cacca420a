#include "graphics/CD3D11.hpp"

#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"
#include "render3d/CD3D11ForwardRenderer.hpp"
#include "render3d/CD3D11ShadowRenderer.hpp"
#include "render3d/CFullScreenTriangle.hpp"
#include "render3d/CMeshD3D11.hpp"
#include "render3d/CModel.hpp"
#include "render3d/CPostEffect.hpp"
#include "render3d/CPrimitive.hpp"
#include "services/ITalvoWindow.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

extern "C" {
__attribute__((visibility("default"), used)) tlv::uint32 NvOptimusEnablement = 1;
__attribute__((visibility("default"), used)) tlv::uint32 AmdPowerXpressRequestHighPerformance = 1;
}

namespace tlv {

namespace {

// The passes of the engine's components: each call reaches the component when it offers the
// operation.
class EnginePasses final : public GraphicsPasses {
public:
  bool isEmpty(Renderer renderer) override {
    switch (renderer) {
    case Renderer::Shadow: return emptyOf(TalvoEngine::GetShadowRenderer());
    case Renderer::Deferred: return emptyOf(TalvoEngine::GetDeferredRenderer());
    case Renderer::Forward: return emptyOf(TalvoEngine::GetForwardRenderer());
    default: return emptyOf(TalvoEngine::GetRenderer2D());
    }
  }
  void flush(Renderer renderer) override {
    switch (renderer) {
    case Renderer::Shadow: flushOf(TalvoEngine::GetShadowRenderer()); break;
    case Renderer::Deferred: flushOf(TalvoEngine::GetDeferredRenderer()); break;
    case Renderer::Forward: flushOf(TalvoEngine::GetForwardRenderer()); break;
    default: flushOf(TalvoEngine::GetRenderer2D()); break;
    }
  }
  void reset(Renderer renderer) override {
    switch (renderer) {
    case Renderer::Shadow: resetOf(TalvoEngine::GetShadowRenderer()); break;
    case Renderer::Deferred: resetOf(TalvoEngine::GetDeferredRenderer()); break;
    case Renderer::Forward: resetOf(TalvoEngine::GetForwardRenderer()); break;
    default: resetOf(TalvoEngine::GetRenderer2D()); break;
    }
  }
  void drawLighting(bool shadowDrew) override {
    if (IDeferredRenderer* r = TalvoEngine::GetDeferredRenderer()) r->drawLighting(shadowDrew);
  }
  void drawComposition() override {
    if (IDeferredRenderer* r = TalvoEngine::GetDeferredRenderer()) r->drawComposition();
  }
  bool postEffectActive() override {
    const ITalvoPostEffect* p = TalvoEngine::GetPostEffect();
    return p && p->isActive();
  }
  void draw3DToScene() override {
    if (ITalvoFullScreenTriangle* t = TalvoEngine::GetFullScreenTriangle()) t->draw3DToScene();
  }
  void drawSceneToPostEffectSource() override {
    if (ITalvoFullScreenTriangle* t = TalvoEngine::GetFullScreenTriangle()) t->drawSceneToPostEffectSource();
  }
  void drawPostEffect() override {
    if (ITalvoFullScreenTriangle* t = TalvoEngine::GetFullScreenTriangle()) t->drawPostEffect();
  }
  void drawSceneToBackBuffer() override {
    // A scene that holds only its background gives the back buffer the same pixels by a clear,
    // which the swap chain hands on to the window by a clear as well.
    ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
    D3D11RenderTarget* targets = graphics ? graphics->getRenderTarget() : nullptr;
    // Drawn straight into the back buffer: it holds the copy already.
    if (targets && targets->backBufferHoldsScene()) return;
    if (targets && targets->sceneIsBackground()) {
      targets->clearBackBufferToBackground();
      return;
    }
    if (ITalvoFullScreenTriangle* t = TalvoEngine::GetFullScreenTriangle()) t->drawSceneToBackBuffer();
  }
  void drawSceneTo3DTarget() override {
    if (ITalvoFullScreenTriangle* t = TalvoEngine::GetFullScreenTriangle()) t->drawSceneTo3DTarget();
  }
  void setTargetSize(const Size& size) override {
    if (IDeferredRenderer* r = TalvoEngine::GetDeferredRenderer()) r->setTargetSize(size);
    if (IForwardRenderer* r = TalvoEngine::GetForwardRenderer()) r->setTargetSize(size);
  }

private:
  template <class R>
  static bool emptyOf(R* r) {
    return !r || r->isEmpty();
  }
  template <class R>
  static void flushOf(R* r) {
    if (r) r->flush();
  }
  // The 2D renderer empties itself at flush.
  static void resetOf(ITalvoRenderer2D*) {}
  template <class R>
  static void resetOf(R* r) {
    if (r) r->clear();
  }
};

template <class Component>
bool initOrSkip(Component* component) {
  return !component || component->init();
}

} // namespace

CD3D11::CD3D11() : passes_(std::make_unique<EnginePasses>()) {}

CD3D11::~CD3D11() {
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
  multiSample_->probe(*device_);

  swapChain_ = std::make_unique<D3D11SwapChain>();
  if (!swapChain_->init(*device_, InitialSize, outputWindow)) return false;

  if (!initOrSkip(TalvoEngine::GetTexture())) return false;

  renderTarget_ = std::make_unique<D3D11RenderTarget>();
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
  auto fails = [](bool ok, const char16_t* text) {
    if (!ok) Logger::Write(LogLevel::Fail, text);
    return !ok;
  };
  if (fails(initOrSkip(TalvoEngine::GetShader()), u"Shader マネージャーの初期化に失敗しました。")) return false;
  if (fails(initOrSkip(TalvoEngine::GetInputLayout()), u"InputLayout マネージャーの初期化に失敗しました。"))
    return false;
  if (fails(initOrSkip(TalvoEngine::GetRenderer2D()), u"2D Renderer の初期化に失敗しました。")) return false;
  if (ITalvoFullScreenTriangle* triangle = TalvoEngine::GetFullScreenTriangle()) triangle->init();
  if (fails(initOrSkip(TalvoEngine::GetMesh()), u"Mesh マネージャーの初期化に失敗しました。")) return false;
  if (fails(initOrSkip(TalvoEngine::GetPrimitive()), u"Primitive マネージャーの初期化に失敗しました。")) return false;
  if (fails(initOrSkip(TalvoEngine::GetDeferredRenderer()), u"DeferredRenderer マネージャーの初期化に失敗しました。"))
    return false;
  if (fails(initOrSkip(TalvoEngine::GetForwardRenderer()), u"ForwardRenderer マネージャーの初期化に失敗しました。"))
    return false;
  if (fails(initOrSkip(TalvoEngine::GetShadowRenderer()), u"ShadowRenderer マネージャーの初期化に失敗しました。"))
    return false;
  if (fails(initOrSkip(TalvoEngine::GetModel()), u"Model マネージャーの初期化に失敗しました。")) return false;
  return true;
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
  renderTarget_->releaseTargets();
  if (!swapChain_->resizeTarget(size)) return false;
  if (!renderTarget_->resize(size)) return false;
  passes_->setTargetSize(size);
  return true;
}

bool CD3D11::flush() {
  using R = GraphicsPasses::Renderer;
  GraphicsPasses& p = *passes_;
  const bool deferredEmpty = p.isEmpty(R::Deferred);
  const bool forwardEmpty = p.isEmpty(R::Forward);
  const bool shadowEmpty = p.isEmpty(R::Shadow);
  const bool emptyOf2D = p.isEmpty(R::Renderer2D);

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
  if (direct) renderTarget_->drawSceneOnBackBuffer(true);

  if (!deferredEmpty || !forwardEmpty) p.draw3DToScene();

  if (!emptyOf2D)
    p.flush(R::Renderer2D);
  else
    p.reset(R::Renderer2D);

  if (postEffect) {
    p.drawSceneToPostEffectSource();
    p.drawPostEffect();
  } else {
    p.drawSceneToBackBuffer();
  }
  if (renderTarget_ && swapChain_) {
    swapChain_->setBackBufferOpaque(renderTarget_->backBufferHoldsScene());
    renderTarget_->drawSceneOnBackBuffer(false);
  }
  return true;
}

bool CD3D11::flush2D() {
  using R = GraphicsPasses::Renderer;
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
