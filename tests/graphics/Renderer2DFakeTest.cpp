// The 2D renderer component on the recording fake: initialisation, the transform stack, the
// replay of a frame, its failure paths, and the value types that draw through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "core/Line.hpp"
#include "core/Polygon.hpp"
#include "core/RoundRect.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "graphics/DrawFrontEnds.hpp"
#include "graphics/DynamicTexture.hpp"
#include "graphics/RenderTextureViews.hpp"
#include "graphics/Renderer2DFixture.hpp"
#include "image/Image.hpp"
#include "services/LogOnceID.hpp"
#include "services/Logger.hpp"

namespace tlv::test {
namespace {

using Type = Renderer2DCommandType;
// Count of commands a freshly started frame already holds before anything is drawn. drawn() skips
// exactly this many, so a change to what a frame reset records must be matched here or the tests
// look at the wrong records.
constexpr size_t ResetRecords = 43;

// GoogleTest builds a new fixture for every test, so each one starts with its own engine, command
// list and call log. Tests record through r(), replay with a flush, and then compare what reached
// the fake context.
class Renderer2DOnFake : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running on an engine that did not come up.
    ASSERT_TRUE(env.ready);
    // Drops the calls made while the engine initialised, so that counts and first calls found
    // later belong to the test itself.
    ctx().clearCalls();
  }
  CD3D11Renderer2D& r() { return env.renderer(); }
  gpu::FakeContext& ctx() { return env.fakeContext(); }
  // Returns copies of the records behind the reset prefix, in recording order. They have to be
  // taken before a flush, which replaces the list with a fresh one.
  std::vector<Renderer2DCommand> drawn() {
    const auto& c = r().commandList().commands();
    EXPECT_GE(c.size(), ResetRecords);
    // The expectation above does not stop the function, so this return keeps begin() +
    // ResetRecords from running past the end.
    if (c.size() < ResetRecords) return {};
    return {c.begin() + ResetRecords, c.end()};
  }
  // The index counts from the start of the frame, not of a shape: after one quad the next shape
  // begins at vertex 4. Nothing checks it against the number of vertices recorded.
  const Vertex2D& vertex(uint32 i) { return r().buffer().vertices()[i]; }
  // Each call creates a separate opaque red texture, so two calls give two textures even at the
  // same size.
  Texture solidTexture(int32 size = 4) {
    return Texture(Array<Image>{Image(size, size, Color(255, 0, 0))}, TextureDesc::Unmipped);
  }
  // The pointers lead into the context's own log, so they must be used before clearCalls().
  std::vector<const gpu::FakeCall*> calls(std::string_view name) {
    std::vector<const gpu::FakeCall*> found;
    for (const auto& c : ctx().calls())
      if (c.name == name) found.push_back(&c);
    return found;
  }

  Renderer2DEngine env{Renderer2DEngine::Backend::Fake};
};

TEST_F(Renderer2DOnFake, InitMakesTheEngineTexturesAndAFreshFrame) {
  const Texture circle = r().getCircleTexture(), shadow = r().getBoxShadowTexture();
  ASSERT_FALSE(circle.isEmpty());
  ASSERT_FALSE(shadow.isEmpty());
  EXPECT_EQ(circle.size(), (Size{128, 128}));
  EXPECT_EQ(shadow.size(), (Size{256, 256}));
  EXPECT_EQ(r().commandList().commands().size(), ResetRecords);
  EXPECT_FALSE(r().isEmpty());
  // The current target of a frame is the back buffer.
  EXPECT_EQ(r().getRenderTarget().id(), env.graphics().getRenderTarget()->backBuffer().id());
  // Without this the comparison above would also pass if both targets were the null texture.
  EXPECT_NE(r().getRenderTarget().id(), 0u);
}

TEST_F(Renderer2DOnFake, TransformStack) {
  // A doubles, B moves by (5, 7) and M moves by 50 along x. Scaling and moving do not commute, so
  // the product below also pins down the order in which a push multiplies.
  const Mat3x2 A{2, 0, 0, 2, 0, 0}, B{1, 0, 0, 1, 5, 7}, M{1, 0, 0, 1, 50, 0};
  r().pushTransform(A);
  r().pushTransform(B);
  EXPECT_EQ(r().getTransform(), detail::multiply(A, B));
  r().popTransform();
  EXPECT_EQ(r().getTransform(), A);
  // The command list keeps a transform of its own, which has to follow the pop as well.
  EXPECT_EQ(r().commandList().transform(), A);
  r().popTransform();
  const size_t records = r().commandList().commands().size();
  r().popTransform();
  EXPECT_EQ(r().commandList().commands().size(), records) << "popping an empty stack records nothing";

  // setTransform replaces the current matrix without putting it on the stack, so the push and pop
  // that follow lose M.
  r().setTransform(M);
  r().pushTransform(A);
  r().popTransform();
  EXPECT_EQ(r().getTransform(), Mat3x2::Identity()) << "a pop rebuilds from the identity, not from M";
  // The scale of 2 from A must be gone too, not just the matrix.
  EXPECT_FLOAT_EQ(r().getMaxScaling(), 1.0f);
}

TEST_F(Renderer2DOnFake, DrawCountOfAFrame) {
  // The circles share all their state, so they merge into one draw; the textured rectangle needs
  // another pixel shader and so a second draw.
  for (int i = 0; i < 3; ++i) r().addCircle({100.0f * i, 100}, 100, 1, Color(255, 255, 255));
  r().addTexturedRect(solidTexture(), {0, 0, 10, 10}, {0, 0, 1, 1}, Color(255, 255, 255));
  r().flush();
  EXPECT_EQ(env.drawCalls(), 2);
  ASSERT_EQ(calls("DrawIndexed").size(), 2u);
  // 360 indices: three for each of 40 triangles, for each of three circles.
  EXPECT_EQ(calls("DrawIndexed")[0]->values[0], 3 * 3 * 40) << "three merged circles";
  // The flush starts the next frame.
  EXPECT_EQ(r().commandList().commands().size(), ResetRecords);
  // The vertex count starts over with the frame, which lets later checks index vertices from 0
  // after a flush.
  EXPECT_EQ(r().buffer().frameVertexCount(), 0u);
  // An empty frame draws nothing.
  ctx().clearCalls();
  r().flush();
  EXPECT_EQ(env.drawCalls(), 0);
  EXPECT_EQ(calls("DrawIndexed").size(), 0u);
}

