// The deferred and shadow renderers' frames on the fake: the light-accumulation buffers read
// back byte for byte at the offsets the shaders read, the lighting pixel shader by fog mode,
// the shadow renderer's camera and the frames in which only one of the two renderers drew,
// and the passes a deferred frame counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "graphics/CD3D11Shader.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"
#include "render3d/CD3D11ShadowRenderer.hpp"
#include "render3d/Render3DFixture.hpp"
#include "services/Window.hpp"

namespace tlv::test {
namespace {

using Bytes = std::vector<uint8>;

template <class T>
T at(const Bytes& bytes, size_t offset) {
  T value{};
  EXPECT_LE(offset + sizeof(T), bytes.size());
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

Bytes bytesOf(const void* data, size_t size) {
  const auto* p = static_cast<const uint8*>(data);
  return Bytes(p, p + size);
}

Float4 unit4(double x, double y, double z) {
  const double n = std::sqrt(x * x + y * y + z * z);
  return {static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n), 0.0f};
}

float lin(double c) { return static_cast<float>(std::pow(c, 2.2)); }

class DeferredPasses : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(env.ready);
    ASSERT_DOUBLE_EQ(Window::AspectRatio(), 800.0 / 600.0);
    env.endFrame();
  }
  CD3D11DeferredRenderer& deferred() {
    return *dynamic_cast<CD3D11DeferredRenderer*>(TalvoEngine::GetDeferredRenderer());
  }
  CD3D11ShadowRenderer& shadow() { return *dynamic_cast<CD3D11ShadowRenderer*>(TalvoEngine::GetShadowRenderer()); }
  const Mesh& cube() { return env.primitives().getMesh(1); }
  Bytes read(ConstantBufferBase buffer) {
    const auto* b = buffer.getBuffer();
    return b ? readBuffer(env.device(), env.context(), *b) : Bytes{};
  }
  Bytes lightingPS() { return read(deferred().lightingPSBuffer()); }
  Bytes lightingVS() { return read(deferred().lightingVSBuffer()); }
  // One frame of the graphics component: a cube for the deferred renderer, one for the shadow
  // renderer when asked; the frame's counters.
  std::array<int32, 4> frame(bool deferredCube, bool shadowCube) {
    if (deferredCube) deferred().drawMesh(cube(), 0, 36, none, Mat4x4::Identity(), ColorF(1, 1, 1, 1));
    if (shadowCube) shadow().drawMesh(cube(), 0, 36, none, Mat4x4::Identity());
    env.fakeContext().clearCalls();
    env.graphics().flush();
    return env.endFrame();
  }
  const void* shaderOf(const PixelShader& shader) {
    const D3D11PixelShader* data = TalvoEngine::GetShader()->getPSData(shader.id());
    return data ? data->shader.get() : nullptr;
  }
  const void* builtinPS(uint32 index) { return shaderOf(TalvoEngine::GetShader()->getBuiltinPS(index)); }
  // The pixel shader bound at the first three-vertex draw of the frame (the lighting pass).
  const void* lightingPassShader() {
    const void* ps = nullptr;
    for (const auto& c : env.fakeContext().calls()) {
      if (c.name == "PSSetShader") ps = c.objects.empty() ? nullptr : c.objects[0];
      if (c.name == "Draw") return ps;
    }
    return nullptr;
  }

  Render3DEngine env{Render3DEngine::Backend::Fake, {.size = {800, 600}, .window = true}};
};

