// The forward renderer outside the engine, handed its services: the graphics component and the
// texture, shader, input-layout and mesh tables of an engine that holds only those, on the
// recording fake. What each draw of several frames in a row is drawn with, and the matrices of
// the default camera before any resize.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "EmptyFactories.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "image/Image.hpp"
#include "platform/FakeGpu.hpp"
#include "render3d/CD3D11ForwardRenderer.hpp"
#include "render3d/CMeshD3D11.hpp"
#include "render3d/MeshData.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::test {
namespace {

// An engine of the graphics component (without passes) and the tables the handles reach.
std::unique_ptr<TalvoEngine> tablesOnly() {
  TalvoEngine::Factories f = EmptyFactories();
  f.set<ITalvoGraphics>([]() -> ITalvoGraphics* { return new CD3D11; });
  f.set<ITalvoTexture>([]() -> ITalvoTexture* { return new CTextureD3D11; });
  f.set<ITalvoShader>([]() -> ITalvoShader* { return new CD3D11Shader; });
  f.set<ITalvoInputLayout>([]() -> ITalvoInputLayout* { return new CD3D11InputLayout; });
  f.set<ITalvoMesh>([]() -> ITalvoMesh* { return new CMeshD3D11; });
  return std::make_unique<TalvoEngine>(f);
}

// What a draw call was drawn with: the last of each binding before it.
struct DrawnWith {
  std::string call;
  const void* vs = nullptr;
  const void* ps = nullptr;
  const void* layout = nullptr;
  const void* indexBuffer = nullptr;
  const gpu::BlendState* blend = nullptr;
  int64 topology = -1;
  std::vector<int64> viewport;
};

// The draws from call `first` on; the bindings count from the first call.
std::vector<DrawnWith> drawsOf(const std::vector<gpu::FakeCall>& calls, size_t first) {
  std::vector<DrawnWith> draws;
  DrawnWith now;
  for (size_t i = 0; i < calls.size(); ++i) {
    const gpu::FakeCall& c = calls[i];
    const void* object = c.objects.empty() ? nullptr : c.objects[0];
    if (c.name == "VSSetShader") now.vs = object;
    if (c.name == "PSSetShader") now.ps = object;
    if (c.name == "IASetInputLayout") now.layout = object;
    if (c.name == "IASetIndexBuffer") now.indexBuffer = object;
    if (c.name == "OMSetBlendState") now.blend = static_cast<const gpu::BlendState*>(object);
    if (c.name == "IASetPrimitiveTopology") now.topology = c.values[0];
    if (c.name == "RSSetViewports") now.viewport = c.values;
    if (i >= first && (c.name == "DrawIndexed" || c.name == "DrawIndexedInstanced")) {
      now.call = c.name;
      draws.push_back(now);
    }
  }
  return draws;
}

class ForwardWithServices : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(graphics().init(D3D11Device::Settings{}));
    ASSERT_TRUE(TalvoEngine::GetMesh()->init());
    Render3DServices services;
    static_cast<RenderServices&>(services) =
        ServicesOf(graphics(), TalvoEngine::GetShader(), TalvoEngine::GetTexture(), TalvoEngine::GetInputLayout());
    services.meshes = TalvoEngine::GetMesh();
    forward.emplace();
    ASSERT_TRUE(forward->init(services));
    cube.emplace(MeshData::Box(1.0, false));
    red.emplace(Array<Image>{Image(2, 2, Color(255, 0, 0))}, TextureDesc::Unmipped);
  }
  void TearDown() override {
    red.reset();
    cube.reset();
    forward.reset();
  }
  CD3D11& graphics() { return *static_cast<CD3D11*>(TalvoEngine::GetGraphics()); }
  CD3D11Shader& shaders() { return *static_cast<CD3D11Shader*>(TalvoEngine::GetShader()); }
  gpu::FakeContext& context() {
    return static_cast<gpu::FakeDevice*>(graphics().getDevice()->getDevice())->fakeContext();
  }
  // The frame's draws; the fake keeps every call since the device was made.
  std::vector<DrawnWith> replay() {
    const size_t first = context().calls().size();
    forward->flush();
    return drawsOf(context().calls(), first);
  }
  const void* program(const PixelShader& ps) { return shaders().getPSData(ps.id())->shader.get(); }
  const void* builtinPS(uint32 index) { return shaders().getBuiltinPS(index).getData()->shader.get(); }
  const void* cubeIndices() {
    return static_cast<CMeshD3D11*>(TalvoEngine::GetMesh())->get(cube->id())->indexBuffer.get();
  }
  void drawCube(bool textured) {
    forward->drawMesh(*cube, 0, cube->indexCount(), textured ? Optional<Texture>(*red) : none, Mat4x4::Identity(),
                      ColorF(1, 1, 1, 1));
  }

  ScopedFakeGpu fake_;
  std::unique_ptr<TalvoEngine> engine_ = tablesOnly();
  std::optional<CD3D11ForwardRenderer> forward;
  std::optional<Mesh> cube;
  std::optional<Texture> red;
};