// What was bound at each draw over consecutive frames: the sprite programs and the 2D layout for
// the shapes, the full-screen triangle and no layout for the scene's copy to the back buffer.
TEST_F(Renderer2DOnFake, EveryFrameDrawsWithTheProgramsOfItsPass) {
  CD3D11Shader& shaders = *static_cast<CD3D11Shader*>(TalvoEngine::GetShader());
  const Texture texture = solidTexture();
  // Even frames draw a plain rectangle and odd ones a textured one. The log is not cleared in
  // between, so the walk below sees all four frames in order and can tell the expected pixel
  // shader from the parity of the draw.
  for (int frame = 0; frame < 4; ++frame) {
    ASSERT_TRUE(env.graphics().clear());
    const float x = 10.0f * static_cast<float>(frame);
    if (frame % 2)
      r().addTexturedRect(texture, {x, 0, x + 5, 5}, {0, 0, 1, 1}, Color(1, 1, 1));
    else
      r().addRect({x, 0, x + 5, 5}, Color(1, 1, 1));
    ASSERT_TRUE(env.graphics().flush());
    ASSERT_TRUE(env.graphics().present());
  }
  // The log holds bare object pointers, so the expected programs are looked up as the shader
  // objects behind the builtin ids.
  const auto vsObject = [&](uint32 index) -> const void* {
    return shaders.getVSData(shaders.getBuiltinVS(index).id())->shader.get();
  };
  const auto psObject = [&](uint32 index) -> const void* {
    return shaders.getPSData(shaders.getBuiltinPS(index).id())->shader.get();
  };
  // The copy averages the samples of a multisampled scene.
  const uint32 samples = detail::textureSampleCount(env.graphics().getRenderTarget()->sceneTexture().id());
  // For example, 8 samples select Resolve4, 2 select Resolve2 and 1 selects the plain copy.
  const uint32 copy = samples >= 4 ? BuiltinPS::Resolve4 : samples == 2 ? BuiltinPS::Resolve2 : BuiltinPS::Copy;
  // These carry the latest binding from call to call, also across frames. A bind that is left out
  // because nothing changed is therefore still judged correctly at the next draw.
  const void *vs = nullptr, *ps = nullptr, *layout = nullptr;
  int shapes = 0, copies = 0;
  for (const gpu::FakeCall& c : ctx().calls()) {
    if (c.name == "VSSetShader") vs = c.objects[0];
    if (c.name == "PSSetShader") ps = c.objects[0];
    if (c.name == "IASetInputLayout") layout = c.objects[0];
    if (c.name == "DrawIndexed") {
      SCOPED_TRACE(testing::Message() << "shape draw " << shapes);
      EXPECT_EQ(vs, vsObject(BuiltinVS::Sprite));
      EXPECT_EQ(ps, psObject(shapes % 2 ? BuiltinPS::Textured : BuiltinPS::Shape));
      EXPECT_NE(layout, nullptr);
      ++shapes;
    }
    if (c.name == "Draw") {
      SCOPED_TRACE(testing::Message() << "copy " << copies);
      // Three vertices without a vertex layout: the triangle's corners come from the vertex shader
      // alone.
      EXPECT_EQ(c.values[0], 3);
      EXPECT_EQ(vs, vsObject(BuiltinVS::FullScreenTriangle));
      EXPECT_EQ(ps, psObject(copy));
      EXPECT_EQ(layout, nullptr);
      ++copies;
    }
  }
  EXPECT_EQ(shapes, 4);
  EXPECT_EQ(copies, 4);
  // Rules out that the comparisons in the loop matched null against null.
  EXPECT_NE(vsObject(BuiltinVS::Sprite), nullptr);
  EXPECT_NE(vsObject(BuiltinVS::FullScreenTriangle), nullptr);
  EXPECT_NE(psObject(copy), nullptr);
}

TEST_F(Renderer2DOnFake, TheSameTextureTwiceIsOneRecordAndOutlivesItsCaller) {
  {
    // The inner scope ends the caller's handle before the replay, leaving the recorded frame as
    // the holder that keeps the texture alive.
    const Texture t = solidTexture();
    r().setTexture(1, 0, t);
    r().setTexture(1, 0, t);
    r().setTexture(5, 0, t); // other stages are ignored
    // Three calls leave one record: the second repeats what is set and the third names a stage
    // that is not tracked.
    ASSERT_EQ(drawn().size(), 1u);
    r().addTexturedRect(t, {0, 0, 4, 4}, {0, 0, 1, 1}, Color(255, 255, 255));
  }
  const uint32 id = drawn()[0].as<TextureRecord>().texture;
  ASSERT_NE(id, 0u);
  const auto* view = TalvoEngine::GetTexture()->getSRVPointer(id);
  ASSERT_NE(view, nullptr) << "kept alive for the replay";
  // Copies the reference out of the texture's entry, because the flush removes that entry. The
  // held reference also keeps the view valid for the comparison after the frame has let go of it.
  const gpu::Ref<gpu::ShaderResourceView> srv = *view;
  r().flush();
  // Bound to slot 0 at replay; released with the frame.
  EXPECT_EQ(ctx().shaderResource(gpu::ShaderStage::Pixel, 0), srv);
  EXPECT_EQ(TalvoEngine::GetTexture()->getSRVPointer(id), nullptr);
}

