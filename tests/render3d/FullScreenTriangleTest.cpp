// The full-screen passes: on the fake, what each pass binds and draws, the pixel shader by
// sample count and anti-aliasing mode, the scene scale's samplers and viewports, and the
// post-effect source's lifetime; on OpenGL, frames that go from the 2D scene to the 3D
// composition target and back to the screen, read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/PipelineStateDesc.hpp"
#include "graphics/RenderTextureViews.hpp"
#include "image/Image.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"
#include "render3d/CD3D11ForwardRenderer.hpp"
#include "render3d/Render3DFixture.hpp"

namespace tlv::test {
namespace {

// Checks the full-screen passes of `CFullScreenTriangle` in two ways. On the fake device a test
// clears the call log, runs a pass, and then inspects the log and the state left bound in the
// context, with the helpers below finding calls and turning textures into comparable addresses. On
// OpenGL it presents a frame, captures the screen and compares pixels, often against the same
// frame drawn by another route through the switches of the triangle object. Pass counts come from
// `endFrame()[3]`, which a test reads once per group of passes it wants counted.
CD3D11Shader& shaders() { return *static_cast<CD3D11Shader*>(TalvoEngine::GetShader()); }

uint32 builtinPS(uint32 index) { return shaders().getBuiltinPS(index).id(); }

// The address serves as an identity: the fake context's bound views are compared with it to tell
// which texture a pass used.
const void* rtvOf(const Texture& t) { return detail::textureRTV(t.id()).get(); }
const void* srvOf(const Texture& t) { return detail::textureSRV(t.id()).get(); }

// The results point into the context's own log, so they must be used before `clearCalls` empties
// it.
std::vector<const gpu::FakeCall*> callsNamed(gpu::FakeContext& ctx, std::string_view name) {
  std::vector<const gpu::FakeCall*> found;
  for (const auto& c : ctx.calls())
    if (c.name == name) found.push_back(&c);
  return found;
}

// Index of the first call of that name at or after `from`; the call count when there is none.
size_t indexOf(gpu::FakeContext& ctx, std::string_view name, size_t from = 0) {
  const auto& calls = ctx.calls();
  for (size_t i = from; i < calls.size(); ++i)
    if (calls[i].name == name) return i;
  // Returning the call count makes `ASSERT_LT(indexOf(name), draw)` fail for a call that was not
  // made, since the count is not below the index of any draw. A missing draw, though, is not
  // caught by such a comparison and has to be checked separately.
  return calls.size();
}

class PassesOnFake : public ::testing::Test {
protected:
  // Building the engine may leave calls in the log and passes in the frame's counters. Ending the
  // frame and clearing the log lets a test count from zero.
  void SetUp() override {
    ASSERT_TRUE(env.ready);
    env.endFrame();
    ctx().clearCalls();
  }
  gpu::FakeContext& ctx() { return env.fakeContext(); }
  D3D11RenderTarget& t() { return env.targets(); }

