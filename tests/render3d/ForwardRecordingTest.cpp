// What the forward renderer records during a frame, without a GPU replay: the frame's head
// after a reset, merged and clamped draws, lines, particles (split into batches, a short mesh's
// own index count), skipped unchanged states, custom shaders, constants, scene settings that
// persist across frames, and the light slots.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "render3d/ForwardCommandList.hpp"
#include "render3d/Render3DFixture.hpp"

namespace tlv::test {
namespace {

using FC = ForwardCommandType;
using ForwardCommands = std::vector<ForwardCommand>;

// A command from its four payload words.
ForwardCommand fcmd(FC type, uint32 p0 = 0, uint32 p1 = 0, uint32 p2 = 0, uint32 p3 = 0) {
  return {{p0, p1, p2, p3}, type};
}

std::vector<FC> typesOf(const ForwardCommands& c) {
  std::vector<FC> t;
  for (const auto& x : c) t.push_back(x.type);
  return t;
}

// Every test starts just after a reset, so the lists hold only the fixed head that the reset
// records. Tests then check what their own calls add behind it.
class ForwardRecording : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(env.ready);
    list.reset(scene);
    // The length of the reset's own sequence, 51 commands. It is measured once, so recorded()
    // stays right after later resets only while every reset records the same number of commands.
    head = list.commands().size();
  }
  // The commands recorded since the reset.
  ForwardCommands recorded() const {
    // Returns a copy, so the result stays valid when the list is reset or grows afterwards.
    return {list.commands().begin() + static_cast<std::ptrdiff_t>(head), list.commands().end()};
  }
  const Mesh& cube() { return env.primitives().getMesh(1); }
  Texture texture(uint8 red) { return Texture(Array<Image>{Image(2, 2, Color(red, 0, 0))}, TextureDesc::Unmipped); }

  // Declaration order matters: the list is built from the two buffers and so must come after them,
  // and the tests read the buffers directly to see what the list wrote.
  Render3DEngine env{Render3DEngine::Backend::Fake};
  const Size scene{800, 600};
  InstanceBuffer3D instances;
  LineBuffer3D lines;
  ForwardCommandList list{instances, lines};
  size_t head = 0;
};