TEST_F(Renderer2DOnFake, BatchesUploadBehindEachOtherAcrossFramesAndWrap) {
  // Frames of two batches (65536 vertices, then 4) into a vertex ring of four full batches: each
  // batch goes behind the one before, the last frame's included, without a discard; the batch
  // that no longer fits starts over at 0, and only its map discards.
  constexpr int64 NoOverwrite = 5, Discard = 4, Ring = 4 * Renderer2DBuffer::BatchVertices;
  // Starts from wherever the ring stands rather than assuming 0; from here on pos predicts each
  // batch's base vertex.
  int64 pos = r().buffer().gpuVertexPos();
  int wraps = 0;
  for (int f = 0; f < 5; ++f) {
    ctx().clearCalls();
    // 16385 quads are 65540 vertices: one full batch of 16384 quads and a second batch holding a
    // single quad.
    for (int i = 0; i < 16385; ++i) r().addRect({0, 0, 1, 1}, Color(1, 2, 3));
    r().flush();
    const auto draws = calls("DrawIndexed");
    std::vector<int64> mapTypes;
    // Other buffers are mapped during a flush too, so only maps of the vertex ring are kept;
    // values[1] is the map type.
    for (const auto* m : calls("Map"))
      if (m->objects[0] == r().buffer().vertexRing()) mapTypes.push_back(m->values[1]);
    ASSERT_EQ(draws.size(), 2u) << "frame " << f;
    ASSERT_EQ(mapTypes.size(), 2u) << "frame " << f;
    // values[1] is the first index of a draw. The full batch takes 16384 * 6 = 98304 indices, and
    // the second starts right behind them.
    EXPECT_EQ(draws[1]->values[1], draws[0]->values[1] + 16384 * 6) << "the indices follow each other";
    const int64 counts[2] = {65536, 4};
    for (int k = 0; k < 2; ++k) {
      // Starting from 0, three frames end at 65540, 131080 and 196620. The next full batch would
      // reach 262156, past 262144, so it goes to 0 with a discard and the quad after it lands at
      // 65536.
      const bool wrap = pos + counts[k] > Ring;
      wraps += wrap;
      const int64 base = wrap ? 0 : pos;
      EXPECT_EQ(draws[k]->values[0], counts[k] / 4 * 6) << "frame " << f << ", batch " << k;
      EXPECT_EQ(draws[k]->values[2], base) << "frame " << f << ", batch " << k;
      EXPECT_EQ(mapTypes[k], wrap ? Discard : NoOverwrite) << "frame " << f << ", batch " << k;
      pos = base + counts[k];
    }
  }
  // How often the ring wraps depends on where it stood at the start, hence a range instead of one
  // number.
  EXPECT_GE(wraps, 1);
  EXPECT_LE(wraps, 2) << "five frames of 65540 vertices wrap a ring of 262144 once or twice";
  EXPECT_EQ(r().buffer().gpuVertexPos(), pos);
}

TEST_F(Renderer2DOnFake, AFailedMapSkipsThatBatchOnly) {
  // The buffer alone: batch 0 fails to map, batch 1 still uploads its own vertices.
  Renderer2DBuffer buffer;
  Renderer2DCommandList list;
  // The list is handed to reserve() below, so it is brought to the state of a fresh frame first.
  list.reset();
  ASSERT_TRUE(buffer.createBuffers(env.device()));
  Renderer2DBuffer::Room room;
  // 0x10000 vertices fill a batch exactly, which forces the next four into batch 1.
  ASSERT_TRUE(buffer.reserve(0x10000, 6, list, room));
  // Ones in the first batch and nines in the second make it visible whose geometry reached the
  // buffer.
  for (uint32 i = 0; i < 0x10000; ++i) room.vertices[i] = {1, 1, 0, 0, Color(1, 1, 1)};
  ASSERT_TRUE(buffer.reserve(4, 6, list, room));
  for (uint32 i = 0; i < 4; ++i) room.vertices[i] = {9, 9, 0, 0, Color(9, 9, 9)};
  // Every map on the fake context now fails until the result is set back to Ok.
  ctx().mapResult = gpu::Result::DeviceRemoved;
  // A failed upload still moves on to the next batch. If it stayed, the call below would upload
  // batch 0 again and the ones would show up in place of the nines.
  EXPECT_FALSE(buffer.uploadBatch(ctx()).ok);
  ctx().mapResult = gpu::Result::Ok;
  const Renderer2DBuffer::Upload second = buffer.uploadBatch(ctx());
  ASSERT_TRUE(second.ok);
  const auto maps = calls("Map");
  ASSERT_FALSE(maps.empty());
  gpu::MappedSubresource mapped;
  // Takes the buffer of the last map in the log, so this relies on uploadBatch mapping the vertex
  // buffer after any other.
  auto* vertexBuffer = const_cast<gpu::Resource*>(static_cast<const gpu::Resource*>(maps.back()->objects[0]));
  // Mapping without overwrite leaves the uploaded vertices in place to be read; a discard would
  // give up the contents.
  ASSERT_TRUE(gpu::Succeeded(ctx().map(vertexBuffer, 0, gpu::MapType::WriteNoOverwrite, 0, &mapped)));
  const Vertex2D* gpuVertices = static_cast<const Vertex2D*>(mapped.data);
  EXPECT_EQ(gpuVertices[second.baseVertex].x, 9.0f) << "the second batch's own geometry";
  ctx().unmap(vertexBuffer, 0);

  // In the renderer, a frame whose uploads fail draws nothing.
  r().addRect({0, 0, 5, 5}, Color(1, 1, 1));
  ctx().mapResult = gpu::Result::DeviceRemoved;
  ctx().clearCalls();
  r().flush();
  // The failure applied to the whole flush; it is lifted before anything else uses the context.
  ctx().mapResult = gpu::Result::Ok;
  EXPECT_EQ(calls("DrawIndexed").size(), 0u);
  EXPECT_EQ(env.drawCalls(), 0);
}

