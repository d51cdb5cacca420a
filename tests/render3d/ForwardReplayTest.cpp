// The forward renderer's replay on the recording fake: the calls of a frame in order, and the
// bytes of both constant buffers read back from the fake buffers at their offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/EngineFactories.hpp"
#include "render3d/CD3D11ForwardRenderer.hpp"
#include "render3d/Render3DFixture.hpp"

namespace tlv::test {
namespace {

using gpu::FakeCall;

class ForwardReplay : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(env.ready); }
  CD3D11ForwardRenderer& forward() { return *static_cast<CD3D11ForwardRenderer*>(TalvoEngine::GetForwardRenderer()); }
  // Replays the recorded frame with a clean call log; the forward draw count of the frame.
  int32 replay() {
    env.fakeContext().clearCalls();
    env.endFrame();
    forward().flush();
    return env.endFrame()[1];
  }
  std::vector<FakeCall> calls(std::string_view name) {
    std::vector<FakeCall> out;
    for (const FakeCall& c : env.fakeContext().calls())
      if (c.name == name) out.push_back(c);
    return out;
  }
  template <class T>
  T bytesOf(ConstantBufferBase buffer) {
    const gpu::Ref<gpu::Buffer>* gpuBuffer = buffer.getBuffer();
    EXPECT_TRUE(gpuBuffer && *gpuBuffer);
    T out{};
    if (!gpuBuffer || !*gpuBuffer) return out;
    const std::vector<uint8> bytes = readBuffer(env.device(), env.context(), *gpuBuffer);
    EXPECT_GE(bytes.size(), sizeof(T));
    if (bytes.size() >= sizeof(T)) std::memcpy(&out, bytes.data(), sizeof(T));
    return out;
  }
  static float at(const std::vector<uint8>& bytes, size_t offset) {
    float f = 0;
    std::memcpy(&f, bytes.data() + offset, 4);
    return f;
  }

  Render3DEngine env{Render3DEngine::Backend::Fake};
  const Mesh cube{MeshData::Box(1.0, false)};
  const Mesh plane{MeshData::Plane(1.0, {1, 1}, {0, 0})};
  const Mat4x4 world = Mat4x4::Identity();
  const ColorF white{1, 1, 1, 1};
};

TEST_F(ForwardReplay, DrawsMergeAndRunOnInTheInstanceBuffer) {
  for (int32 frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    forward().drawMesh(cube, 0, cube.indexCount(), none, world, white);
    forward().drawMesh(cube, 0, cube.indexCount(), none, world, white);
    forward().drawMesh(plane, 0, plane.indexCount(), none, world, white);
    EXPECT_FALSE(forward().isEmpty());
    EXPECT_EQ(replay(), 2);
    const auto draws = calls("DrawIndexedInstanced");
    ASSERT_EQ(draws.size(), 2u);
    // index count, instance count, start index, base vertex, start instance
    const int64 first = draws[0].values[4];
    EXPECT_EQ(draws[0].values, (std::vector<int64>{cube.indexCount(), 2, 0, 0, first}));
    EXPECT_EQ(draws[1].values, (std::vector<int64>{plane.indexCount(), 1, 0, 0, first + 2}));
    // The GPU write position runs on across frames: each frame's batch follows the last one's.
    EXPECT_EQ(first, 3 * frame);
    EXPECT_TRUE(forward().isEmpty()) << "flush resets the list";
  }
}