TEST_F(DeferredPasses, LightsArePackedDirectionalFirstFrameAfterFrame) {
  IDeferredRenderer& r = deferred();
  r.setLight(0, {ColorF(0.5, 1.0, 0.25, 1), {9, 9, 9}, {0, 0, 2}, {7, 7, 7}, 1});
  r.setLight(1, {ColorF(1, 1, 1, 1), {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, 0});
  r.setLight(2, {ColorF(1, 1, 1, 1), {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, 3});
  r.setLight(5, {ColorF(1, 0, 0, 1), {1, 0.5, 0.25}, {0, 1, 0}, {1, 2, 3}, 2});
  r.setAmbientColor(ColorF(0.2, 0.4, 0.6, 1));
  const Camera camera = Camera::Perspective({1, 2, -3}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000);
  r.setCamera(camera);
  frame(true, false);
  Bytes b = lightingPS();
  ASSERT_EQ(b.size(), 6304u);
  EXPECT_EQ(at<Float4>(b, 0), (Float4{0, 0, 1, 0})) << "the direction, unit length";
  EXPECT_EQ(at<Float4>(b, 16), (Float4{lin(0.5), 1, lin(0.25), 0}));
  EXPECT_EQ(at<Float4>(b, 48), (Float4{1, 2, 3, 0}));
  EXPECT_EQ(at<Float4>(b, 64), (Float4{1, 0, 0, 0}));
  EXPECT_EQ(at<Float4>(b, 80), (Float4{1, 0.5f, 0.25f, 0}));
  EXPECT_EQ(at<Float4>(b, 6144), (Float4{lin(0.2), lin(0.4), lin(0.6), 0}));
  EXPECT_EQ(at<Float3>(b, 6160), (Float3{1, 2, -3}));
  EXPECT_EQ(at<uint32>(b, 6172), 1u);
  EXPECT_EQ(at<uint32>(b, 6176), 2u);
  EXPECT_EQ(at<uint32>(b, 6208), 0u);

  // The point light goes off: one entry; the second keeps what it had.
  r.setLight(5, {});
  frame(true, false);
  b = lightingPS();
  EXPECT_EQ(at<uint32>(b, 6172), 1u);
  EXPECT_EQ(at<uint32>(b, 6176), 1u);
  EXPECT_EQ(at<Float4>(b, 48), (Float4{1, 2, 3, 0}));
  EXPECT_EQ(deferred().lightingPSConstants().numberOfLights, 1u);
}

TEST_F(DeferredPasses, TheLightingVertexBufferFromTheFramesCamera) {
  const Camera camera = Camera::Perspective({0, 5, -10}, {0, 0, 0}, {0, 1, 0}, 90, 0.1, 1000);
  deferred().setCamera(camera);
  frame(true, false);
  const Bytes b = lightingVS();
  ASSERT_EQ(b.size(), 80u);
  const Mat4x4 view = camera.viewMatrix();
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 64), bytesOf(&view, 64));
  EXPECT_FLOAT_EQ(at<float>(b, 64), 1.0f);
  EXPECT_FLOAT_EQ(at<float>(b, 68), 800.0f / 600.0f);
  // The mesh buffer of the replay: the camera's view-projection with the window's aspect.
  const Mat4x4 vp = camera.viewProjectionMatrix(800.0 / 600.0);
  EXPECT_EQ(read(deferred().meshVSBuffer()), bytesOf(&vp, 64));
}

TEST_F(DeferredPasses, TheShadowFieldsOnlyWhenTheShadowMapWasDrawnAndEnabled) {
  frame(true, true);
  Bytes b = lightingPS();
  const ShadowParameters defaults;
  EXPECT_EQ(at<uint32>(b, 6208), 1u);
  const Float4 n = unit4(-5, -25, 45);
  EXPECT_EQ(at<Float3>(b, 6212), (Float3{n.x, n.y, n.z}));
  const Mat4x4 light = defaults.camera().shadowViewProjectionMatrix(1.0);
  EXPECT_EQ(Bytes(b.begin() + 6224, b.begin() + 6288), bytesOf(&light, 64));
  EXPECT_EQ(at<Float2>(b, 6288), (Float2{0.00048828125f, 0.00048828125f}));
  const Bytes shadowFields(b.begin() + 6212, b.begin() + 6296);

  struct Step {
    const char* what;
    bool shadowCube;
    int32 enabled;
  };
  for (const Step s : {Step{"only the deferred renderer drew", false, 1}, Step{"shadowing disabled", true, 0}}) {
    SCOPED_TRACE(s.what);
    ShadowParameters p;
    p.enabled = s.enabled;
    p.eye = {1, 1, 1}; // would change every shadow field
    deferred().setShadowParameters(p);
    frame(true, s.shadowCube);
    b = lightingPS();
    EXPECT_EQ(at<uint32>(b, 6208), 0u);
    EXPECT_EQ(Bytes(b.begin() + 6212, b.begin() + 6296), shadowFields);
  }
}

