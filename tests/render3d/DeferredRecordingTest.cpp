// What the deferred and the shadow renderer record during a frame, without a GPU replay: the
// frame's head after a reset for both lists, merged, split and clamped draws, the instance data,
// custom shaders, a frame of state changes only, the default camera and the light slots.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "render3d/CD3D11DeferredRenderer.hpp"
#include "render3d/CD3D11ShadowRenderer.hpp"
#include "render3d/Render3DFixture.hpp"

namespace tlv::test {
namespace {

using C = DeferredCommandType;
using Commands = std::vector<DeferredCommand>;

// A command from its four payload words.
DeferredCommand cmd(C type, uint32 p0 = 0, uint32 p1 = 0, uint32 p2 = 0, uint32 p3 = 0) {
  // The payload braces come first and the type last, the reverse of this helper's parameter order.
  return {{p0, p1, p2, p3}, type};
}

class DeferredRecording : public ::testing::Test {
protected:
  // A failed ASSERT here keeps the test body from running, so the tests use deferred() and
  // shadow() without checking for null again.
  void SetUp() override {
    ASSERT_TRUE(env.ready);
    ASSERT_NE(deferred(), nullptr);
    ASSERT_NE(shadow(), nullptr);
    deferred()->clear();
    shadow()->clear();
    // Taken after clear(), so it counts the commands of the reset itself. It belongs to the
    // deferred list only; the shadow list is checked by its whole content or its tail.
    head = list().commands().size();
  }
  CD3D11DeferredRenderer* deferred() {
    // The cast gives null when another implementation is installed, which SetUp turns into a
    // failure.
    return dynamic_cast<CD3D11DeferredRenderer*>(TalvoEngine::GetDeferredRenderer());
  }
  CD3D11ShadowRenderer* shadow() { return dynamic_cast<CD3D11ShadowRenderer*>(TalvoEngine::GetShadowRenderer()); }
  const DeferredCommandList& list() { return deferred()->commandList(); }
  // The commands recorded since the reset.
  Commands recorded() {
    // Valid only while head is not beyond the list's end, so head has to be read again after each
    // clear().
    return {list().commands().begin() + static_cast<std::ptrdiff_t>(head), list().commands().end()};
  }
  // The draws below rely on this mesh having 36 indices: a start of 30 leaves 6 to draw and a
  // start of 36 leaves none.
  const Mesh& cube() { return env.primitives().getMesh(1); }
  Texture texture(uint8 red) { return Texture(Array<Image>{Image(2, 2, Color(red, 0, 0))}, TextureDesc::Unmipped); }