  Render3DEngine env{Render3DEngine::Backend::Fake};
};

TEST_F(PassesOnFake, EachPassBindsItsTargetAndDrawsOneTriangle) {
  CFullScreenTriangle& fst = env.triangle();
  ASSERT_EQ(env.graphics().getMultiSample()->count, 4u);
  // The two special values are negative so that they cannot be mistaken for an index of a built-in
  // shader, which is unsigned.
  constexpr int32 Unchanged = -1;
  constexpr int32 PostEffectPS = -2; // the post effect's shader: none (id 0) while none is begun
  struct Pass {
    const char* what;
    std::function<void()> draw;
    // Target and sources are functions, evaluated after the pass has drawn, rather than addresses
    // taken when the table is built. The post-effect source is a texture created on first use, so
    // it need not exist at that moment.
    std::function<const Texture*()> target;
    std::function<std::vector<const Texture*>()> sources;
    std::vector<SamplerState> samplers; // pixel-shader slots 0 upwards
    bool vs1;
    int32 ps;
  };
  const SamplerState point = SamplerState::ClampNearest, linear = SamplerState::ClampLinear;
  // The `Resolve4` programs in the table hold for four samples only, which is why the sample count
  // is asserted above. The `linear` sampler appears just once, in the pass that smooths the 3D
  // image.
  const Pass passes[] = {
      {"scene to back buffer",
       [&] { fst.drawSceneToBackBuffer(); },
       [&] { return &t().backBuffer(); },
       [&] { return std::vector<const Texture*>{&t().sceneTexture()}; },
       {point, point},
       true,
       BuiltinPS::Resolve4},
      {"scene to post-effect source",
       [&] { fst.drawSceneToPostEffectSource(); },
       [&] { return &t().postEffectSource(); },
       [&] { return std::vector<const Texture*>{&t().sceneTexture()}; },
       {point, point},
       true,
       BuiltinPS::Resolve4},
      {"post effect",
       [&] { fst.drawPostEffect(); },
       [&] { return &t().backBuffer(); },
       [&] { return std::vector<const Texture*>{&t().postEffectSource()}; },
       {point, point},
       true,
       PostEffectPS},
      {"scene to 3D target",
       [&] { fst.drawSceneTo3DTarget(); },
       [&] { return &t().composition3D(); },
       [&] { return std::vector<const Texture*>{&t().sceneTexture()}; },
       {point, point},
       true,
       BuiltinPS::Resolve4ToLinear},
      {"deferred lighting",
       [&] { fst.drawDeferredLighting(); },
       [&] { return &t().lightTexture(); },
       [&] {
         return std::vector<const Texture*>{&t().gbuffer1(), &t().gbuffer2(), &t().shadowTexture()};
       },
       {point, point, CFullScreenTriangle::ShadowComparison},
       false,
       Unchanged},
      {"deferred composition",
       [&] { fst.drawDeferredComposition(); },
       [&] { return &t().composition3D(); },
       [&] {
         return std::vector<const Texture*>{&t().gbuffer0(), &t().lightTexture()};
       },
       {point, point},
       true,
       Unchanged},
      {"3D to scene",
       [&] { fst.draw3DToScene(); },
       [&] { return &t().sceneTexture(); },
       [&] { return std::vector<const Texture*>{&t().composition3D()}; },
       {linear},
       true,
       BuiltinPS::AntiAliasLow},
  };
  for (const Pass& p : passes) {
    SCOPED_TRACE(p.what);
    // Shaders and states the pass must replace, or keep where the caller set them.
    shaders().setBuiltinVS(BuiltinVS::Sprite);
    // `Sprite` and `Shape` serve as markers. Deferred lighting must leave both bound, and deferred
    // composition must leave `Shape` while replacing the vertex shader; in the remaining passes
    // finding either one means that the pass did not set its own program.
    shaders().setBuiltinPS(BuiltinPS::Shape);
    env.graphics().getBlendState()->set(BlendState::Default);
    env.graphics().getRasterizerState()->set(RasterizerState::SolidCullBack);
    env.graphics().getDepthStencilState()->set(DepthStencilState::Default3D);
    ctx().clearCalls();

    p.draw();

    const auto draws = callsNamed(ctx(), "Draw");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->values, (std::vector<int64>{3, 0}));
    EXPECT_EQ(ctx().count("DrawIndexed") + ctx().count("DrawInstanced") + ctx().count("DrawIndexedInstanced"), 0u);
    // Ending the frame reads the counter and starts a new one, so the expected value stays 1 on
    // every turn of the loop instead of growing with the passes already run.
    EXPECT_EQ(env.endFrame()[3], 1) << "one full-screen pass";

    EXPECT_EQ(ctx().renderTarget(0).get(), rtvOf(*p.target()));
    EXPECT_EQ(ctx().renderTarget(1), nullptr);
    EXPECT_EQ(ctx().depthStencilView(), nullptr) << "no depth buffer";
    const std::vector<const Texture*> sources = p.sources();
    // Slots beyond the pass's own sources must be empty, which catches textures left by the pass
    // before. Deferred lighting reads three textures and composition two, so `t2` has to be null
    // again after composition. It matters most where a texture changes roles: `composition3D` is
    // the target of one pass and the source of the next, and Direct3D 11 does not allow one
    // resource to be bound as both at once.
    for (uint32 slot = 0; slot < 8; ++slot) {
      const void* expected = slot < sources.size() ? srvOf(*sources[slot]) : nullptr;
      EXPECT_EQ(ctx().shaderResource(gpu::ShaderStage::Pixel, slot).get(), expected) << "t" << slot;
      EXPECT_EQ(ctx().shaderResource(gpu::ShaderStage::Vertex, slot), nullptr) << "vertex t" << slot;
    }
    // Only the listed slots are compared. The last pass lists a single sampler, so nothing is
    // demanded of its `s1`.
    for (size_t slot = 0; slot < p.samplers.size(); ++slot) {
      const auto bound = ctx().sampler(gpu::ShaderStage::Pixel, static_cast<uint32>(slot));
      ASSERT_TRUE(bound) << "s" << slot;
      const gpu::SamplerDesc want = DescOf(p.samplers[slot]);
      EXPECT_EQ(bound->desc().filter, want.filter) << "s" << slot;
      EXPECT_EQ(bound->desc().addressU, want.addressU) << "s" << slot;
    }
    EXPECT_FALSE(ctx().blendState()->desc().renderTarget[0].blendEnable);
    EXPECT_EQ(ctx().rasterizerState()->desc().cullMode, gpu::CullMode::None);
    EXPECT_EQ(ctx().rasterizerState()->desc().fillMode, gpu::FillMode::Solid);
    EXPECT_FALSE(ctx().depthStencilState()->desc().depthEnable);
    EXPECT_FALSE(ctx().depthStencilState()->desc().stencilEnable);

    EXPECT_EQ(shaders().currentVS(),
              shaders().getBuiltinVS(p.vs1 ? BuiltinVS::FullScreenTriangle : BuiltinVS::Sprite).id());
    // Three cases: the post effect expects id 0, an unchanged shader expects the marker `Shape`
    // set before the pass, and any other value is the index of a built-in program.
    const uint32 ps =
        p.ps == PostEffectPS ? 0u : builtinPS(p.ps == Unchanged ? BuiltinPS::Shape : static_cast<uint32>(p.ps));
    EXPECT_EQ(shaders().currentPS(), ps);

    // No vertex buffer, no index buffer, no input layout, all set before the draw.
    const size_t draw = indexOf(ctx(), "Draw");
    const size_t vb = indexOf(ctx(), "IASetVertexBuffers"), ib = indexOf(ctx(), "IASetIndexBuffer");
    ASSERT_LT(vb, draw);
    ASSERT_LT(ib, draw);
    // One recorded null object means the pass unbound the buffer explicitly. A buffer merely left
    // alone would have produced no call, and the assertions above would have stopped the test.
    EXPECT_EQ(ctx().calls()[vb].objects, (std::vector<const void*>{nullptr}));
    EXPECT_EQ(ctx().calls()[ib].objects, (std::vector<const void*>{nullptr}));
    EXPECT_EQ(ctx().inputLayout(), nullptr);
    EXPECT_LT(indexOf(ctx(), "OMSetRenderTargets"), draw);
    // The viewport covers the target.
    const gpu::Viewport v = ctx().viewport();
    const Size size = p.target()->size();
    EXPECT_EQ(v.width, static_cast<float>(size.width));
    EXPECT_EQ(v.height, static_cast<float>(size.height));
  }
}

TEST(PassesBySampleCount, ResolveShaders) {
  struct Case {
    uint32 samples;
    uint32 toScreen, to3D;
  };
  // The encoding goes with the destination. The back buffer and the post-effect source take the
  // same program, while the 3D target takes the `ToLinear` form for the same sample count.
  const Case cases[] = {{1, BuiltinPS::Copy, BuiltinPS::CopyToLinear},
                        {2, BuiltinPS::Resolve2, BuiltinPS::Resolve2ToLinear},
                        {4, BuiltinPS::Resolve4, BuiltinPS::Resolve4ToLinear}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    Render3DEngine::Options options;
    options.samples = c.samples;
    Render3DEngine env(Render3DEngine::Backend::Fake, options);
    ASSERT_TRUE(env.ready);
    ASSERT_EQ(env.graphics().getMultiSample()->count, c.samples);
    env.triangle().drawSceneToBackBuffer();
    EXPECT_EQ(shaders().currentPS(), builtinPS(c.toScreen));
    env.triangle().drawSceneTo3DTarget();
    EXPECT_EQ(shaders().currentPS(), builtinPS(c.to3D));
    env.triangle().drawSceneToPostEffectSource();
    EXPECT_EQ(shaders().currentPS(), builtinPS(c.toScreen));
    // The engine is new for each case, so the count covers exactly the three passes drawn above.
    EXPECT_EQ(env.endFrame()[3], 3);
  }
}

TEST_F(PassesOnFake, AntiAliasingModes) {
  struct Case {
    int32 mode;
    uint32 ps;
    bool linear, constants;
  };
  // Only 0 and 1 have a program to themselves. Every other value tried, 2 as well as the
  // out-of-range 7 and -1, must select `AntiAliasHigh`. Mode 0 is a plain copy, so it needs
  // neither the linear sampler nor the constants.
  const Case cases[] = {{0, BuiltinPS::CopyToGamma, false, false},
                        {1, BuiltinPS::AntiAliasLow, true, true},
                        {2, BuiltinPS::AntiAliasHigh, true, true},
                        {7, BuiltinPS::AntiAliasHigh, true, true},
                        {-1, BuiltinPS::AntiAliasHigh, true, true}};
  CFullScreenTriangle& fst = env.triangle();
  EXPECT_EQ(fst.antiAliasingMode(), 1) << "the deferred renderer's initial mode";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    fst.overrideAntiAliasingMode(c.mode);
    ctx().clearCalls();
    fst.draw3DToScene();
    EXPECT_EQ(shaders().currentPS(), builtinPS(c.ps));
    const auto s0 = ctx().sampler(gpu::ShaderStage::Pixel, 0);
    EXPECT_EQ(s0->desc().filter, DescOf(c.linear ? SamplerState::ClampLinear : SamplerState::ClampNearest).filter);
    const auto bound = callsNamed(ctx(), "PSSetConstantBuffers");
    ASSERT_EQ(bound.size(), c.constants ? 1u : 0u);
    if (!c.constants) continue;
    EXPECT_EQ(bound[0]->values[0], 0) << "slot 0";
    ASSERT_LT(indexOf(ctx(), "PSSetConstantBuffers"), indexOf(ctx(), "Draw"));
    // The log keeps plain `const void*` addresses, while `readBuffer` takes a shared reference to
    // a mutable buffer, hence the casts.
    auto* buffer = const_cast<gpu::Buffer*>(static_cast<const gpu::Buffer*>(bound[0]->objects[0]));
    ASSERT_NE(buffer, nullptr);
    // The temporary reference has a deleter that does nothing, because the buffer belongs to
    // someone else; an ordinary deleter would free it while it is still in use.
    const std::vector<uint8> bytes =
        readBuffer(env.device(), env.context(), gpu::Ref<gpu::Buffer>(buffer, [](gpu::Buffer*) {}));
    ASSERT_EQ(bytes.size(), 16u);
    float screen[4];
    std::memcpy(screen, bytes.data(), 16);
    // The constants are the size of one pixel in texture coordinates for the 800 x 600 scene. The
    // last two floats pad the buffer to 16 bytes, the unit in which Direct3D 11 sizes constant
    // buffers.
    EXPECT_EQ(screen[0], 1.0f / 800);
    EXPECT_EQ(screen[1], 1.0f / 600);
    EXPECT_EQ(screen[2], 0.0f);
    EXPECT_EQ(screen[3], 0.0f);
  }
  // An empty override hands the choice back, so the mode reported is again the 1 seen before the
  // loop.
  fst.overrideAntiAliasingMode(std::nullopt);
  EXPECT_EQ(fst.antiAliasingMode(), 1);
}