TEST_F(ForwardReplay, LinesDrawAsALineListAndTheMeshComesBack) {
  forward().drawMesh(cube, 0, cube.indexCount(), none, world, white);
  for (int32 i = 0; i < 3; ++i) forward().drawLine({0, 0, 0}, {1, i * 1.0, 0}, {Color(255, 0, 0), Color(0, 255, 0)});
  forward().drawMesh(cube, 0, cube.indexCount(), none, world, white);
  EXPECT_EQ(replay(), 3);
  const auto lines = calls("DrawIndexed");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].values[0], 6);
  std::vector<std::string> order;
  for (const FakeCall& c : env.fakeContext().calls())
    if (c.name == "DrawIndexed" || c.name == "DrawIndexedInstanced" || c.name == "IASetPrimitiveTopology")
      order.push_back(c.name + (c.name == "IASetPrimitiveTopology" ? std::to_string(c.values[0]) : ""));
  const std::vector<std::string> expected = {"IASetPrimitiveTopology4", "DrawIndexedInstanced",
                                             "IASetPrimitiveTopology2", "DrawIndexed",
                                             "IASetPrimitiveTopology4", "DrawIndexedInstanced"};
  EXPECT_EQ(order, expected);
  // The cube's index buffer is bound again between the line draw and the next cube draw.
  const auto& all = env.fakeContext().calls();
  const void* cubeIndices = env.meshes().get(cube.id())->indexBuffer.get();
  bool afterLines = false, rebound = false;
  for (const FakeCall& c : all) {
    if (c.name == "DrawIndexed") afterLines = true;
    if (afterLines && c.name == "IASetIndexBuffer" && !c.objects.empty() && c.objects[0] == cubeIndices) rebound = true;
    if (afterLines && c.name == "DrawIndexedInstanced") break;
  }
  EXPECT_TRUE(rebound);
}