TEST_F(ForwardRecording, TheResetSequence) {
  const ForwardCommands& c = list.commands();
  // The order is part of the check, because the tests below address single commands by their index
  // in this sequence: 13 single commands, then four groups of 8 slots, then 6 closing commands.
  std::vector<FC> expected = {FC::Begin,        FC::Camera,     FC::Fog,    FC::Ambient, FC::Light,
                              FC::Light,        FC::Light,      FC::Light,  FC::Blend,   FC::Rasterizer,
                              FC::DepthStencil, FC::StencilRef, FC::Scissor};
  expected.insert(expected.end(), 8, FC::PSSampler);
  expected.insert(expected.end(), 8, FC::VSSampler);
  expected.insert(expected.end(), 8, FC::PSTexture);
  expected.insert(expected.end(), 8, FC::VSTexture);
  for (FC t : {FC::BuiltinVS, FC::BuiltinPS, FC::Mesh, FC::Viewport, FC::InstanceBatch, FC::LineBatch})
    expected.push_back(t);
  EXPECT_EQ(typesOf(c), expected);
  // Stops the test on a wrong length, since the indexed reads below would otherwise run past the
  // end.
  ASSERT_EQ(c.size(), expected.size());
  // The ambient colour 0.1 is recorded in linear space, about 0.0063 per channel, while alpha
  // stays 1. The payload words carry the bits of the floats, so the comparison is exact.
  const float ambient = static_cast<float>(std::pow(0.1, 2.2));
  EXPECT_EQ(c[3], fcmd(FC::Ambient, std::bit_cast<uint32>(ambient), std::bit_cast<uint32>(ambient),
                       std::bit_cast<uint32>(ambient), std::bit_cast<uint32>(1.0f)));
  // The head fills the four light slots in order, so the slot and the entry in packedLights() are
  // the same number here.
  for (uint32 i = 0; i < 4; ++i) EXPECT_EQ(c[4 + i], fcmd(FC::Light, i, i));
  EXPECT_EQ(c[8], fcmd(FC::Blend, 0x22082629));
  EXPECT_EQ(c[9], fcmd(FC::Rasterizer, 15, 0));
  EXPECT_EQ(c[10], fcmd(FC::DepthStencil, DepthStencilState::Default3D.depth, DepthStencilState::Default3D.stencil));
  // The groups start at 13, 21, 29 and 37, each 8 long. A sampler command carries its slot in the
  // third word, a texture command in the second.
  for (uint32 slot = 0; slot < 8; ++slot) {
    EXPECT_EQ(c[13 + slot], fcmd(FC::PSSampler, 0x10550111, 0, slot));
    EXPECT_EQ(c[21 + slot], fcmd(FC::VSSampler, 0x10550111, 0, slot));
    EXPECT_EQ(c[29 + slot], fcmd(FC::PSTexture, 0, slot));
    EXPECT_EQ(c[37 + slot], fcmd(FC::VSTexture, 0, slot));
  }
  // The draws below select built-in shaders 0 to 2. The 4 set here differs from all of them, so
  // the first draw after a reset has to record its own shaders.
  EXPECT_EQ(c[45], fcmd(FC::BuiltinVS, 4));
  EXPECT_EQ(c[46], fcmd(FC::BuiltinPS, 4));
  EXPECT_EQ(c[47], fcmd(FC::Mesh, 0));
  EXPECT_EQ(c[48], fcmd(FC::Viewport, 0, 0, 800, 600));
  // The default light in slot 0, the others off.
  const PackedLight& l0 = list.packedLights()[0];
  EXPECT_EQ(l0.v[0], (Float4{0.1f, 0.5f, -0.9f, 0.0f}));
  EXPECT_EQ(l0.v[1], (Float4{1, 1, 1, 1}));
  EXPECT_EQ(list.packedLights()[3], PackedLight{});
  // Emptiness is about draws, not commands: the list already holds the whole head and still counts
  // as empty.
  EXPECT_TRUE(list.isEmpty());
}