TEST_F(Renderer2DOnFake, ARenderTargetSwitchBindsEveryTrackedTextureAgain) {
  const Texture a = solidTexture(), b = solidTexture(8);
  const RenderTexture target({64, 32}, TextureFormat::R8G8B8A8_Unorm, D3D11MultiSample{});
  ASSERT_FALSE(target.isEmpty());
  // Stage 1 is the pixel shader and stage 0 the vertex shader, as the bindings checked below show.
  // Neither slot is one the rectangles use, so only the renderer's own tracking can bring them
  // back.
  r().setTexture(1, 3, a);
  r().setTexture(0, 2, b);
  r().setRenderTarget(target);
  EXPECT_EQ(r().getRenderTarget().id(), target.id());
  r().addRect({0, 0, 5, 5}, Color(1, 1, 1));
  // Switches a second time, so both textures have to survive two changes of target within one
  // replay.
  r().setRenderTarget(env.graphics().getRenderTarget()->backBuffer());
  r().addRect({0, 0, 5, 5}, Color(1, 1, 1));
  r().flush();
  ITalvoTexture& textures = *TalvoEngine::GetTexture();
  EXPECT_EQ(ctx().shaderResource(gpu::ShaderStage::Pixel, 3), *textures.getSRVPointer(a.id()));
  EXPECT_EQ(ctx().shaderResource(gpu::ShaderStage::Vertex, 2), *textures.getSRVPointer(b.id()));
  // Drawing to the back buffer handle ends up in the scene texture's view, not in a view of the
  // window.
  EXPECT_EQ(ctx().renderTarget(0), detail::textureRTV(env.graphics().getRenderTarget()->sceneTexture().id()))
      << "back on the scene";
  bool sawTarget = false;
  // The final state only shows the last target, so the log is searched for the render texture
  // bound in between.
  for (const auto& c : ctx().calls())
    sawTarget |=
        c.name == "OMSetRenderTargets" && !c.objects.empty() && c.objects[0] == detail::textureRTV(target.id()).get();
  EXPECT_TRUE(sawTarget) << "drawn into the render texture";
}

// Opaque draws into the scene write its alpha too (the copy takes it as one): the rasteriser then
// stores them without reading the target. A render texture keeps its alpha, and so does the
// scene in a frame that blends with the target's alpha, and in a 2D pass flushed by itself.
TEST_F(Renderer2DOnFake, OpaqueDrawsWriteTheScenesAlphaOnlyWhereNothingReadsIt) {
  const RenderTexture target({64, 32}, TextureFormat::R8G8B8A8_Unorm, D3D11MultiSample{});
  ASSERT_FALSE(target.isEmpty());
  const RenderTexture& scene = env.graphics().getRenderTarget()->backBuffer();
  const BlendState byTargetAlpha(true, 7, 1, 1, false, 1, 2, 1); // colour = source x the target's alpha
  const Color opaque(200, 100, 50);
  // The write mask of each 2D draw, or -1 for a draw that blends.
  const auto masks = [&] {
    std::vector<int32> found;
    // Stays null until the first blend state is bound; draws before that are left out because
    // there is no state to judge.
    const gpu::BlendState* blend = nullptr;
    for (const gpu::FakeCall& c : ctx().calls()) {
      if (c.name == "OMSetBlendState") blend = static_cast<const gpu::BlendState*>(c.objects[0]);
      if (c.name != "DrawIndexed" || !blend) continue;
      const auto& rt = blend->desc().renderTarget[0];
      // Mask 0xF writes all four channels and 0x7 leaves alpha out. Blending draws are reported as
      // -1, since their mask is not the point here.
      found.push_back(rt.blendEnable ? -1 : rt.renderTargetWriteMask);
    }
    return found;
  };
  struct Frame {
    const char* what;
    bool readsTargetAlpha, passAlone;
    std::vector<int32> masks; // scene, render texture, scene again[, the blend by the target's alpha]
  };
  // In the second frame the blend comes last, yet the draws before it already keep the alpha. The
  // choice therefore depends on the whole frame and cannot be made while recording. The last entry
  // repeats the first to show that nothing carries over.
  const Frame frames[] = {
      {"scene, render texture, scene", false, false, {0xF, 0x7, 0xF}},
      {"a blend by the target's alpha after them", true, false, {0x7, 0x7, 0x7, -1}},
      {"the 2D pass flushed alone", false, true, {0x7, 0x7, 0x7}},
      {"the first frame again", false, false, {0xF, 0x7, 0xF}},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    ASSERT_TRUE(env.graphics().clear());
    ctx().clearCalls();
    r().addRect({0, 0, 8, 8}, opaque);
    r().setRenderTarget(target);
    r().addRect({0, 0, 8, 8}, opaque);
    r().setRenderTarget(scene);
    r().addRect({10, 0, 18, 8}, opaque);
    if (f.readsTargetAlpha) {
      r().setBlendState(byTargetAlpha);
      r().addRect({0, 0, 8, 8}, opaque);
      // Set back so that the next frame's opaque draws are recorded under the default state again.
      r().setBlendState(BlendState::Default);
    }
    ASSERT_TRUE(f.passAlone ? env.graphics().flush2D() : env.graphics().flush());
    EXPECT_EQ(masks(), f.masks);
    ASSERT_TRUE(env.graphics().present());
  }
}