  Render3DEngine env{Render3DEngine::Backend::Fake};
  size_t head = 0;
};

// The head of a reset list: camera 0, the states given, the samplers, the empty textures, the
// undetermined shader modes, the empty mesh and the first batch.
Commands resetSequence(const DepthStencilState& depth, uint32 psUndetermined,
                       const BlendState& blend = BlendState::Opaque) {
  // The positions matter: the state-only test patches entries by index, with StencilRef at 5,
  // Scissor at 6 and the first pixel sampler at 7.
  Commands c = {cmd(C::Begin),
                cmd(C::Camera, 0),
                cmd(C::Blend, blend.value),
                cmd(C::Rasterizer, 15, 0),
                cmd(C::DepthStencil, depth.depth, depth.stencil),
                cmd(C::StencilRef, 0),
                cmd(C::Scissor, 0, 0, 0, 0)};
  // Sampler commands carry their slot in the third word, texture commands in the second. The four
  // loops fill entries 7 to 38.
  for (uint32 slot = 0; slot < 8; ++slot) c.push_back(cmd(C::PSSampler, 0x10550111, 0, slot));
  for (uint32 slot = 0; slot < 8; ++slot) c.push_back(cmd(C::VSSampler, 0x10550111, 0, slot));
  for (uint32 slot = 0; slot < 8; ++slot) c.push_back(cmd(C::PSTexture, 0, slot));
  for (uint32 slot = 0; slot < 8; ++slot) c.push_back(cmd(C::VSTexture, 0, slot));
  // These values name no usable shader yet: the first draw that finds one of them records the
  // built-in shader it needs. resetVS and resetPS record the same values again.
  for (const auto& t :
       {cmd(C::BuiltinVS, 2), cmd(C::BuiltinPS, psUndetermined), cmd(C::Mesh, 0), cmd(C::InstanceBatch)})
    c.push_back(t);
  return c;
}

TEST_F(DeferredRecording, TheResetSequenceOfBothLists) {
  // The two heads differ only in the depth word and in the undetermined pixel mode, 3 for the
  // deferred list and 2 for the shadow list.
  EXPECT_EQ(deferred()->commandList().commands(), resetSequence({0x00070101, 0x11811800}, 3));
  EXPECT_EQ(DepthStencilState::Default3D, (DepthStencilState{0x00070101, 0x11811800}));
  EXPECT_EQ(shadow()->commandList().commands(), resetSequence({0x00040101, 0x11811800}, 2));
  EXPECT_EQ(BlendState::Opaque.value, 0x22082628u);
  // Emptiness is about draws, not commands: both lists already hold their whole reset sequence
  // here.
  EXPECT_TRUE(deferred()->isEmpty());
  EXPECT_TRUE(shadow()->isEmpty());
  // The default camera while none was set.
  ASSERT_EQ(list().cameras().size(), 1u);
  EXPECT_EQ(list().cameras()[0].eye, (Vec3{0, 4, -16}));
  EXPECT_EQ(deferred()->getCamera(), Camera::Perspective({0, 4, -16}, {0, 1, 0}, {0, 1, 0}, 45, 0.1, 1000000));
}

TEST_F(DeferredRecording, Draws) {
  const Texture red = texture(255), dark = texture(10);
  const Mat4x4 world = Mat4x4::Identity();
  const ColorF white(1, 1, 1, 1);
  const uint32 cubeId = cube().id();
  IDeferredRenderer& r = *deferred();
  // Each case records through r and lists what must follow the head. Camera 0 belongs to the
  // reset, so the case that sets a camera expects index 1.
  struct Case {
    const char* what;
    std::function<void()> record;
    Commands expected; // every command since the reset
  };
  const Case cases[] = {
      {"two draws of one mesh range merge",
       [&] {
         // The first draw binds the mesh and both built-in shaders. The second finds everything
         // bound and the same range, so it only raises the instance count in the last Draw word
         // from 1 to 2.
         r.drawMesh(cube(), 0, 36, none, world, white);
         r.drawMesh(cube(), 0, 36, none, world, white);
       },
       {cmd(C::Mesh, cubeId), cmd(C::BuiltinVS, 0), cmd(C::BuiltinPS, 0), cmd(C::Draw, 0, 36, 2)}},
      {"a state change between them splits the draw",
       [&] {
         r.drawMesh(cube(), 0, 36, none, world, white);
         // The second draw can't join the first across the Blend command, but the mesh and the
         // shaders are still bound and are not recorded again.
         r.setBlendState(BlendState::Additive);
         r.drawMesh(cube(), 0, 36, none, world, white);
       },
       {cmd(C::Mesh, cubeId), cmd(C::BuiltinVS, 0), cmd(C::BuiltinPS, 0), cmd(C::Draw, 0, 36, 1),
        cmd(C::Blend, BlendState::Additive.value), cmd(C::Draw, 0, 36, 1)}},
      {"another range, then the texture: no merge, the textured shader",
       [&] {
         // The second draw differs only in its index count, which is enough for a new Draw. The
         // red texture also switches the pixel shader from 0 to 1; the dark one changes only the
         // texture, as shader 1 stays bound.
         r.drawMesh(cube(), 0, 36, none, world, white);
         r.drawMesh(cube(), 0, 12, none, world, white);
         r.drawMesh(cube(), 0, 12, red, world, white);
         r.drawMesh(cube(), 0, 12, dark, world, white);
       },
       {cmd(C::Mesh, cubeId), cmd(C::BuiltinVS, 0), cmd(C::BuiltinPS, 0), cmd(C::Draw, 0, 36, 1),
        cmd(C::Draw, 0, 12, 1), cmd(C::PSTexture, red.id(), 0), cmd(C::BuiltinPS, 1), cmd(C::Draw, 0, 12, 1),
        cmd(C::PSTexture, dark.id(), 0), cmd(C::Draw, 0, 12, 1)}},
      {"a range past the end is clamped",
       [&] { r.drawMesh(cube(), 30, 100, none, world, white); },
       {cmd(C::Mesh, cubeId), cmd(C::BuiltinVS, 0), cmd(C::BuiltinPS, 0), cmd(C::Draw, 30, 6, 1)}},
      {"a start at the end records nothing", [&] { r.drawMesh(cube(), 36, 1, none, world, white); }, {}},
      {"setCustomPS twice, then resetPS: the built-in shader again",
       [&] {
         // The return value tells whether anything changed: setting the same shader again gives
         // false and records nothing, so one CustomPS is expected. The draw after it records no
         // BuiltinPS.
         EXPECT_TRUE(r.setCustomPS(PixelShader()));
         EXPECT_FALSE(r.setCustomPS(PixelShader()));
         r.drawMesh(cube(), 0, 36, none, world, white);
         // Records the undetermined mode 3 at once; the next draw then replaces it with 0.
         r.resetPS();
         r.drawMesh(cube(), 0, 36, none, world, white);
       },
       {cmd(C::CustomPS, 0), cmd(C::Mesh, cubeId), cmd(C::BuiltinVS, 0), cmd(C::Draw, 0, 36, 1), cmd(C::BuiltinPS, 3),
        cmd(C::BuiltinPS, 0), cmd(C::Draw, 0, 36, 1)}},
      {"a custom VS: no built-in VS until resetVS",
       [&] {
         // The pixel side stays independent: the first draw still records BuiltinPS 0, and the
         // draw after resetVS repeats only the vertex shader.
         EXPECT_TRUE(r.setCustomVS(VertexShader()));
         r.drawMesh(cube(), 0, 36, none, world, white);
         r.resetVS();
         r.drawMesh(cube(), 0, 36, none, world, white);
       },
       {cmd(C::CustomVS, 0), cmd(C::Mesh, cubeId), cmd(C::BuiltinPS, 0), cmd(C::Draw, 0, 36, 1), cmd(C::BuiltinVS, 2),
        cmd(C::BuiltinVS, 0), cmd(C::Draw, 0, 36, 1)}},
      {"a camera", [&] { r.setCamera(Camera{}); }, {cmd(C::Camera, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // clear() carries the states over into the new head, so without the next call the Additive of
    // the second case would reach the later ones.
    r.clear();
    // Each case starts from the construction states again.
    r.setBlendState(BlendState::Opaque);
    // Read after setBlendState, so that a Blend command recorded by it counts as part of the head
    // and not of the case.
    head = list().commands().size();
    c.record();
    EXPECT_EQ(recorded(), c.expected);
    bool drew = false;
    // The case that starts at the index count and the camera case record no Draw, so the renderer
    // must still report itself empty after them.
    for (const auto& x : c.expected) drew = drew || x.type == C::Draw;
    EXPECT_EQ(r.isEmpty(), !drew);
  }
}

TEST_F(DeferredRecording, InstanceDataAndTheShadowListsDraw) {
  IDeferredRenderer& r = *deferred();
  Mat4x4 moved = Mat4x4::Identity();
  // The translation sits in the fourth row. Any value other than the identity's shows that the
  // caller's matrix is really stored.
  moved.r[3] = {1, 2, 3, 1};
  r.drawMesh(cube(), 0, 36, none, moved, ColorF(0.5, 0.25, 1.0, 0.3));
  // The matrix as given; the colour linear with alpha 1 whatever the caller's alpha.
  const InstanceBuffer3D& instances = deferred()->instanceBuffer();
  ASSERT_EQ(instances.instanceCount(), 1u);
  EXPECT_EQ(instances.matrices()[0], moved);
  const Float4 colour = instances.colors()[0];
  // Linear means the power 2.2 here: 0.5 gives about 0.2176 and 0.25 about 0.0474, while 1 stays
  // exactly 1.
  EXPECT_NEAR(colour.x, 0.2176f, 1e-4f);
  EXPECT_NEAR(colour.y, 0.0474f, 1e-4f);
  EXPECT_EQ(colour.z, 1.0f);
  EXPECT_EQ(colour.w, 1.0f);

  IShadowRenderer& s = *shadow();
  // One draw with a texture and one without must still merge into a single Draw of two instances.
  s.drawMesh(cube(), 0, 36, texture(255), moved);
  s.drawMesh(cube(), 0, 36, none, moved);
  // A reference to the live vector: the check after resetPS reads its new last command through it.
  const auto& sc = shadow()->commandList().commands();
  // Copied before anything more is recorded. The reset sequence alone is longer than four
  // commands, so stepping back four is in range.
  const Commands tail(sc.end() - 4, sc.end());
  EXPECT_EQ(tail,
            (Commands{cmd(C::Mesh, cube().id()), cmd(C::BuiltinVS, 0), cmd(C::BuiltinPS, 0), cmd(C::Draw, 0, 36, 2)}))
      << "the texture argument is not read";
  // The shadow list's custom pixel mode is 1 and resetPS records 2.
  EXPECT_TRUE(s.setCustomPS(PixelShader()));
  EXPECT_FALSE(s.setCustomPS(PixelShader()));
  s.resetPS();
  EXPECT_EQ(sc.back(), cmd(C::BuiltinPS, 2));
  EXPECT_EQ(shadow()->commandList().psMode(), 2);
}

TEST_F(DeferredRecording, AStateOnlyFrameIsEmptyAndItsStatesCarryOver) {
  IDeferredRenderer& r = *deferred();
  r.setBlendState(BlendState::Additive);
  r.setStencilValue(7);
  r.setScissorRect({1, 2, 3, 4});
  // Stage 1 is the pixel stage, so this shows up as a PSSampler command for slot 2.
  r.setSamplerState(1, 2, SamplerState::ClampNearest);
  // Slots run from 0 to 7 and stages are 0 and 1, so this call and the next fall just outside.
  r.setSamplerState(1, 8, SamplerState::ClampLinear); // ignored
  r.setSamplerState(2, 0, SamplerState::ClampLinear); // ignored
  r.setCamera(Camera::Perspective({1, 2, 3}, {0, 0, 0}, {0, 1, 0}, 60, 1, 100));
  EXPECT_TRUE(r.isEmpty());
  // The graphics component's frame: nothing drawn, so the list is only reset.
  env.graphics().flush();
  const Commands& c = list().commands();
  // Builds the head the flush should leave: blend goes in as an argument, and the other changed
  // states are patched in by position.
  Commands expected = resetSequence(DepthStencilState::Default3D, 3, BlendState::Additive);
  expected[5] = cmd(C::StencilRef, 7);
  expected[6] = cmd(C::Scissor, 1, 2, 3, 4);
  // The pixel samplers start at entry 7, so slot 2 is entry 9.
  expected[7 + 2] = cmd(C::PSSampler, SamplerState::ClampNearest.word0, SamplerState::ClampNearest.border, 2);
  EXPECT_EQ(c, expected);
  // The camera set in the last frame has moved to index 0 of the reset list, and the default one
  // is gone.
  ASSERT_EQ(list().cameras().size(), 1u);
  EXPECT_EQ(list().cameras()[0].eye, (Vec3{1, 2, 3})) << "the last camera is kept";
  EXPECT_EQ(r.getSamplerStates(1)[2], SamplerState::ClampNearest);
  // The same slot of the other stage keeps its default, so setting one stage doesn't touch the
  // other.
  EXPECT_EQ(r.getSamplerStates(0)[2], SamplerState::RepeatAniso);
  EXPECT_EQ(r.getStencilValue(), 7);
}

TEST_F(DeferredRecording, LightSlotsOutsideTheTableStoreNothing) {
  IDeferredRenderer& r = *deferred();
  const Light point{ColorF(1, 0, 0, 1), {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, 2};
  // 127 is the last valid slot.
  r.setLight(127, point);
  EXPECT_EQ(r.getLight(127), point);
  // 128 is the first index past the table; the negative values would pass a check of the upper
  // bound alone.
  for (int32 index : {128, -1, 100000, std::numeric_limits<int32>::min()}) {
    SCOPED_TRACE(index);
    r.setLight(index, point);
    EXPECT_EQ(r.getLight(index), Light{}) << "an off light";
  }
  // The default light in slot 0, the rest unchanged.
  EXPECT_EQ(r.getLight(0).type, 1);
  EXPECT_EQ(r.getLight(0).direction, (Vec3{0.1, 0.5, -0.9}));
  // Stops at 126 because slot 127 still holds the point light stored above.
  for (int32 i = 1; i < 127; ++i) ASSERT_EQ(r.getLight(i), Light{}) << i;
}

} // namespace
} // namespace tlv::test
