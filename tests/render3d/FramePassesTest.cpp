// The engine's frame passes as the graphics component's initialisation runs them: the 3D
// components in their order after the 2D renderer, and the first failure, logged with its text,
// ending it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScopedEnv.hpp"
#include "app/EngineFactories.hpp"
#include "graphics/CD3D11.hpp"
#include "platform/FakeGpu.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"
#include "render3d/CD3D11ForwardRenderer.hpp"
#include "render3d/CD3D11ShadowRenderer.hpp"
#include "render3d/CMeshD3D11.hpp"
#include "render3d/CModel.hpp"
#include "render3d/CPrimitive.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::test {
namespace {

// Runs the graphics component's initialisation with its six 3D components replaced by recording
// subclasses, and compares which were initialised, in what order, and what was logged as a
// failure. `note` registers a factory that makes a `Noted` component; its `init` appends the
// component's name to `initialisedComponents` and fails if that name equals `failingComponent`.
// The two globals are the only link between the test and the components, so both are set before
// each engine is built.
std::vector<std::string> initialisedComponents;
std::string failingComponent;

// The engine's component, noting its initialisation and failing when its name is `failingComponent`.
template <class Component, const char* Name>
struct Noted : Component {
  // The name is recorded before the outcome is decided, so a component that fails still appears in
  // the list. For the failing one the real `init` is skipped by the short circuit.
  bool init() override {
    initialisedComponents.push_back(Name);
    return failingComponent != Name && Component::init();
  }
};

// Named arrays, because a string literal cannot be a template argument for a `const char*`
// parameter.
constexpr char kMesh[] = "mesh", kPrimitive[] = "primitive", kDeferred[] = "deferred", kForward[] = "forward",
               kShadow[] = "shadow", kModel[] = "model";

template <class Interface, class Component, const char* Name>
void note(TalvoEngine::Factories& f) {
  f.set<Interface>([]() -> Interface* { return new Noted<Component, Name>; });
}

TEST(FramePassesInit, TheComponentsInOrderUpToTheFirstThatFails) {
  struct Case {
    const char* failing;
    std::vector<std::string> initialisedComponents;
    const char16_t* logged;
  };
  const std::vector<std::string> all = {kMesh, kPrimitive, kDeferred, kForward, kShadow, kModel};
  const auto upTo = [&](size_t n) { return std::vector<std::string>(all.begin(), all.begin() + n); };
  // The empty name matches no component, so all six succeed. `kModel` is last, so its list equals
  // that of the successful case and only the logged text and the result of `init` tell them apart.
  const Case cases[] = {
      {"", all, nullptr},
      {kMesh, upTo(1), u"Mesh マネージャーの初期化に失敗しました。"},
      {kPrimitive, upTo(2), u"Primitive マネージャーの初期化に失敗しました。"},
      {kDeferred, upTo(3), u"DeferredRenderer マネージャーの初期化に失敗しました。"},
      {kForward, upTo(4), u"ForwardRenderer マネージャーの初期化に失敗しました。"},
      {kShadow, upTo(5), u"ShadowRenderer マネージャーの初期化に失敗しました。"},
      {kModel, all, u"Model マネージャーの初期化に失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    ScopedFakeGpu fake;
    detail::LogRecorder log;
    initialisedComponents.clear();
    failingComponent = c.failing;
    // The real factories come first and `note` then replaces six of them, before the engine is
    // built from the set.
    TalvoEngine::Factories f = EngineFactories();
    note<ITalvoMesh, CMeshD3D11, kMesh>(f);
    note<ITalvoPrimitive, CPrimitive, kPrimitive>(f);
    note<IDeferredRenderer, CD3D11DeferredRenderer, kDeferred>(f);
    note<IForwardRenderer, CD3D11ForwardRenderer, kForward>(f);
    note<IShadowRenderer, CD3D11ShadowRenderer, kShadow>(f);
    note<ITalvoModel, CModel, kModel>(f);
    TalvoEngine engine(f);
    EXPECT_EQ(static_cast<CD3D11*>(TalvoEngine::GetGraphics())->init(D3D11Device::Settings{}), c.logged == nullptr);
    EXPECT_EQ(initialisedComponents, c.initialisedComponents);
    std::vector<String> failures;
    for (const auto& e : log.entries())
      if (e.level == LogLevel::Fail) failures.push_back(e.text);
    EXPECT_EQ(failures, c.logged ? std::vector<String>{String(c.logged)} : std::vector<String>{});
  }
}

} // namespace
} // namespace tlv::test