// The scene's depth-stencil buffer is bound, and cleared, only in a pass with a draw that tests
// it: a frame without one leaves its clear for the next frame that has one.
TEST_F(Renderer2DOnFake, OnlyPassesThatTestTheScenesDepthStencilBufferBindAndClearIt) {
  const RenderTexture target({64, 32}, TextureFormat::R8G8B8A8_Unorm, D3D11MultiSample{});
  ASSERT_FALSE(target.isEmpty());
  const D3D11RenderTarget& rt = *env.graphics().getRenderTarget();
  const RenderTexture& scene = rt.backBuffer();
  // A bare pointer, because the log stores bound views that way.
  const gpu::DepthStencilView* sceneDepth = detail::textureDSV(rt.sceneDepth().id()).get();
  const DepthStencilState onMask{DepthStencilState::DepthOff, 0x11311301}; // stencil equal to the reference
  // One frame of the sequence. The frames run in order on one engine, so a clear put off in one of
  // them is still due in a later one.
  struct Frame {
    const char* what;
    std::vector<DepthStencilState> states; // each draws a rect into the scene
    bool viaRenderTexture;
    bool depthBound; // for every draw into the scene
  };
  // In the depth test with a render texture between, the depth buffer must also be bound for the
  // second rectangle, which tests nothing itself, and cleared only once although the scene is
  // bound again. The last entry writes no depth because its test is off, so nothing is bound.
  const Frame frames[] = {
      {"default states", {DepthStencilState::Default2D}, false, false},
      {"a stencil mask, then a draw on it",
       {{DepthStencilState::DepthOff, DepthStencilState::StencilReplace}, onMask},
       false,
       true},
      {"default states again", {DepthStencilState::Default2D}, true, false},
      {"a depth test, a render texture between",
       {DepthStencilState::Default3D, DepthStencilState::Default2D},
       true,
       true},
      {"depth written, compared always", {{DepthStencilState::DepthWrite, DepthStencilState::StencilOff}}, false, true},
      {"a depth write mask with the test off", {{0x00080100, DepthStencilState::StencilOff}}, false, false},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    ASSERT_TRUE(env.graphics().clear());
    ctx().clearCalls();
    for (const DepthStencilState& state : f.states) {
      r().setDepthStencilState(state);
      r().addRect({0, 0, 8, 8}, Color(200, 100, 50));
      if (f.viaRenderTexture) {
        r().setRenderTarget(target);
        r().addRect({0, 0, 8, 8}, Color(200, 100, 50));
        r().setRenderTarget(scene);
      }
    }
    // Leaves the default state for the next frame, whose rectangles in the render texture or the
    // scene should depend on its own list alone.
    r().setDepthStencilState(DepthStencilState::Default2D);
    ASSERT_TRUE(env.graphics().flush());
    const gpu::RenderTargetView* bound = nullptr;
    const gpu::DepthStencilView* depth = nullptr;
    int32 sceneDraws = 0, clears = 0;
    for (const gpu::FakeCall& c : ctx().calls()) {
      if (c.name == "OMSetRenderTargets") {
        bound = c.objects.empty() ? nullptr : static_cast<const gpu::RenderTargetView*>(c.objects[0]);
        // The log lists the render targets first and the depth-stencil view last.
        depth = static_cast<const gpu::DepthStencilView*>(c.objects.back());
      }
      if (c.name == "ClearDepthStencilView" && c.objects[0] == sceneDepth) ++clears;
      // Draws into the render texture are skipped; the expectation concerns the scene only.
      if (c.name != "DrawIndexed" || bound == detail::textureRTV(target.id()).get()) continue;
      ++sceneDraws;
      EXPECT_EQ(depth, f.depthBound ? sceneDepth : nullptr) << "draw " << sceneDraws;
    }
    // One rectangle per state goes into the scene, so a different count means that draws were
    // merged or lost.
    EXPECT_EQ(sceneDraws, static_cast<int32>(f.states.size()));
    EXPECT_EQ(clears, f.depthBound ? 1 : 0);
    ASSERT_TRUE(env.graphics().present());
  }
}

TEST_F(Renderer2DOnFake, TheSpriteConstantBufferReturnsWithTheBuiltinVertexShader) {
  CD3D11Shader& shaders = *static_cast<CD3D11Shader*>(TalvoEngine::GetShader());
  ConstantBufferBase custom;
  ASSERT_TRUE(custom.init(32));
  // Two vectors of 16 bytes fill the 32-byte buffer exactly, and the alignment is required:
  // unaligned data would be ignored.
  alignas(16) const float data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // drawQuads refuses to run without a custom vertex shader, so this has to come first.
  ASSERT_TRUE(r().setCustomVS(shaders.getBuiltinVS(BuiltinVS::FullScreenTriangle)));
  r().setConstantBuffer(0, 0, custom, data, 2);
  EXPECT_TRUE(r().drawQuads(1));
  r().resetVS();
  r().addRect({0, 0, 5, 5}, Color(1, 1, 1));
  r().flush();
  const auto binds = calls("VSSetConstantBuffers");
  // The sprite buffer, the custom one and the sprite buffer again, all in slot 0. Without the
  // third bind the rectangle would read the custom constants.
  ASSERT_GE(binds.size(), 3u);
  // The first bind of the replay is taken as the sprite buffer, which holds because nothing custom
  // has been bound by then.
  const void* sprite = binds.front()->objects[0];
  const void* customBuffer = custom.getBuffer() ? custom.getBuffer()->get() : nullptr;
  EXPECT_NE(sprite, customBuffer);
  EXPECT_EQ(binds.back()->objects[0], sprite) << "the sprite buffer is bound again";
  // The draws: the quads (not counted) and the rect.
  EXPECT_EQ(calls("DrawIndexed").size(), 2u);
  // The counter covers the renderer's own shapes only, so it is one lower than the number of
  // logged draws.
  EXPECT_EQ(env.drawCalls(), 1);
}

