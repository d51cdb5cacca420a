/*
 * Routes the steps of a frame's flush to the engine's renderers and full-screen passes. init looks
 * the components up once and starts those that need it; after that the methods mostly pick a
 * component and pass the call on, and the caller decides the order of the passes. The copy to the
 * back buffer is the exception: it is left out or replaced by a clear where the render targets
 * allow it. An absent component counts as empty and its steps do nothing.
 */
#include "render3d/EngineFramePasses.hpp"

#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"
#include "render3d/CD3D11ForwardRenderer.hpp"
#include "render3d/CD3D11ShadowRenderer.hpp"
#include "render3d/CFullScreenTriangle.hpp"
#include "render3d/CMeshD3D11.hpp"
#include "render3d/CModel.hpp"
#include "render3d/CPostEffect.hpp"
#include "render3d/CPrimitive.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

// False, logged with its failure text, when the component is there and its init fails.
template <class Component>
bool initLogged(Component* component, const char16_t* failure) {
  // An absent component counts as success, so an engine without it still starts.
  if (!component || component->init()) return true;
  Logger::Write(LogLevel::Fail, failure);
  return false;
}

// Absent reads as empty, so the caller can treat both cases alike.
template <class R>
bool emptyOf(R* r) {
  return !r || r->isEmpty();
}

template <class R>
void flushOf(R* r) {
  if (r) r->flush();
}

// The 2D renderer empties itself at flush.
void resetOf(ITalvoRenderer2D*) {}

// The plain overload above wins for an ITalvoRenderer2D pointer; a pointer to a type derived from
// it would pick this template instead.
template <class R>
void resetOf(R* r) {
  if (r) r->clear();
}

class EngineFramePasses final : public GraphicsPasses {
public:
  bool init() override {
    // The pointers are kept from here on, so a component replaced in the engine later is not
    // noticed until init runs again.
    graphics_ = TalvoEngine::GetGraphics();
    renderer2D_ = TalvoEngine::GetRenderer2D();
    triangle_ = TalvoEngine::GetFullScreenTriangle();
    deferred_ = TalvoEngine::GetDeferredRenderer();
    forward_ = TalvoEngine::GetForwardRenderer();
    shadow_ = TalvoEngine::GetShadowRenderer();
    postEffect_ = TalvoEngine::GetPostEffect();
    // The full-screen triangle cannot fail: its result is not asked.
    if (triangle_) triangle_->init();
    // The chain stops at the first failure, leaving the later components uninitialised. The mesh
    // component comes before the primitives, whose init builds meshes.
    return initLogged(TalvoEngine::GetMesh(), u"Mesh マネージャーの初期化に失敗しました。") &&
           initLogged(TalvoEngine::GetPrimitive(), u"Primitive マネージャーの初期化に失敗しました。") &&
           initLogged(deferred_, u"DeferredRenderer マネージャーの初期化に失敗しました。") &&
           initLogged(forward_, u"ForwardRenderer マネージャーの初期化に失敗しました。") &&
           initLogged(shadow_, u"ShadowRenderer マネージャーの初期化に失敗しました。") &&
           initLogged(TalvoEngine::GetModel(), u"Model マネージャーの初期化に失敗しました。");
  }

  bool isEmpty(Renderer renderer) override {
    switch (renderer) {
    case Renderer::Shadow: return emptyOf(shadow_);
    case Renderer::Deferred: return emptyOf(deferred_);
    case Renderer::Forward: return emptyOf(forward_);
    // The default takes in the 2D renderer and any value not named above.
    default: return emptyOf(renderer2D_);
    }
  }
  void flush(Renderer renderer) override {
    switch (renderer) {
    case Renderer::Shadow: flushOf(shadow_); break;
    case Renderer::Deferred: flushOf(deferred_); break;
    case Renderer::Forward: flushOf(forward_); break;
    default: flushOf(renderer2D_); break;
    }
  }
  void reset(Renderer renderer) override {
    switch (renderer) {
    case Renderer::Shadow: resetOf(shadow_); break;
    case Renderer::Deferred: resetOf(deferred_); break;
    case Renderer::Forward: resetOf(forward_); break;
    default: resetOf(renderer2D_); break;
    }
  }
  void drawLighting(bool shadowDrew) override {
    if (deferred_) deferred_->drawLighting(shadowDrew);
  }
  void drawComposition() override {
    if (deferred_) deferred_->drawComposition();
  }
  bool postEffectActive() override { return postEffect_ && postEffect_->isActive(); }
  void draw3DToScene() override {
    if (triangle_) triangle_->draw3DToScene();
  }
  void drawSceneToPostEffectSource() override {
    if (triangle_) triangle_->drawSceneToPostEffectSource();
  }
  void drawPostEffect() override {
    if (triangle_) triangle_->drawPostEffect();
  }
  void drawSceneToBackBuffer() override {
    // A scene that holds only its background gives the back buffer the same pixels by a clear,
    // which the swap chain hands on to the window by a clear as well.
    D3D11RenderTarget* targets = graphics_ ? graphics_->getRenderTarget() : nullptr;
    // Drawn straight into the back buffer: it holds the copy already.
    if (targets && targets->backBufferHoldsScene()) return;
    // Reached only when the back buffer does not hold the scene yet. Without render targets to
    // ask, both shortcuts are passed over and the full copy is drawn.
    if (targets && targets->sceneIsBackground()) {
      targets->clearBackBufferToBackground();
      return;
    }
    if (triangle_) triangle_->drawSceneToBackBuffer();
  }
  void drawSceneTo3DTarget() override {
    if (triangle_) triangle_->drawSceneTo3DTarget();
  }
  // Only these two renderers are given the size; the shadow renderer is left out.
  void setTargetSize(const Size& size) override {
    if (deferred_) deferred_->setTargetSize(size);
    if (forward_) forward_->setTargetSize(size);
  }

private:
  // Borrowed from the engine and not deleted here; null before init, and afterwards where the
  // engine has no such component.
  ITalvoGraphics* graphics_ = nullptr;
  ITalvoRenderer2D* renderer2D_ = nullptr;
  ITalvoFullScreenTriangle* triangle_ = nullptr;
  IDeferredRenderer* deferred_ = nullptr;
  IForwardRenderer* forward_ = nullptr;
  IShadowRenderer* shadow_ = nullptr;
  ITalvoPostEffect* postEffect_ = nullptr;
};

} // namespace

// Looks nothing up, so it may run before the components exist; until init, isEmpty is true and the
// draws do nothing.
std::unique_ptr<GraphicsPasses> MakeEngineFramePasses() { return std::make_unique<EngineFramePasses>(); }

} // namespace tlv