// With one sample, an anti-aliased 3D image reaches the scene in one pass of two draws into the
// scene with a stencil of its size: a program of its own writes every pixel's stencil, then the
// smoothing program runs where the stencil holds the mark; the caller's stencil reference comes
// back. Frame after frame, across a resize; mode 0 and the seam turned off keep one draw.
TEST(PassesOnFakeOneSample, SmoothingRunsOnMarkedPixels) {
  Render3DEngine env(Render3DEngine::Backend::Fake, {.samples = 1});
  ASSERT_TRUE(env.ready);
  ASSERT_EQ(env.graphics().getMultiSample()->count, 1u);
  gpu::FakeContext& ctx = env.fakeContext();
  CFullScreenTriangle& fst = env.triangle();
  // Gives the device's shader object rather than the id, since that is what `PSSetShader` records.
  // A built-in program may have no such object until it is first bound, so a null result is
  // possible here.
  const auto gpuPS = [](uint32 index) { return shaders().getPSData(builtinPS(index))->shader.get(); };
  // What each draw of the last calls drew with.
  struct Draw {
    const void* ps = nullptr;
    const gpu::DepthStencilState* state = nullptr;
    int64 reference = 0;
    const gpu::DepthStencilView* stencil = nullptr;
  };
  // Walks the log with a running copy of the state and stores that copy at each `Draw`. The state
  // left in the context at the end describes only the last draw, which is not enough for a pass
  // that draws twice with different programs and stencil states.
  const auto draws = [&] {
    std::vector<Draw> out;
    // Seeded from the context's present state for anything the log does not set: what was not set
    // has not changed, so the present value was also the one in force at the draws.
    Draw now{nullptr, ctx.depthStencilState().get(), 0, ctx.depthStencilView().get()};
    for (const gpu::FakeCall& c : ctx.calls()) {
      if (c.name == "PSSetShader") now.ps = c.objects[0];
      // The depth-stencil view is the last object of the call, after the render targets, and is
      // null when the pass has no stencil.
      if (c.name == "OMSetRenderTargets") now.stencil = static_cast<const gpu::DepthStencilView*>(c.objects.back());
      if (c.name == "OMSetDepthStencilState") {
        now.state = static_cast<const gpu::DepthStencilState*>(c.objects[0]);
        now.reference = c.values[0];
      }
      if (c.name == "Draw") out.push_back(now);
    }
    return out;
  };
  struct Case {
    int32 mode;
    bool allowed;
    Size size;
    uint32 ps;
  };
  // The scene shrinks once, at the fourth case, so the stencil has to follow the new size. The
  // fifth case turns the two-draw route off and the sixth turns it on again, to show that neither
  // setting sticks.
  const Case cases[] = {
      {1, true, {800, 600}, BuiltinPS::AntiAliasLow},  {2, true, {800, 600}, BuiltinPS::AntiAliasHigh},
      {0, true, {800, 600}, BuiltinPS::CopyToGamma},   {1, true, {640, 480}, BuiltinPS::AntiAliasLow},
      {1, false, {640, 480}, BuiltinPS::AntiAliasLow}, {2, true, {640, 480}, BuiltinPS::AntiAliasHigh}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (c.allowed ? "" : ", one pass") << ", " << c.size.width);
    if (env.targets().sceneSize() != c.size) {
      ASSERT_TRUE(env.graphics().resizeBuffers(c.size));
    }
    fst.overrideAntiAliasingMode(c.mode);
    fst.allowEdgeStencil(c.allowed);
    env.graphics().getDepthStencilState()->set(DepthStencilState::Default3D);
    // The reference 5 differs from the mark 1 that the smoothing draw compares with, so finding 5
    // after the pass proves it was put back.
    env.graphics().getDepthStencilState()->setStencilRef(5);
    // Binding another program before the log is cleared forces the pass to bind its own while the
    // log is recording. A bind skipped as unchanged would leave the collected `ps` null.
    shaders().setBuiltinPS(BuiltinPS::Shape);
    env.endFrame();
    ctx.clearCalls();
    fst.draw3DToScene();
    EXPECT_EQ(env.endFrame()[3], 1) << "one full-screen pass";
    const std::vector<Draw> drawn = draws();
    EXPECT_EQ(ctx.renderTarget(0).get(), rtvOf(env.targets().sceneTexture()));
    EXPECT_EQ(shaders().currentPS(), builtinPS(c.ps));
    EXPECT_EQ(ctx.stencilRef(), 5u) << "the caller's reference";
    // Mode 0 has no edges to smooth and the switch forbids the second route; either way there must
    // be one draw, with no stencil bound or tested.
    if (c.mode == 0 || !c.allowed) {
      ASSERT_EQ(drawn.size(), 1u);
      EXPECT_EQ(drawn[0].ps, gpuPS(c.ps));
      EXPECT_EQ(drawn[0].stencil, nullptr);
      EXPECT_FALSE(drawn[0].state->desc().stencilEnable);
      continue;
    }
    ASSERT_EQ(drawn.size(), 2u);
    // The marking: a program that is none of the built-in ones; every pixel's stencil replaced.
    ASSERT_NE(drawn[0].ps, nullptr);
    // Comparing against null would succeed for a built-in program not made yet, so the null check
    // above is what gives this loop its meaning.
    for (uint32 n = 0; n < BuiltinPS::Count; ++n) EXPECT_NE(drawn[0].ps, gpuPS(n)) << n;
    ASSERT_NE(drawn[0].stencil, nullptr);
    EXPECT_EQ(drawn[1].stencil, drawn[0].stencil);
    // The view gives its resource as the base type. The cast yields null for anything but a 2D
    // texture, which the next line turns into a clear failure instead of a crash.
    auto texture = std::dynamic_pointer_cast<gpu::Texture2D>(drawn[0].stencil->resource());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->desc().width, static_cast<uint32>(c.size.width));
    EXPECT_EQ(texture->desc().height, static_cast<uint32>(c.size.height));
    EXPECT_EQ(texture->desc().sampleDesc.count, 1u);
    const gpu::DepthStencilDesc& mark = drawn[0].state->desc();
    EXPECT_FALSE(mark.depthEnable);
    EXPECT_TRUE(mark.stencilEnable);
    // `Always` lets every pixel through and `Replace` overwrites what an earlier frame left, so no
    // old mark survives and the stencil needs no clear of its own. Which pixels end up marked is
    // thus up to the program, not to the comparison.
    EXPECT_EQ(mark.frontFace.stencilFunc, gpu::Comparison::Always);
    EXPECT_EQ(mark.frontFace.stencilPassOp, gpu::StencilOp::Replace);
    EXPECT_EQ(mark.backFace.stencilPassOp, gpu::StencilOp::Replace);
    // The smoothing: on the mark only, the stencil kept.
    EXPECT_EQ(drawn[1].ps, gpuPS(c.ps));
    const gpu::DepthStencilDesc& on = drawn[1].state->desc();
    EXPECT_FALSE(on.depthEnable);
    EXPECT_TRUE(on.stencilEnable);
    EXPECT_EQ(on.frontFace.stencilFunc, gpu::Comparison::Equal);
    EXPECT_EQ(on.backFace.stencilFunc, gpu::Comparison::Equal);
    // `Keep` on both outcomes leaves the marks as they are while the draw is testing against them.
    EXPECT_EQ(on.frontFace.stencilPassOp, gpu::StencilOp::Keep);
    EXPECT_EQ(on.frontFace.stencilFailOp, gpu::StencilOp::Keep);
    EXPECT_EQ(drawn[1].reference, 1);
  }
}