// The upload replaces a whole buffer, so constants of another size than the buffer's (never a
// multiple of 16 when the buffer's is not) are refused when set, with a failure in the log.
// Unaligned data and more than 4096 vectors stay ignored without a message.
TEST_F(Renderer2DOnFake, ConstantsThatDoNotFillTheirBufferAreRefusedWithAFailure) {
  struct Case {
    uint32 bufferSize, vectors;
    bool accepted, logged;
    size_t skew = 0; // floats past an aligned start
  };
  // A set is accepted when vectors * 16 equals the buffer size: 2 * 16 = 32 fits, while 16 and 32
  // both miss 20. The skewed case and the one with 4097 vectors also have the wrong size but stay
  // silent, so alignment and the limit are judged before the size.
  const Case cases[] = {{20, 1, false, true},      {20, 2, false, true},     {32, 1, false, true},
                        {16, 2, false, true},      {0, 1, false, true},      {32, 2, true, false},
                        {16, 1, true, false},      {20, 2, false, false, 1}, {65536, 4097, false, false},
                        {65536, 4096, true, false}};
  // Room for 4097 vectors and one float of skew, about 64 KiB, kept static instead of on the
  // stack.
  alignas(16) static float data[4097 * 4 + 1];
  for (size_t i = 0; i < std::size(data); ++i) data[i] = float(i);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bufferSize << " bytes, " << c.vectors << " vectors, skew " << c.skew);
    ConstantBufferBase buffer;
    ASSERT_TRUE(buffer.init(c.bufferSize));
    // Lives for one case, so each case counts only its own messages.
    detail::LogRecorder log;
    const size_t before = r().commandList().constantBuffers().size();
    r().setConstantBuffer(1, 2, buffer, data + c.skew, c.vectors);
    EXPECT_EQ(r().commandList().constantBuffers().size(), before + (c.accepted ? 1 : 0));
    size_t failures = 0;
    // Level and id are both compared, so other messages logged meanwhile do not count.
    for (const auto& e : log.entries())
      failures += e.level == LogLevel::Fail && e.onceId == LogOnceID::Renderer2DConstantBufferSize;
    EXPECT_EQ(failures, c.logged ? 1u : 0u);
    // Gives the flush a draw to bind the constants for.
    r().addRect({0, 0, 5, 5}, Color(1, 1, 1));
    ctx().clearCalls();
    r().flush();
    // There may be no GPU buffer; the check for null in the loop keeps an empty binding from
    // counting as a match.
    const void* gpuBuffer = buffer.getBuffer() ? buffer.getBuffer()->get() : nullptr;
    bool bound = false;
    for (const gpu::FakeCall* call : calls("PSSetConstantBuffers"))
      bound |= gpuBuffer && !call->objects.empty() && call->objects[0] == gpuBuffer;
    EXPECT_EQ(bound, c.accepted);
  }
}

TEST_F(Renderer2DOnFake, ThePixelShaderFollowsTheModeAndTheStencilOnlyFlag) {
  CD3D11Shader& shaders = *static_cast<CD3D11Shader*>(TalvoEngine::GetShader());
  const Texture rgba = solidTexture();
  const DynamicTexture alpha(4, 4, TextureFormat::A8_Unorm);
  ASSERT_EQ(alpha.format(), TextureFormat::A8_Unorm);
  enum Kind { Shape, Rgba, A8 };
  struct Case {
    bool stencilOnly;
    Kind kind;
    uint32 ps;
  };
  // With the stencil-only flag both texture formats share one program, whereas in normal drawing
  // A8 has its own.
  const Case cases[] = {
      {false, Shape, BuiltinPS::Shape},
      {false, Rgba, BuiltinPS::Textured},
      {false, A8, BuiltinPS::A8},
      {true, Shape, BuiltinPS::StencilShape},
      {true, Rgba, BuiltinPS::StencilTextured},
      {true, A8, BuiltinPS::StencilTextured},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stencilOnly << " " << c.kind);
    r().setDepthStencilState(c.stencilOnly ? DepthStencilState{DepthStencilState::DepthOff, 0x11811810}
                                           : DepthStencilState::Default2D);
    if (c.kind == Shape)
      r().addRect({0, 0, 5, 5}, Color(1, 1, 1));
    else
      r().addTexturedRect(c.kind == A8 ? alpha : rgba, {0, 0, 5, 5}, {0, 0, 1, 1}, Color(1, 1, 1));
    // Recording only notes the shader; currentPS() tells what was bound last once the frame has
    // been replayed.
    r().flush();
    EXPECT_EQ(shaders.currentPS(), shaders.getBuiltinPS(c.ps).id());
  }
  r().setDepthStencilState(DepthStencilState::Default2D);
}

TEST_F(Renderer2DOnFake, QuadCountsAreLimited) {
  // Must stay ahead of setCustomVS, since the missing shader is the reason for this refusal and
  // not the count.
  EXPECT_FALSE(r().drawQuads(1)) << "no custom vertex shader";
  CD3D11Shader& shaders = *static_cast<CD3D11Shader*>(TalvoEngine::GetShader());
  ASSERT_TRUE(r().setCustomVS(shaders.getBuiltinVS(BuiltinVS::FullScreenTriangle)));
  // 10000 is the highest count accepted; one more is refused with and without a texture.
  EXPECT_TRUE(r().drawQuads(10000));
  EXPECT_FALSE(r().drawQuads(10001));
  EXPECT_FALSE(r().drawQuadsWithTexture(10001, solidTexture()));
  EXPECT_TRUE(r().drawQuadsWithTexture(10, solidTexture()));
}

TEST_F(Renderer2DOnFake, CircleDrawOfTheValueTypeGoesThroughTheRenderer) {
  Circle{50, 60, 10}.draw(Color(4, 5, 6));
  ASSERT_EQ(r().buffer().frameVertexCount(), 4u) << "a small circle: one textured quad";
  // Centre (50, 60) and radius 10 give a quad from (40, 50) to (60, 70), with vertex 0 at the top
  // left and vertex 3 at the bottom right.
  EXPECT_EQ(vertex(0).x, 40.0f);
  EXPECT_EQ(vertex(3).y, 70.0f);
  EXPECT_EQ(vertex(0).color, Color(4, 5, 6));
  Line{{0, 0}, {10, 0}}.draw(Color(1, 1, 1));
  EXPECT_EQ(r().buffer().frameVertexCount(), 8u);
  // The line runs along x, so -0.5 means that its end reaches half the thickness beyond the start
  // point.
  EXPECT_FLOAT_EQ(vertex(4).x, -0.5f) << "one pixel thick";
}