TEST_F(ForwardWithServices, EachDrawHasTheStatesRecordedBeforeItFrameAfterFrame) {
  constexpr int64 triangles = static_cast<int64>(gpu::Topology::TriangleList);
  constexpr int64 lines = static_cast<int64>(gpu::Topology::LineList);

  // A blend state, a textured cube, lines, an untextured cube.
  forward->setBlendState(BlendState::Additive);
  drawCube(true);
  forward->drawLine({0, 0, 0}, {1, 1, 0}, {Color(255, 0, 0), Color(0, 255, 0)});
  drawCube(false);
  std::vector<DrawnWith> d = replay();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].call, "DrawIndexedInstanced");
  ASSERT_NE(d[0].blend, nullptr);
  EXPECT_EQ(d[0].blend->desc().renderTarget[0].destBlend, gpu::Blend::One) << "additive";
  EXPECT_EQ(d[0].ps, program(forward->fogVariant(ForwardPS::Textured, 0)));
  EXPECT_EQ(d[0].vs, shaders().getVSData(forward->lightVariant(1).id())->shader.get()) << "the default light alone";
  EXPECT_EQ(d[0].indexBuffer, cubeIndices());
  EXPECT_EQ(d[0].topology, triangles);
  EXPECT_EQ(d[1].call, "DrawIndexed");
  EXPECT_EQ(d[1].topology, lines);
  EXPECT_EQ(d[1].ps, builtinPS(CD3D11ForwardRenderer::LinePS));
  EXPECT_NE(d[1].layout, d[0].layout) << "the line layout";
  EXPECT_EQ(d[2].topology, triangles);
  EXPECT_EQ(d[2].layout, d[0].layout) << "the mesh layout again";
  EXPECT_EQ(d[2].indexBuffer, cubeIndices()) << "the cube's buffers come back after the lines";
  EXPECT_EQ(d[2].ps, program(forward->fogVariant(ForwardPS::Untextured, 0)));

  // The next frame keeps the blend state; a custom pixel program holds until it is reset.
  const PixelShader& custom = shaders().getBuiltinPS(CD3D11ForwardRenderer::TexturedPS);
  drawCube(false);
  ASSERT_TRUE(forward->setCustomPS(custom));
  drawCube(true);
  forward->resetPS();
  drawCube(false);
  d = replay();
  ASSERT_EQ(d.size(), 3u);
  for (const DrawnWith& draw : d) {
    ASSERT_NE(draw.blend, nullptr);
    EXPECT_EQ(draw.blend->desc().renderTarget[0].destBlend, gpu::Blend::One);
  }
  EXPECT_EQ(d[0].ps, program(forward->fogVariant(ForwardPS::Untextured, 0)));
  EXPECT_EQ(d[1].ps, program(custom));
  EXPECT_EQ(d[2].ps, program(forward->fogVariant(ForwardPS::Untextured, 0)));

  // A frame that sets a viewport and blends by alpha again; a fog mode picks the variant.
  forward->setViewport({0, 0, 400, 200});
  forward->setBlendState(BlendState::Default);
  Fog fog;
  fog.mode = 2;
  forward->setFog(fog);
  drawCube(true);
  d = replay();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].viewport, (std::vector<int64>{1, 0, 0, 400, 200, 0, 1}));
  EXPECT_EQ(d[0].blend->desc().renderTarget[0].destBlend, gpu::Blend::InvSrcAlpha);
  EXPECT_EQ(d[0].ps, program(forward->fogVariant(ForwardPS::Textured, 2)));

  // The viewport goes back to the scene with the next frame.
  drawCube(false);
  d = replay();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].viewport, (std::vector<int64>{1, 0, 0, 640, 480, 0, 1}));
  EXPECT_EQ(d[0].ps, program(forward->fogVariant(ForwardPS::Untextured, 2))) << "the fog persists";
}

// Before any resize or camera (the scene keeps the size the graphics component starts with).
TEST_F(ForwardWithServices, TheMatricesAreTheDefaultCamerasFromTheFirstFrame) {
  const IForwardRenderer& r = *forward;
  const double aspect = 640.0 / 480.0;
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(r.getMatrices()[0], Camera{}.viewProjectionMatrix(aspect));
    EXPECT_EQ(r.getMatrices()[1], Camera{}.inverseViewProjectionMatrix(aspect));
    drawCube(false);
    replay();
  }
  const Camera a = Camera::Perspective({1, 2, -3}, {0, 0, 0}, {0, 1, 0}, 60, 0.5, 100);
  forward->setCamera(a);
  replay();
  EXPECT_EQ(r.getMatrices()[0], a.viewProjectionMatrix(aspect)) << "the camera holds into the next frame";
}

} // namespace
} // namespace tlv::test