TEST(PassesByScale, SamplersAndTheLightingViewport) {
  struct Case {
    const char* what;
    uint32 percent;
    Size scene, lighting;
    bool linear;
  };
  // The percentage applies to the area, so a side scales with its square root: 25 % gives a factor
  // of 0.5 and 800 x 600 becomes 400 x 300. For 20 x 12 at 1 % the factor is 0.1, giving about 2 x
  // 1, which is raised to 4 x 4. Any reduced size switches the samplers to linear, as source and
  // target pixels no longer match one to one.
  const Case cases[] = {
      {"100 %", 100, {800, 600}, {800, 600}, false},
      {"25 %: half of each side", 25, {800, 600}, {400, 300}, true},
      {"1 % of a small scene: never below 4 x 4", 1, {20, 12}, {4, 4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Render3DEngine::Options options;
    options.size = c.scene;
    options.scalePercent = c.percent;
    Render3DEngine env(Render3DEngine::Backend::Fake, options);
    ASSERT_TRUE(env.ready);
    gpu::FakeContext& ctx = env.fakeContext();
    EXPECT_EQ(env.targets().scaledSize(), c.lighting);
    EXPECT_EQ(env.targets().lightTexture().size(), c.lighting);
    const SamplerState expected = c.linear ? SamplerState::ClampLinear : SamplerState::ClampNearest;
    for (bool composition : {false, true}) {
      SCOPED_TRACE(composition ? "composition" : "lighting");
      // A viewport of another size, as the renderer before the pass may leave.
      env.targets().setViewport({0, 0}, {17, 9});
      ctx.clearCalls();
      if (composition)
        env.triangle().drawDeferredComposition();
      else
        env.triangle().drawDeferredLighting();
      for (uint32 slot : {0u, 1u})
        EXPECT_EQ(ctx.sampler(gpu::ShaderStage::Pixel, slot)->desc().filter, DescOf(expected).filter) << slot;
      // The viewport the triangle is drawn with, and the one applied after it.
      const size_t draw = indexOf(ctx, "Draw");
      // `indexOf` returns the call count when nothing was drawn, which would put every viewport
      // call in the part before the draw.
      ASSERT_LT(draw, ctx.calls().size());
      std::vector<int64> atDraw, afterDraw;
      // Later calls overwrite earlier ones, so each list ends up with the last viewport set on its
      // side of the draw. The one in `atDraw` is therefore the one the triangle was drawn with.
      for (size_t i = 0; i < ctx.calls().size(); ++i) {
        const auto& call = ctx.calls()[i];
        if (call.name == "RSSetViewports") (i < draw ? atDraw : afterDraw) = call.values;
      }
      const Size covered = composition ? env.targets().composition3D().size() : c.lighting;
      // The recorded values are the number of viewports, then x, y, width, height and the depth
      // range from 0 to 1.
      EXPECT_EQ(atDraw, (std::vector<int64>{1, 0, 0, covered.width, covered.height, 0, 1}));
      if (!composition) {
        const gpu::Viewport stored = env.targets().viewport();
        EXPECT_EQ(afterDraw, (std::vector<int64>{1, 0, 0, static_cast<int64>(stored.width),
                                                 static_cast<int64>(stored.height), 0, 1}))
            << "the stored viewport again";
        // The 17 x 9 set before the pass must be gone: the stored viewport now has the width of
        // the light texture.
        EXPECT_EQ(stored.width, static_cast<float>(env.targets().lightTexture().size().width));
      } else {
        EXPECT_TRUE(afterDraw.empty());
      }
    }
  }
}

TEST_F(PassesOnFake, ThePostEffectSourceIsRemadeOnAResizeOnly) {
  auto& device = static_cast<gpu::FakeDevice&>(env.device());
  CFullScreenTriangle& fst = env.triangle();
  const auto textureCreations = [&] { return device.count("CreateTexture2D"); };
  struct Frame {
    const char* what;
    Size resizeTo; // {0, 0}: no resize
    bool created;
    Size size;
  };
  const Frame frames[] = {
      {"first use", {}, true, {800, 600}},
      {"the next frame reuses it", {}, false, {800, 600}},
      {"after a resize", {640, 360}, true, {640, 360}},
      {"the frame after", {}, false, {640, 360}},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    // A default `Size` has width 0, which the table uses for frames without a resize.
    if (f.resizeTo.width) {
      ASSERT_TRUE(env.graphics().resizeBuffers(f.resizeTo));
    }
    ASSERT_TRUE(env.graphics().clear());
    const size_t before = textureCreations();
    fst.drawSceneToPostEffectSource();
    fst.drawPostEffect();
    // Asks only whether the number of textures grew. A resize remakes other textures too, but
    // those are created before `before` is read and so do not count.
    EXPECT_EQ(textureCreations() > before, f.created);
    EXPECT_EQ(t().postEffectSource().size(), f.size);
    EXPECT_EQ(ctx().renderTarget(0).get(), rtvOf(t().backBuffer())) << "the effect draws to the back buffer";
    EXPECT_EQ(ctx().shaderResource(gpu::ShaderStage::Pixel, 0).get(), srvOf(t().postEffectSource()));
    EXPECT_EQ(env.endFrame()[3], 2);
  }
}

// On llvmpipe: frames whose 2D drawing goes to the 3D composition target (gamma to linear) and
// back to the 2D scene (linear to gamma, by each anti-aliasing mode), then to the screen. With
// TLV_GPU_SOFTWARE_AS_HARDWARE=1 (a test of its own in CTest) the scene has four samples.
TEST(PassesOnGL, FramesThroughThe3DTargetAndBack) {
  const char* hardware = std::getenv("TLV_GPU_SOFTWARE_AS_HARDWARE");
  const bool four = hardware && hardware[0] == '1';
  Render3DEngine env(Render3DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  ASSERT_EQ(env.graphics().getMultiSample()->count, four ? 4u : 1u);
  auto& r2d = *static_cast<CD3D11Renderer2D*>(TalvoEngine::GetRenderer2D());
  CFullScreenTriangle& fst = env.triangle();
  const Color background(11, 22, 33);
  const Color colours[] = {Color(255, 0, 0), Color(40, 200, 90), Color(128, 128, 128), Color(250, 250, 10)};
  for (int32 frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    // Frames 0 to 3 run modes 0, 1, 2 and 0, so the plain copy is also tried after a smoothed
    // frame.
    const int32 mode = frame % 3;
    fst.overrideAntiAliasingMode(mode);
    // The step of 150 is wider than the rectangle's 80, so successive rectangles do not overlap:
    // frame 0 covers x from 60 to 140 and frame 1 from 210 to 290. That lets the place of the last
    // one be checked for background.
    const float x = 60.0f + 150.0f * static_cast<float>(frame);
    ASSERT_TRUE(env.graphics().clear());
    r2d.addRect({x, 100, x + 80, 200}, colours[frame]);
    // The 2D frame into the 3D target, then back into the (cleared) scene and to the screen.
    ASSERT_TRUE(env.graphics().flush2D());
    fst.draw3DToScene();
    fst.drawSceneToBackBuffer();
    // `flush2D` accounts for one of the three passes, the one into the 3D target; the two calls
    // above are the others.
    EXPECT_EQ(env.endFrame()[3], 3);
    ASSERT_TRUE(env.graphics().present());
    ASSERT_TRUE(env.graphics().getSwapChain()->captureScreen());
    const Image& shot = env.graphics().getSwapChain()->capturedImage();
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    // The colour goes from gamma to linear and back through stored levels, so a few steps of
    // rounding are allowed per channel.
    const auto near = [](const Color& a, const Color& b) {
      return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
    };
    const int32 cx = static_cast<int32>(x) + 40;
    // Images are indexed by row, then column. The rectangle spans rows 100 to 200; turned upside
    // down in a 600-high image it would lie at 400 to 500, so the samples at 110 and 150 would
    // show background and the one at 400 the rectangle.
    EXPECT_PRED2(near, shot[150][cx], colours[frame]) << "the rectangle, at its place";
    EXPECT_PRED2(near, shot[110][cx], colours[frame]) << "near its top edge: not upside down";
    EXPECT_PRED2(near, shot[90][cx], background) << "above it";
    EXPECT_PRED2(near, shot[400][cx], background) << "below it";
    if (frame > 0) {
      EXPECT_PRED2(near, shot[150][cx - 150], background) << "last frame's rectangle is gone";
    }
  }
}

// On llvmpipe: cubes drawn by the deferred renderer, moved from frame to frame, reach the screen
// through each smoothing mode in two passes exactly as through the one pass of the smoothing
// program alone: the flat inside of a cube keeps its colour and its edges are smoothed. An odd
// size leaves the last column and row without a partner in their 2 x 2 group of pixels.
class TwoPassSmoothing : public ::testing::TestWithParam<Size> {};

TEST_P(TwoPassSmoothing, KeepsThePixels) {
  const Size Scene = GetParam();
  Render3DEngine env(Render3DEngine::Backend::GL, {.size = Scene, .window = true});
  ASSERT_TRUE(env.ready);
  auto& deferred = *TalvoEngine::GetDeferredRenderer();
  CFullScreenTriangle& fst = env.triangle();
  deferred.setCamera(Camera::Perspective({0, 0, -8}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  const Mesh cube{MeshData::Box(2.0, false)};
  // Draws one complete frame and returns its screen image by value, so a later capture cannot
  // overwrite an earlier result. The mode and the switch are set before the flush, which runs the
  // passes that depend on them.
  const auto shot = [&](float x, int32 mode, bool twoPasses) {
    Mat4x4 at = Mat4x4::Identity();
    // Turned about y and x so that its edges slant, and moved along x.
    const float c = 0.8f, s = 0.6f;
    // The three rows are unit vectors at right angles to each other (0.64 + 0.1296 + 0.2304 = 1
    // for the first), so the cube is turned without being stretched. The move sits in the fourth
    // row.
    at.r[0] = {c, 0.36f, -0.48f, 0};
    at.r[1] = {0, 0.8f, 0.6f, 0};
    at.r[2] = {s, -0.48f, 0.64f, 0};
    at.r[3] = {x, 0, 0, 1};
    deferred.setAntiAliasing(mode);
    fst.allowEdgeStencil(twoPasses);
    EXPECT_TRUE(env.graphics().clear());
    deferred.drawMesh(cube, 0, cube.indexCount(), none, at, ColorF(0.9, 0.5, 0.2, 1));
    EXPECT_TRUE(env.graphics().flush());
    EXPECT_TRUE(env.graphics().present());
    EXPECT_TRUE(env.graphics().getSwapChain()->captureScreen());
    return env.graphics().getSwapChain()->capturedImage();
  };
  const auto same = [](const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  const int32 modes[] = {1, 2, 1, 2};
  for (int32 frame = 0; frame < 4; ++frame) {
    const int32 mode = modes[frame];
    SCOPED_TRACE(::testing::Message() << "frame " << frame << ", mode " << mode);
    const float x = -1.5f + static_cast<float>(frame);
    // Three pictures of the same cube: without smoothing, smoothed in one pass, and smoothed in
    // two. The first tells where edges are, the second is the reference the third must match.
    const Image flat = shot(x, 0, true);
    const Image one = shot(x, mode, false);
    const Image two = shot(x, mode, true);
    ASSERT_EQ(flat.size(), Scene);
    ASSERT_EQ(one.size(), Scene);
    ASSERT_EQ(two.size(), Scene);
    // A pixel whose 3 x 3 neighbourhood is flat without smoothing keeps its colour; some of those
    // lie on the cube's faces.
    const Color background = flat[0][0];
    int32 differing = 0, smoothed = 0, flatChanged = 0, flatOnCube = 0;
    for (int32 y = 0; y < Scene.height; ++y)
      for (int32 px = 0; px < Scene.width; ++px) {
        if (!same(two[y][px], one[y][px])) ++differing;
        if (!same(two[y][px], flat[y][px])) ++smoothed;
        // Border pixels have no full 3 x 3 neighbourhood, so they take part in the comparison of
        // the two routes but not in the flatness test.
        if (y == 0 || px == 0 || y == Scene.height - 1 || px == Scene.width - 1) continue;
        bool uniform = true;
        for (int32 dy = -1; dy <= 1; ++dy)
          for (int32 dx = -1; dx <= 1; ++dx) uniform = uniform && same(flat[y + dy][px + dx], flat[y][px]);
        if (!uniform) continue;
        if (!same(two[y][px], flat[y][px])) ++flatChanged;
        if (!same(flat[y][px], background)) ++flatOnCube;
      }
    EXPECT_EQ(differing, 0) << "two passes against one";
    // The lower bounds keep the equalities from holding for nothing: an empty picture, or one in
    // which no smoothing ran, would also show no differences.
    EXPECT_GT(smoothed, 20) << "the edges are smoothed";
    EXPECT_EQ(flatChanged, 0) << "flat pixels are left alone";
    EXPECT_GT(flatOnCube, 100) << "the cube's faces are in view";
  }
  fst.allowEdgeStencil(true);
}
INSTANTIATE_TEST_SUITE_P(PassesOnGL, TwoPassSmoothing, ::testing::Values(Size{160, 120}, Size{161, 121}));

// On llvmpipe: a flat 3D image holding every 8-bit level in each channel reaches the scene
// through the two draws of each smoothing mode as through its one draw, level for level (the
// first draw encodes without exp2 and log2); frames alternate between the two.
TEST(PassesOnGL, EveryLevelOfAFlatImageKeepsItsValueInTwoDraws) {
  constexpr Size Scene{256, 4};
  Render3DEngine env(Render3DEngine::Backend::GL, {.size = Scene});
  ASSERT_TRUE(env.ready);
  CFullScreenTriangle& fst = env.triangle();
  // Column x holds level x in red, x + 85 in green and x + 170 in blue, and one luma: no edge.
  std::vector<uint8> texels(static_cast<size_t>(Scene.width * Scene.height) * 4);
  for (int32 y = 0; y < Scene.height; ++y)
    for (int32 x = 0; x < Scene.width; ++x) {
      // The casts wrap at 256, so every channel passes through all its levels along a row. Column
      // 200 holds 200 in red, 285 - 256 = 29 in green and 370 - 256 = 114 in blue.
      uint8* t = &texels[static_cast<size_t>(y * Scene.width + x) * 4];
      t[0] = static_cast<uint8>(x);
      t[1] = static_cast<uint8>(x + 85);
      t[2] = static_cast<uint8>(x + 170);
      t[3] = 128;
    }
  const auto shot = [&](int32 mode, bool twoDraws) {
    fst.overrideAntiAliasingMode(mode);
    fst.allowEdgeStencil(twoDraws);
    EXPECT_TRUE(env.graphics().clear());
    // The texture has no direct way in here, so its resource is reached through its shader view.
    // The levels are written after the frame's clear and before the pass that reads them; a row is
    // 256 x 4 = 1024 bytes.
    const auto composition = detail::textureSRV(env.targets().composition3D().id())->resource();
    env.context().updateSubresource(composition.get(), 0, nullptr, texels.data(), static_cast<uint32>(Scene.width) * 4,
                                    0);
    fst.draw3DToScene();
    fst.drawSceneToBackBuffer();
    EXPECT_TRUE(env.graphics().present());
    EXPECT_TRUE(env.graphics().getSwapChain()->captureScreen());
    return env.graphics().getSwapChain()->capturedImage();
  };
  for (const int32 mode : {1, 2, 1}) {
    SCOPED_TRACE(::testing::Message() << "mode " << mode);
    const Image one = shot(mode, false);
    const Image two = shot(mode, true);
    ASSERT_EQ(one.size(), Scene);
    ASSERT_EQ(two.size(), Scene);
    int32 differing = 0;
    for (int32 y = 0; y < Scene.height; ++y)
      for (int32 x = 0; x < Scene.width; ++x) {
        const Color a = one[y][x], b = two[y][x];
        if (a.r != b.r || a.g != b.g || a.b != b.b) ++differing;
      }
    EXPECT_EQ(differing, 0);
    // Neighbouring columns must differ in red; otherwise two equally blank captures would satisfy
    // the comparison above.
    EXPECT_NE(one[0][10].r, one[0][11].r) << "the levels reach the screen";
  }
  fst.overrideAntiAliasingMode(std::nullopt);
  fst.allowEdgeStencil(true);
}

// On llvmpipe: the passes that read the 3D image's stored levels (a unorm view) give the pixels of
// the programs that read it decoded, in each mode, frame after frame: a flat image of every level
// in each channel, then cubes of the forward renderer moved from frame to frame.
TEST(PassesOnGL, TheStoredLevelsGiveThePixelsOfTheDecodedImage) {
  constexpr Size Scene{256, 64};
  Render3DEngine env(Render3DEngine::Backend::GL, {.size = Scene, .window = true});
  ASSERT_TRUE(env.ready);
  CFullScreenTriangle& fst = env.triangle();
  // Compares the two routes on the device itself. The rest of the test counts on this holding,
  // since it demands identical pixels.
  EXPECT_TRUE(fst.levelsAgree()) << "llvmpipe gives every level as program 23";
  std::vector<uint8> texels(static_cast<size_t>(Scene.width * Scene.height) * 4);
  for (int32 y = 0; y < Scene.height; ++y)
    for (int32 x = 0; x < Scene.width; ++x) {
      uint8* t = &texels[static_cast<size_t>(y * Scene.width + x) * 4];
      t[0] = static_cast<uint8>(x);
      // Adding the row number pairs each red level with other green levels from row to row, so
      // more combinations are covered than one row could hold.
      t[1] = static_cast<uint8>(x + 85 + y);
      t[2] = static_cast<uint8>(x + 170);
      // The upper 32 rows have one constant value in the fourth channel, and the lower 32 a ramp
      // along x, so the smoothing modes are fed both a flat and a varying luma.
      t[3] = static_cast<uint8>(y < 32 ? 128 : x);
    }
  auto& forward = *TalvoEngine::GetForwardRenderer();
  forward.setCamera(Camera::Perspective({0, 0, -8}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  const Mesh cube{MeshData::Box(2.0, false)};
  const auto shot = [&](int32 frame, int32 mode, bool levels) {
    fst.overrideAntiAliasingMode(mode);
    fst.allowLevels(levels);
    EXPECT_TRUE(env.graphics().clear());
    // Even frames overwrite the composition target and run the passes by hand. Odd frames leave
    // that to `flush`, which takes the forward renderer's cubes through the whole frame.
    if (frame % 2 == 0) {
      const auto composition = detail::textureSRV(env.targets().composition3D().id())->resource();
      env.context().updateSubresource(composition.get(), 0, nullptr, texels.data(),
                                      static_cast<uint32>(Scene.width) * 4, 0);
      fst.draw3DToScene();
      fst.drawSceneToBackBuffer();
    } else {
      Mat4x4 at = Mat4x4::Identity();
      at.r[0] = {0.8f, 0.36f, -0.48f, 0};
      at.r[1] = {0, 0.8f, 0.6f, 0};
      at.r[2] = {0.6f, -0.48f, 0.64f, 0};
      // The odd frames 1, 3 and 5 put the turned cube at x = -1.5, -0.5 and 0.5, while a second,
      // unturned one stays at the origin. The two overlap, which gives edges between the cubes as
      // well as against the background.
      at.r[3] = {-2.0f + 0.5f * static_cast<float>(frame), 0, 0, 1};
      forward.drawMesh(cube, 0, cube.indexCount(), none, at, ColorF(0.9, 0.5, 0.2, 1));
      forward.drawMesh(cube, 0, cube.indexCount(), none, Mat4x4::Identity(), ColorF(0.1, 0.3, 0.05, 1));
      EXPECT_TRUE(env.graphics().flush());
    }
    EXPECT_TRUE(env.graphics().present());
    EXPECT_TRUE(env.graphics().getSwapChain()->captureScreen());
    return env.graphics().getSwapChain()->capturedImage();
  };
  for (int32 frame = 0; frame < 6; ++frame)
    for (const int32 mode : {0, 1, 2}) {
      SCOPED_TRACE(::testing::Message() << "frame " << frame << ", mode " << mode);
      const Image decoded = shot(frame, mode, false);
      const Image stored = shot(frame, mode, true);
      ASSERT_EQ(decoded.size(), Scene);
      ASSERT_EQ(stored.size(), Scene);
      int32 differing = 0, levelsShown = 0;
      for (int32 y = 0; y < Scene.height; ++y)
        for (int32 x = 0; x < Scene.width; ++x) {
          const Color a = decoded[y][x], b = stored[y][x];
          if (a.r != b.r || a.g != b.g || a.b != b.b) ++differing;
          // Counts changes of red between neighbours as proof that there is a picture. A row of
          // the level image can show up to 255 changes, so more than 200 per row are asked for;
          // the cubes have large even areas, and 20 in the whole image are enough.
          if (x > 0 && a.r != decoded[y][x - 1].r) ++levelsShown;
        }
      EXPECT_EQ(differing, 0);
      EXPECT_GT(levelsShown, frame % 2 == 0 ? 200 * Scene.height : 20) << "the image reaches the screen";
    }
  fst.overrideAntiAliasingMode(std::nullopt);
  fst.allowLevels(true);
}

// A composition target holding a linear value reaches the 2D scene gamma-encoded. The texture
// component's clear of an sRGB target raises the colour to 2.2 first: 0.5 stores linear 0.2176.
TEST(PassesOnGLLinear, ACleared3DTargetReachesTheSceneGammaEncoded) {
  Render3DEngine env(Render3DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  CFullScreenTriangle& fst = env.triangle();
  // Mode 0 copies with the gamma encoding and no smoothing, so the result depends on the encoding
  // alone.
  fst.overrideAntiAliasingMode(0);
  for (const double shown : {0.5, 1.0, 0.25, 0.0}) {
    const double linear = std::pow(shown, 2.2);
    SCOPED_TRACE(linear);
    ASSERT_TRUE(env.graphics().clear());
    // The clear takes the gamma-encoded value and does the raising itself. Passing `linear` here
    // would apply the exponent twice.
    env.targets().composition3D().clear(ColorF(shown, shown, shown, 1.0));
    fst.draw3DToScene();
    fst.drawSceneToBackBuffer();
    ASSERT_TRUE(env.graphics().present());
    ASSERT_TRUE(env.graphics().getSwapChain()->captureScreen());
    const Image& shot = env.graphics().getSwapChain()->capturedImage();
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    // PS 23 raises the linear value to 1 / 2.2.
    const double expected = 255.0 * std::pow(linear, 1 / 2.2);
    // Two opposite corners and the middle show that the triangle covers the whole target.
    for (const Point p : {Point{0, 0}, Point{400, 300}, Point{799, 599}}) {
      EXPECT_NEAR(shot[p.y][p.x].r, expected, 2.0);
      EXPECT_NEAR(shot[p.y][p.x].g, expected, 2.0);
    }
    if (shown == 0.5) {
      // A missing encoding would show 255 x 0.2176, about 55, and a second one about 186, so a
      // tolerance of 1 separates the right result from both.
      EXPECT_NEAR(shot[300][400].b, 128, 1) << "linear 0.2176 shows as about 128";
    }
  }
}

} // namespace
} // namespace tlv::test