TEST_F(Renderer2DOnFake, PolygonsDrawTheirOutlineOrTheirVertexReferences) {
  Polygon empty;
  EXPECT_TRUE(empty.isEmpty());
  empty.draw(Color(1, 1, 1));
  EXPECT_EQ(drawn().size(), 0u);

  // Two squares in one array: the constructor takes a count, so the polygons given 4 use the first
  // square only.
  const Vec2 outline[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {-1, -1}, {11, -1}, {11, 11}, {-1, 11}};
  const Array<Array<Vec2>> holes = {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}};
  // Indices run through the outline first and then the holes: 0 to 7 are the outline, 8 to 11 the
  // hole.
  const Polygon holed(outline, 8, holes, {0, 8, 9, 11, 1, 2}, {-1, -1, 12, 12});
  ASSERT_EQ(holed.vertexRefs().size(), 12u);
  // The references point at the polygon's own stored points, not at the arrays passed in.
  EXPECT_EQ(holed.vertexRefs()[8], &holed.holes()[0][0]);
  holed.draw(Color(3, 3, 3));
  EXPECT_EQ(r().buffer().frameVertexCount(), 12u);
  EXPECT_EQ(vertex(8).x, 2.0f) << "index 8 is the hole's first point";
  EXPECT_EQ(vertex(11).color, Color(3, 3, 3));

  // Without holes the outline can be indexed directly, so no reference table is built.
  const Polygon plain(outline, 4, {}, {0, 1, 2, 0, 2, 3}, {0, 0, 10, 10});
  EXPECT_TRUE(plain.vertexRefs().empty());
  const Polygon copy = plain;
  EXPECT_EQ(&copy.outer(), &plain.outer()) << "copies share one detail";

  // Indices past the points are refused: no triangles.
  const Polygon broken(outline, 4, {}, {0, 1, 4}, {0, 0, 10, 10});
  EXPECT_TRUE(broken.indices().empty());
  const Polygon noTriangles(outline, 4, {}, {}, {0, 0, 10, 10});
  const size_t before = r().buffer().frameVertexCount();
  noTriangles.draw(Color(1, 1, 1));
  EXPECT_EQ(r().buffer().frameVertexCount(), before + 4) << "the points are still reserved";
  ASSERT_FALSE(drawn().empty());
  EXPECT_EQ(drawn().back().type, Type::Draw);
}

TEST_F(Renderer2DOnFake, RoundRectOutlinesAndTheirPointsPerArc) {
  struct Case {
    double d;
    uint32 n;
  };
  // The number of points grows more slowly than d: 8 at 13, 26 at 100 and 64 at 400.
  for (const Case c : {Case{0, 3}, {1, 3}, {1.5, 5}, {6, 5}, {7, 8}, {12, 8}, {13, 8}, {20, 10}, {100, 26}, {400, 64}})
    EXPECT_EQ(detail::pointsPerArc(c.d), c.n) << c.d;

  const auto outline = detail::roundRectOutline({0, 0, 100, 100, 10}, 0, 1);
  // Eight points for each of the four arcs at radius 10. The straight edges add none, as they
  // simply join the end of one arc to the start of the next.
  ASSERT_EQ(outline.size(), 32u);
  // The outline begins where the top edge meets the top-right arc, at x = 100 - 10.
  EXPECT_NEAR(outline[0].x, 90, 1e-9);
  EXPECT_NEAR(outline[0].y, 0, 1e-9);
  EXPECT_NEAR(outline[7].x, 100, 1e-9) << "the top-right arc ends on the right edge";
  EXPECT_NEAR(outline[7].y, 10, 1e-9);
  EXPECT_EQ(detail::roundRectOutline({0, 0, 2000, 2000, 400}, 0, 1).size(), 4u * 64);
  // A rectangle whose height is twice the radius has no right and left edges.
  EXPECT_EQ(detail::roundRectOutline({0, 0, 100, 20, 10}, 0, 1).size(), 2u * 7 + 2u * 8);
  const auto top = detail::topRoundedOutline({0, 0, 100, 100, 10}, 0, 1);
  // One arc, the two square bottom corners from right to left, then the other arc.
  ASSERT_EQ(top.size(), 8u + 2 + 8);
  EXPECT_EQ(top[8], (Vec2{100, 100}));
  EXPECT_EQ(top[9], (Vec2{0, 100}));
  EXPECT_NEAR(top.back().x, 10, 1e-9) << "the top-left arc ends at the top";

  const Polygon p = RoundRect{0, 0, 100, 100, 10}.asPolygon();
  // A convex outline of 32 points splits into 32 - 2 = 30 triangles.
  EXPECT_EQ(p.indices().size(), 3u * 30);
  EXPECT_EQ(p.boundingRect(), (RectF{0, 0, 100, 100}));
  EXPECT_TRUE((RoundRect{0, 0, 0, 100, 10}.asPolygon().isEmpty())) << "w = 0 gives rr = 0";
}