TEST_F(ForwardReplay, ConstantBuffersAtTheirOffsets) {
  const Camera camera = Camera::Perspective({1, 2, -3}, {0, 0, 0}, {0, 1, 0}, 45, 0.5, 200);
  forward().setCamera(camera);
  forward().setViewport(Rect{0, 0, 800, 400});
  Fog fog;
  fog.color = ColorF(0.5, 0.5, 0.5, 1);
  fog.mode = 3;
  fog.params[0] = 0.25;
  fog.params[1] = 2;
  forward().setFog(fog);
  Light point;
  point.type = 2;
  point.diffuse = ColorF(0.5, 0.25, 1, 1);
  point.position = {4, 5, 6};
  point.attenuation = {0, 0, 1};
  forward().setLight(2, point);
  forward().drawMesh(cube, 0, cube.indexCount(), none, world, white);
  EXPECT_EQ(replay(), 1);

  const auto vs = bytesOf<std::array<uint8, 272>>(forward().vertexConstantBuffer());
  const std::vector<uint8> v(vs.begin(), vs.end());
  const Mat4x4 expected = camera.viewProjectionMatrix(2.0);
  for (int r = 0; r < 4; ++r) {
    EXPECT_FLOAT_EQ(at(v, 16 * r + 0), expected.r[r].x) << "row " << r << ", aspect 2 from the viewport";
    EXPECT_FLOAT_EQ(at(v, 16 * r + 12), expected.r[r].w) << "row " << r;
  }
  // Light 0 the default light (directional), light 2 the point light: position, type, colour, attenuation.
  EXPECT_FLOAT_EQ(at(v, 80 + 4), 0.5f);
  EXPECT_FLOAT_EQ(at(v, 80 + 12), 0.0f);
  const size_t l2 = 80 + 2 * 48;
  const float light2[12] = {4, 5, 6, 1, 0.5f, 0.25f, 1, 1, 0, 0, 1, 0};
  for (size_t i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(at(v, l2 + 4 * i), light2[i]) << "word " << i;

  const auto ps = bytesOf<std::array<uint8, 48>>(forward().pixelConstantBuffer());
  const std::vector<uint8> p(ps.begin(), ps.end());
  EXPECT_FLOAT_EQ(at(p, 0), 1.0f);
  EXPECT_FLOAT_EQ(at(p, 4), 2.0f);
  EXPECT_FLOAT_EQ(at(p, 8), -3.0f);
  uint32 mode = 0;
  std::memcpy(&mode, p.data() + 12, 4);
  EXPECT_EQ(mode, 3u);
  EXPECT_FLOAT_EQ(at(p, 16), 0.25f);
  EXPECT_FLOAT_EQ(at(p, 20), 2.0f);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(at(p, 32 + 4 * i), 0.2176, 1e-4) << "fog colour raised to 2.2";
  EXPECT_FLOAT_EQ(at(p, 44), 1.0f);
}

TEST_F(ForwardReplay, UndeterminedShaderModesChangeNoShader) {
  forward().drawMesh(cube, 0, cube.indexCount(), none, world, white);
  forward().resetVS();
  forward().resetPS();
  auto& shaders = *static_cast<CD3D11Shader*>(TalvoEngine::GetShader());
  replay();
  const uint32 vs = shaders.currentVS(), ps = shaders.currentPS();
  ASSERT_FALSE(forward().lightVariant(1).isEmpty());
  EXPECT_EQ(vs, forward().lightVariant(1).id()) << "vertex program 5 for the default light alone";
  ASSERT_FALSE(forward().fogVariant(ForwardPS::Untextured, 0).isEmpty());
  EXPECT_EQ(ps, forward().fogVariant(ForwardPS::Untextured, 0).id()) << "pixel program 20 computing fog mode 0 only";
  // The next frame's reset records mode 4 for both: with a line draw only the line programs bind.
  forward().drawLine({0, 0, 0}, {1, 1, 1}, {Color(255, 255, 255), Color(255, 255, 255)});
  replay();
  EXPECT_EQ(shaders.currentVS(), shaders.getBuiltinVS(CD3D11ForwardRenderer::LineVS).id());
  EXPECT_EQ(shaders.currentPS(), shaders.getBuiltinPS(CD3D11ForwardRenderer::LinePS).id());
}

// The lit mesh program comes as the variant for the lights up to the last one with a colour,
// changed between two draws of a frame as well; particles and a custom program keep theirs.
TEST_F(ForwardReplay, TheLightsInUseChooseTheVariantOfTheMeshProgram) {
  ITalvoShader& shaders = *TalvoEngine::GetShader();
  // The program bound at each draw of the last replay; a bind left out as unchanged keeps the
  // last frame's.
  const void* current = nullptr;
  const auto vsAtDraws = [&] {
    std::vector<const void*> bound;
    for (const FakeCall& c : env.fakeContext().calls()) {
      if (c.name == "VSSetShader") current = c.objects.empty() ? nullptr : c.objects[0];
      if (c.name == "DrawIndexedInstanced") bound.push_back(current);
    }
    return bound;
  };
  const auto variant = [&](uint32 lights) -> const void* {
    const VertexShader& v = forward().lightVariant(lights);
    return v.isEmpty() ? nullptr : shaders.getVSData(v.id())->shader.get();
  };
  Light point;
  point.type = 2;
  point.diffuse = ColorF(0.5, 0.25, 1, 1);
  point.position = {0, 0, -2};
  point.attenuation = {0, 0, 1};
  Light dark = point;
  dark.diffuse = ColorF(0, 0, 0, 1);
  Mat4x4 behind = world;
  behind.r[3] = {0, 0, 3, 1};
  struct Step {
    uint32 index;
    Light light;
    uint32 lightsBefore, lightsAfter;
  };
  // Each frame: a draw, the light set, a second draw; the lights carry on into the next frame.
  const Step steps[] = {
      {2, point, 1, 3}, {0, Light{}, 3, 3}, {2, dark, 3, 0}, {3, point, 0, 4}, {3, Light{}, 4, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << "light " << step.index << " to " << step.lightsAfter << " in use");
    forward().drawMesh(cube, 0, cube.indexCount(), none, world, white);
    forward().setLight(step.index, step.light);
    forward().drawMesh(cube, 0, cube.indexCount(), none, behind, white);
    EXPECT_EQ(replay(), 2);
    const std::vector<const void*> bound = vsAtDraws();
    ASSERT_EQ(bound.size(), 2u);
    ASSERT_NE(variant(step.lightsBefore), nullptr);
    EXPECT_EQ(bound[0], variant(step.lightsBefore));
    EXPECT_EQ(bound[1], variant(step.lightsAfter));
  }
  EXPECT_TRUE(forward().lightVariant(5).isEmpty());

  // A custom vertex program stays bound when a light changes.
  const VertexShader& custom = shaders.getBuiltinVS(CD3D11ForwardRenderer::MeshVS);
  ASSERT_TRUE(forward().setCustomVS(custom));
  forward().drawMesh(cube, 0, cube.indexCount(), none, world, white);
  forward().setLight(1, point);
  forward().drawMesh(cube, 0, cube.indexCount(), none, behind, white);
  EXPECT_EQ(replay(), 2);
  // Made when first bound.
  const void* customData = shaders.getVSData(custom.id())->shader.get();
  ASSERT_NE(customData, nullptr);
  EXPECT_EQ(vsAtDraws(), (std::vector<const void*>{customData, customData}));
}

// The mesh pixel programs come as the variant of the fog mode in force, whichever of the two
// commands comes last, frame after frame; a custom program stays bound when the fog changes.
TEST_F(ForwardReplay, TheFogModeChoosesTheVariantOfTheMeshProgram) {
  auto& shaders = *static_cast<CD3D11Shader*>(TalvoEngine::GetShader());
  const Texture red(Array<Image>{Image(2, 2, Color(255, 0, 0))}, TextureDesc::Unmipped);
  using enum ForwardPS;
  struct Frame {
    int32 mode;
    bool textured;
    ForwardPS program;
  };
  for (const Frame& f : {Frame{2, false, Untextured}, Frame{4, true, Textured}, Frame{7, false, Untextured},
                         Frame{1, true, Textured}, Frame{0, false, Untextured}}) {
    SCOPED_TRACE(f.mode);
    Fog fog;
    fog.mode = f.mode;
    forward().setFog(fog);
    forward().drawMesh(cube, 0, cube.indexCount(), f.textured ? Optional<Texture>(red) : none, world, white);
    replay();
    EXPECT_EQ(shaders.currentPS(), forward().fogVariant(f.program, f.mode).id());
  }
  EXPECT_EQ(forward().fogVariant(Untextured, 7).id(), forward().fogVariant(Untextured, 3).id())
      << "any other mode is the squared one";
  EXPECT_NE(forward().fogVariant(Untextured, 2).id(), forward().fogVariant(Textured, 2).id());
  EXPECT_TRUE(forward().fogVariant(Line, 0).isEmpty()) << "the line program has no variants";

  const PixelShader& custom = shaders.getBuiltinPS(CD3D11ForwardRenderer::UntexturedPS);
  ASSERT_TRUE(forward().setCustomPS(custom));
  forward().drawMesh(cube, 0, cube.indexCount(), none, world, white);
  Fog fog;
  fog.mode = 2;
  forward().setFog(fog);
  forward().drawMesh(cube, 0, cube.indexCount(), none, world, white);
  replay();
  EXPECT_EQ(shaders.currentPS(), custom.id());
}

// A renderer made after the engine's: init succeeds on a sound device, fails when the device
// refuses its layouts or its buffers, and fails without a graphics device at all.
TEST_F(ForwardReplay, InitFailsWhenTheDeviceRefusesALayoutOrABuffer) {
  auto& device = static_cast<gpu::FakeDevice&>(env.device());
  {
    CD3D11ForwardRenderer renderer;
    EXPECT_TRUE(renderer.init());
    EXPECT_TRUE(renderer.getLight(0) == forward().getLight(0)) << "the default light after init";
    EXPECT_EQ(renderer.getLight(0).type, 1);
    EXPECT_EQ(renderer.getLight(1).type, 0);
  }
  for (const char* call : {"CreateInputLayout", "CreateBuffer"}) {
    SCOPED_TRACE(call);
    device.failCalls(call, gpu::Result::OutOfMemory);
    CD3D11ForwardRenderer renderer;
    EXPECT_FALSE(renderer.init());
    device.clearFailures();
  }
  // The engine's renderer still draws after the refused ones came and went.
  forward().drawMesh(cube, 0, cube.indexCount(), none, world, white);
  EXPECT_EQ(replay(), 1);
}

TEST(ForwardInit, FailsWithoutAGraphicsDevice) {
  ScopedFakeGpu fake;
  TalvoEngine engine{EngineFactories()};
  CD3D11ForwardRenderer renderer;
  EXPECT_FALSE(renderer.init());
}

} // namespace
} // namespace tlv::test