TEST_F(DeferredPasses, TheFogModeChoosesTheLightingShader) {
  // With the shadow map drawn, the built-in program of the mode; without, the same program
  // minus its shadow block. Shadowed and unshadowed frames alternate.
  for (int32 mode : {0, 1, 2, 3, 4}) {
    for (bool shadowCube : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "fog mode " << mode << (shadowCube ? ", shadowed" : ", no shadow"));
      Fog fog;
      fog.mode = mode;
      fog.params[0] = 0.5;
      fog.params[3] = 4;
      deferred().setFog(fog);
      frame(true, shadowCube);
      const uint32 m = static_cast<uint32>(mode);
      const void* expected = shadowCube ? builtinPS(14 + m) : shaderOf(deferred().shadowlessLighting(m));
      ASSERT_NE(expected, nullptr);
      EXPECT_EQ(lightingPassShader(), expected);
      EXPECT_EQ(at<Float4>(lightingPS(), 6192), (Float4{0.5f, 0, 0, 4}));
    }
  }
  // Mode 5: no pixel shader is set, the lighting pass runs with the one bound last (the
  // G-buffer's).
  Fog fog;
  fog.mode = 5;
  deferred().setFog(fog);
  frame(true, false);
  EXPECT_EQ(lightingPassShader(), builtinPS(11));
}

TEST_F(DeferredPasses, TheCompositionBufferHoldsTheLinearFogColour) {
  Fog fog;
  fog.color = ColorF(0.5, 0.25, 1.0, 0.75);
  deferred().setFog(fog);
  frame(true, false);
  EXPECT_EQ(at<Float4>(read(deferred().compositionBuffer()), 0), (Float4{lin(0.5), lin(0.25), 1.0f, 0.75f}));
}

TEST_F(DeferredPasses, TheShadowRendererDrawsThroughItsOwnLight) {
  // The recorded camera is not the shadow renderer's.
  deferred().setCamera(Camera::Perspective({0, 1, -2}, {0, 0, 0}, {0, 1, 0}, 45, 0.1, 100));
  ShadowParameters moved;
  moved.eye = {-10, 20, -10};
  shadow().setShadowParameters(moved);
  frame(true, true);
  const Mat4x4 expected = moved.camera().shadowViewProjectionMatrix(1.0);
  EXPECT_EQ(read(shadow().vertexConstantBuffer()), bytesOf(&expected, 64));
  // The lighting pass keeps the deferred renderer's own (default) light: two different matrices.
  const Mat4x4 lighting = ShadowParameters{}.camera().shadowViewProjectionMatrix(1.0);
  const Bytes b = lightingPS();
  EXPECT_EQ(Bytes(b.begin() + 6224, b.begin() + 6288), bytesOf(&lighting, 64));
  EXPECT_NE(lighting, expected);
  // The shadow pass: the shadow map's depth view alone, VS 3 and PS 13, no draw counted.
  ITalvoShader& s = *TalvoEngine::GetShader();
  const void* vs3 = s.getVSData(s.getBuiltinVS(3).id())->shader.get();
  bool sawDepthPass = false;
  for (const auto& c : env.fakeContext().calls()) {
    if (c.name == "VSSetShader" && !c.objects.empty() && c.objects[0] == vs3) sawDepthPass = true;
    if (c.name == "DrawIndexedInstanced") break;
  }
  EXPECT_TRUE(sawDepthPass);
  EXPECT_NE(builtinPS(13), nullptr);
}

TEST_F(DeferredPasses, WhichRendererDrewDecidesThePasses) {
  struct Case {
    const char* what;
    bool deferredCube, shadowCube;
    int32 deferredDraws, passes, indexedDraws;
  };
  // Passes: lighting, composition, 3D to scene, scene to the back buffer.
  const Case cases[] = {
      {"both", true, true, 1, 4, 2},
      {"only the deferred renderer", true, false, 1, 4, 1},
      {"only the shadow renderer: no lighting pass", false, true, 0, 1, 1},
      {"neither", false, false, 0, 1, 0},
  };
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const auto counters = frame(c.deferredCube, c.shadowCube);
      EXPECT_EQ(counters[0], c.deferredDraws);
      EXPECT_EQ(counters[1], 0);
      EXPECT_EQ(counters[3], c.passes);
      EXPECT_EQ(env.fakeContext().count("DrawIndexedInstanced"), static_cast<size_t>(c.indexedDraws));
      EXPECT_TRUE(deferred().isEmpty());
      EXPECT_TRUE(shadow().isEmpty());
    }
  // setTargetSize leaves the shadow renderer as it was.
  shadow().setTargetSize({10, 10});
  EXPECT_TRUE(shadow().isEmpty());
}

} // namespace
} // namespace tlv::test