TEST_F(Renderer2DOnFake, RoundRectsDrawANineSliceUntilTheirCornersAreLarge) {
  // The radius of 30 is cut to half the height, 20, so the two middle rows of the grid coincide at
  // y = 20.
  RoundRect{0, 0, 100, 40, 30}.draw(Color(1, 2, 3));
  ASSERT_EQ(r().buffer().frameVertexCount(), 16u);
  const float ys[4] = {0, 20, 20, 40};
  const float xs[4] = {0, 20, 80, 100};
  for (uint32 k = 0; k < 16; ++k) {
    EXPECT_EQ(vertex(k).x, xs[k % 4]) << k;
    EXPECT_EQ(vertex(k).y, ys[k / 4]) << k;
  }
  // Nine cells of two triangles each; the middle row keeps its indices although its height is 0.
  ASSERT_EQ(r().buffer().frameIndexCount(), 54u);
  // A cell takes 6 indices, so index 24 opens cell 4, the centre one, whose top-left vertex is 1 *
  // 4 + 1 = 5.
  EXPECT_EQ(r().buffer().indices()[6 * 4 + 0], 5u) << "row 0, cell 2... row by row";
  ASSERT_FALSE(drawn().empty());
  EXPECT_EQ(drawn()[0].type, Type::SetPSTexture);
  EXPECT_EQ(drawn()[0].as<TextureRecord>().texture, r().getCircleTexture().id());

  r().flush();
  // The same rectangle under a scale of 3 must leave the texture path. The radius counts as given
  // here: the reduced 20 would make 60 and stay below 64.
  r().setTransform({3, 0, 0, 3, 0, 0});
  RoundRect{0, 0, 100, 40, 30}.draw(Color(1, 2, 3));
  EXPECT_GT(r().buffer().frameVertexCount(), 16u) << "3 * 30 > 64: a polygon";
  r().flush();
  r().setTransform(Mat3x2::Identity());

  RoundRect{0, 0, 100, 40, 10}.drawTopRounded(Color(1, 2, 3));
  // At v = 0.5 the circle texture has its full width, so the lower corners come out square.
  EXPECT_EQ(vertex(15).v, 0.5f) << "the bottom row samples the middle";
  r().flush();

  RoundRect{5, 5, 0, 0, 3}.drawFrame(1, 1, Color(1, 1, 1));
  EXPECT_EQ(r().buffer().frameVertexCount(), 0u);
  // A frame needs only one side above 0: with width 0 and height 20 it is still drawn, unlike the
  // empty rectangle before it.
  RoundRect{5, 5, 0, 20, 3}.drawFrame(1, 1, Color(1, 1, 1));
  EXPECT_GT(r().buffer().frameVertexCount(), 0u);
}

TEST_F(Renderer2DOnFake, ShadowsAndRectangleFrontEnds) {
  RectF{10, 10, 100, 50}.drawShadow({0, 5}, 20, 2, ColorF(0, 0, 0, 0.5));
  ASSERT_EQ(r().buffer().frameVertexCount(), 16u);
  // The shadow grows by the spread plus half the blur, here 2 + 10, and then moves by the offset:
  // left 10 - 12 = -2, top 10 - 12 + 5 = 3, right 110 + 12 = 122, bottom 60 + 12 + 5 = 77.
  EXPECT_EQ(vertex(0).x, -2.0f);
  EXPECT_EQ(vertex(0).y, 3.0f);
  EXPECT_EQ(vertex(15).x, 122.0f);
  EXPECT_EQ(vertex(15).y, 77.0f);
  EXPECT_EQ(vertex(1).x - vertex(0).x, 20.0f) << "corner cells of 20 x 20";
  EXPECT_EQ(vertex(4).y - vertex(0).y, 20.0f);
  // Half opacity is 127.5 of 255, which rounds up to 128.
  EXPECT_EQ(vertex(0).color, Color(0, 0, 0, 128));
  ASSERT_FALSE(drawn().empty());
  EXPECT_EQ(drawn()[0].as<TextureRecord>().texture, r().getBoxShadowTexture().id());
  r().flush();

  // A negative blur records nothing at all, while a blur of 0 below still draws.
  RectF{10, 10, 100, 50}.drawShadow({0, 0}, -1, 2, ColorF(0, 0, 0));
  EXPECT_EQ(r().buffer().frameVertexCount(), 0u);
  Rect{10, 10, 100, 50}.drawShadow({0, 0}, 0, 0, ColorF(0, 0, 0));
  EXPECT_EQ(vertex(0).x, 10.0f) << "blur and spread 0: the rectangle itself";
  // The corner cells are as wide as the blur, so at 0 the first two columns fall together.
  EXPECT_EQ(vertex(1).x, 10.0f);
  r().flush();

  Rect{10, 20, 30, 40}.draw(Color(1, 1, 1));
  EXPECT_EQ(vertex(3).x, 40.0f);
  EXPECT_EQ(vertex(3).y, 60.0f);
  // The first argument is the inner thickness and the second the outer: the inner edge is at 10 +
  // 2 = 12, the outer at 10 - 3 = 7 and on the right at 30 + 3 = 33. The frame's vertices begin at
  // 4, behind the filled rectangle.
  Rect{10, 10, 20, 20}.drawFrame(2, 3, Color(1, 1, 1));
  EXPECT_EQ(vertex(4 + 1).x, 12.0f) << "inner edge";
  EXPECT_EQ(vertex(4 + 0).x, 7.0f) << "thickness 5";
  EXPECT_EQ(vertex(4 + 6).x, 33.0f);
  Rect{10, 10, 20, 20}.drawFrame(0, 0, Color(1, 1, 1));
  // 4 for the rectangle and 8 for each of the two frames, so the texture region below starts at
  // vertex 20.
  EXPECT_EQ(r().buffer().frameVertexCount(), 20u) << "a frame of thickness 0 is still recorded";

  const TextureRegion region{solidTexture(), {0.25f, 0, 0.75f, 1}, {64, 32}};
  // draw() returns the rectangle it covered, at the region's own size and without rounding the
  // position: the right edge is 100.25 + 64 = 164.25.
  EXPECT_EQ(region.draw(100.25, 50), (RectF{100.25, 50, 64, 32}));
  EXPECT_EQ(vertex(20 + 3).x, 164.25f);
  EXPECT_EQ(vertex(20 + 3).y, 82.0f);
  const TextureRegion scaled = region.scale(2, 0.5);
  // Scaling changes only the size drawn, 64 * 2 by 32 * 0.5; the part of the texture shown stays
  // the same.
  EXPECT_EQ(scaled.size, (Vec2{128, 16}));
  EXPECT_EQ(scaled.uvRect, region.uvRect);
}

} // namespace
} // namespace tlv::test