TEST_F(ForwardRecording, Draws) {
  const Texture red = texture(255), dark = texture(10);
  const Mat4x4 world = Mat4x4::Identity();
  const ColorF white(1, 1, 1, 1);
  MeshData tri;
  tri.vertices.resize(3);
  tri.indices = {0, 1, 2};
  const Mesh triangle(tri);
  std::vector<Particle> five(5);
  const Array<Particle> particles(five.begin(), five.end());
  // A case compares only its last commands in full. The total size catches extra or missing
  // commands before them.
  struct Case {
    const char* what;
    std::function<void()> record;
    ForwardCommands tail; // the last commands of the frame
    size_t size;          // all commands since the reset
  };
  const uint32 cubeId = cube().id();
  // The cube has 36 indices, so a range of 100 from 30 is cut to 36 - 30 = 6. A draw without a
  // texture takes 5 commands instead of 6, because texture slot 0 is already clear after the
  // reset.
  const Case cases[] = {
      {"two draws of one mesh and texture merge",
       [&] {
         list.drawMesh(cube(), 0, 36, red, world, white);
         // The second draw changes no state, so it only raises the instance count of the last Draw
         // command from 1 to 2.
         list.drawMesh(cube(), 0, 36, red, world, white);
       },
       {fcmd(FC::InputLayout, 1), fcmd(FC::Mesh, cubeId), fcmd(FC::PSTexture, red.id(), 0), fcmd(FC::BuiltinVS, 0),
        fcmd(FC::BuiltinPS, 1), fcmd(FC::Draw, 0, 36, 2)},
       6},
      {"two textures: 19, 9, 19, 9",
       [&] {
         list.drawMesh(cube(), 0, 36, red, world, white);
         // Only the texture differs, so this draw adds two commands, PSTexture and Draw, to the
         // six of the first.
         list.drawMesh(cube(), 0, 36, dark, world, white);
       },
       {fcmd(FC::PSTexture, red.id(), 0), fcmd(FC::BuiltinVS, 0), fcmd(FC::BuiltinPS, 1), fcmd(FC::Draw, 0, 36, 1),
        fcmd(FC::PSTexture, dark.id(), 0), fcmd(FC::Draw, 0, 36, 1)},
       8},
      {"a range past the end is clamped",
       [&] { list.drawMesh(cube(), 30, 100, none, world, white); },
       {fcmd(FC::BuiltinPS, 0), fcmd(FC::Draw, 30, 6, 1)},
       5},
      {"a range starting at the end draws nothing", [&] { list.drawMesh(cube(), 36, 1, none, world, white); }, {}, 0},
      {"ten lines",
       [&] {
         // Each line adds two vertices and all ten share one Lines command, hence 20. No Mesh
         // command is needed, which leaves four commands.
         for (int i = 0; i < 10; ++i) list.drawLine({0, 0, 0}, {1, 1, 1}, {Color(255, 0, 0), Color(0, 0, 255)});
       },
       {fcmd(FC::InputLayout, 2), fcmd(FC::BuiltinVS, 2), fcmd(FC::BuiltinPS, 2), fcmd(FC::Lines, 20)},
       4},
      {"5 particles from 3, count 10: 2 instances",
       [&] { list.drawParticles(cube(), particles, 3, 10, none); },
       {fcmd(FC::InputLayout, 1), fcmd(FC::Mesh, cubeId), fcmd(FC::BuiltinVS, 1), fcmd(FC::BuiltinPS, 0),
        fcmd(FC::Draw, 0, 6, 2)},
       5},
      {"particles from 5 of 5: nothing", [&] { list.drawParticles(cube(), particles, 5, 1, none); }, {}, 0},
      {"particles of a 3-index mesh read its 3 indices",
       [&] { list.drawParticles(triangle, particles, 0, 5, none); },
       {fcmd(FC::Draw, 0, 3, 5)},
       5},
      {"custom VS: the draw records no built-in VS until resetVS",
       [&] {
         EXPECT_TRUE(list.setCustomVS(VertexShader()));
         // Setting the same shader again returns false and records nothing. The 8 commands are one
         // for the custom shader, four for the first draw, one for resetVS and two for the second
         // draw.
         EXPECT_FALSE(list.setCustomVS(VertexShader()));
         list.drawMesh(cube(), 0, 36, none, world, white);
         list.resetVS();
         list.drawMesh(cube(), 0, 36, none, world, white);
       },
       {fcmd(FC::BuiltinPS, 0), fcmd(FC::Draw, 0, 36, 1), fcmd(FC::BuiltinVS, 4), fcmd(FC::BuiltinVS, 0),
        fcmd(FC::Draw, 0, 36, 1)},
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the states left by the previous case, so that each expected list counts from the same
    // starting point.
    list.reset(scene);
    c.record();
    const ForwardCommands got = recorded();
    EXPECT_EQ(got.size(), c.size);
    // Guards the iterator arithmetic below, which would step before the beginning if fewer
    // commands were recorded than the tail holds.
    ASSERT_GE(got.size(), c.tail.size());
    EXPECT_EQ(ForwardCommands(got.end() - static_cast<std::ptrdiff_t>(c.tail.size()), got.end()), c.tail);
    EXPECT_EQ(list.isEmpty(), c.size == 0);
  }

  // The instance colour is linear; the matrix is the world matrix as given.
  list.reset(scene);
  Mat4x4 moved = Mat4x4::Identity();
  moved.r[3] = {1, 2, 3, 1};
  // Each colour channel becomes 0.5 to the power 2.2, about 0.2176, while alpha is passed through
  // as 0.5.
  list.drawMesh(cube(), 0, 36, none, moved, ColorF(0.5, 0.5, 0.5, 0.5));
  // The cases above also wrote instances, so a count of 1 shows that the reset emptied the buffer
  // too.
  ASSERT_EQ(instances.instanceCount(), 1u);
  const Float4 colour = instances.colors()[0];
  EXPECT_NEAR(colour.x, 0.2176f, 1e-4f);
  EXPECT_NEAR(colour.z, 0.2176f, 1e-4f);
  EXPECT_EQ(colour.w, 0.5f);
  EXPECT_EQ(instances.matrices()[0], moved);
}

TEST_F(ForwardRecording, ManyParticlesDrawInBatches) {
  std::vector<Particle> many(70000);
  // The x position equals the index, which lets the last matrix prove that no particle was lost or
  // moved at the batch border. A float holds 69999 exactly.
  for (size_t i = 0; i < many.size(); ++i) many[i].position = {static_cast<float>(i), 0, 0, 1};
  const Array<Particle> particles(many.begin(), many.end());
  list.drawParticles(cube(), particles, 0, 70000, none);
  std::vector<ForwardCommand> draws, batches;
  for (const auto& c : recorded()) {
    if (c.type == FC::Draw) draws.push_back(c);
    if (c.type == FC::InstanceBatch) batches.push_back(c);
  }
  // One draw takes at most 65536 instances here, so 70000 particles leave 4464 for the second.
  EXPECT_EQ(draws, (ForwardCommands{fcmd(FC::Draw, 0, 6, 65536), fcmd(FC::Draw, 0, 6, 70000 - 65536)}));
  // The first batch was opened by the reset and lies in the head, so recorded() sees one
  // InstanceBatch while the buffer counts two.
  EXPECT_EQ(batches.size(), 1u) << "the second draw starts a batch of its own";
  EXPECT_EQ(instances.batchCount(), 2u);
  ASSERT_EQ(instances.instanceCount(), 70000u);
  EXPECT_EQ(instances.matrices()[69999].r[3].x, 69999.0f);
}

TEST_F(ForwardRecording, StatesAndSettings) {
  struct Case {
    const char* what;
    std::function<void()> record;
    std::vector<FC> types;
  };
  alignas(16) Float4 data[5] = {};
  // Four bytes past a 16-byte boundary, so the address is misaligned, yet the two vectors passed
  // with it still lie inside the array.
  const Float4* misaligned = reinterpret_cast<const Float4*>(reinterpret_cast<const char*>(data) + 4);
  std::vector<ConstantVector> big(4097);
  const ConstantBufferBase buffer;
  // Settings carry over from case to case, so order matters. The first case needs a blend state
  // that is not yet Additive, and the last needs the default ambient colour untouched.
  const Case cases[] = {
      {"a blend state twice",
       [&] {
         list.setBlendState(BlendState::Additive);
         list.setBlendState(BlendState::Additive);
       },
       {FC::Blend}},
      {"the blend state it has (settings persist across resets)",
       [&] { list.setBlendState(list.getBlendState()); },
       {}},
      {"a viewport and back",
       [&] {
         list.setViewport({0, 0, 100, 100});
         // A state is compared only with the current one, so going back to the first viewport
         // records a second command instead of cancelling the pair.
         list.setViewport({0, 0, 800, 600});
       },
       {FC::Viewport, FC::Viewport}},
      {"samplers: slot 8 and stage 2 ignored",
       [&] {
         list.setSamplerState(0, 8, SamplerState::ClampNearest);
         list.setSamplerState(2, 0, SamplerState::ClampNearest);
         // Stage 1 is the pixel stage and stage 0 the vertex stage, which gives the expected order
         // PSSampler, VSSampler.
         list.setSamplerState(1, 3, SamplerState::ClampNearest);
         list.setSamplerState(0, 3, SamplerState::ClampNearest);
       },
       {FC::PSSampler, FC::VSSampler}},
      {"constants: too many or misaligned",
       [&] {
         list.setConstant(1, 0, buffer, misaligned, 2);
         list.setConstant(1, 0, buffer, &big[0].value, 4097);
         list.setConstant(0, 1, buffer, data, 5);
       },
       {FC::Constants}},
      {"a light past the slots",
       [&] {
         list.setLight(4, Light{});
         // Slots run from 0 to 3, so this call records the case's single Light command and the one
         // for slot 4 is dropped.
         list.setLight(3, Light{});
       },
       {FC::Light}},
      {"fogs always record",
       [&] {
         list.setFog(Fog{});
         list.setFog(Fog{});
       },
       {FC::Fog, FC::Fog}},
      {"the ambient colour it has", [&] { list.setAmbientColor(ColorF(0.1, 0.1, 0.1, 1)); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list.reset(scene);
    c.record();
    EXPECT_EQ(typesOf(recorded()), c.types);
    EXPECT_TRUE(list.isEmpty()) << "settings alone leave the frame empty";
  }

  // The constants are copied at once.
  list.reset(scene);
  data[0] = {1, 2, 3, 4};
  list.setConstant(0, 1, buffer, data, 1);
  data[0] = {9, 9, 9, 9};
  // An earlier case stored five vectors, so finding the new value at index 0 also shows that a
  // reset empties the constant data.
  EXPECT_EQ(list.constantData().at(0).value, (Float4{1, 2, 3, 4}));
  EXPECT_EQ(recorded().back(), fcmd(FC::Constants, 0, 1, 0, 1));

  Light point;
  point.type = 2;
  point.position = {1, 2, 3};
  point.attenuation = {0, 0, 1};
  point.diffuse = ColorF(0.5, 0.25, 1, 1);
  list.setLight(2, point);
  EXPECT_EQ(list.getLight(2), point);
  EXPECT_EQ(list.getLight(4).type, 0) << "an off light";
  // A changed light is appended as a new entry instead of overwriting the slot's old one, so the
  // newest is at the back although slot 2 was set.
  const PackedLight packed = list.packedLights().back();
  // For this type the first vector is the position with w = 1. The type 1 light in the next test
  // stores its direction there with w = 0.
  EXPECT_EQ(packed.v[0], (Float4{1, 2, 3, 1}));
  EXPECT_EQ(packed.v[1], (Float4{0.5f, 0.25f, 1, 1})) << "colours unconverted";
  EXPECT_EQ(packed.v[2], (Float4{0, 0, 1, 0}));
}

TEST_F(ForwardRecording, SettingsPersistAcrossFrames) {
  EXPECT_EQ(list.getCamera(), Camera{}) << "no camera ever set: the default";
  const Camera a = Camera::Perspective({1, 2, 3}, {0, 0, 0}, {0, 1, 0}, 60, 0.5, 100);
  list.setTargetSize({1000, 500});
  list.setCamera(a);
  // 1000 / 500 gives 2, and the first matrix must be built with this ratio.
  EXPECT_EQ(list.aspectRatio(), 2.0);
  EXPECT_EQ(list.getMatrices()[0], a.viewProjectionMatrix(2.0));
  list.setBlendState(BlendState::Additive);
  list.setAmbientColor(ColorF(0.5, 0.5, 0.5, 1));
  list.setLight(1, Light{ColorF(1, 0, 0, 1), {}, {0, -1, 0}, {}, 1});
  list.setTexture(1, 2, texture(200));

  // Frame 2: a state-only frame is empty and is cleared; its settings head the next list.
  EXPECT_TRUE(list.isEmpty());
  list.reset(scene);
  const ForwardCommands& c = list.commands();
  // The highest index read below is 31, the pixel texture in slot 2.
  ASSERT_GE(c.size(), 32u);
  EXPECT_EQ(list.cameras().size(), 1u);
  EXPECT_EQ(list.getCamera(), a);
  // The camera set in the first frame is stored anew as the only entry, so the head refers to
  // index 0.
  EXPECT_EQ(c[1], fcmd(FC::Camera, 0));
  EXPECT_EQ(c[8], fcmd(FC::Blend, BlendState::Additive.value));
  // Compared with a tolerance because the colour is stored linear and converted back when read.
  EXPECT_NEAR(list.getAmbientColor().r, 0.5, 1e-6);
  EXPECT_EQ(list.packedLights()[1].v[0], (Float4{0, -1, 0, 0}));
  EXPECT_EQ(c[29 + 2], fcmd(FC::PSTexture, 0, 2)) << "textures do not persist";
  // The viewport follows the size given to reset, not the 1000 by 500 target set in the frame
  // before.
  EXPECT_EQ(list.getViewport(), (Rect{0, 0, 800, 600}));
}

} // namespace
} // namespace tlv::test
