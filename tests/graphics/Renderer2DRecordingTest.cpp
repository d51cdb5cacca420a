// The 2D renderer's recording on the CPU: the command list's records and merging, the buffer's
// batches and limits, every shape's tessellation, the line-string path and the transform rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/Renderer2DBuffer.hpp"
#include "graphics/Renderer2DCommandList.hpp"
#include "graphics/Tessellation.hpp"

namespace tlv::test {
namespace {

using Type = Renderer2DCommandType;
// Single precision, because it is used for the float angles that the pie, arc and segment-count
// calls below receive.
constexpr float Pi = std::numbers::pi_v<float>;
// Reset writes 8 state records, 4 groups of 8 slot records, two shader modes and one NextBatch: 8
// + 32 + 3 = 43. Every helper that skips reset's output counts from here, so a record added to
// reset changes this number as well as the fixed indices in the first test.
constexpr size_t ResetRecords = 43;

// A frame's buffer and command list without any device.
struct Recording {
  // Declaration order matters: members are initialised from top to bottom, and target is built
  // from the five above it, so it has to stay last. Shapes drawn through target show up in buffer
  // and list, which is what the tests read back.
  Renderer2DBuffer buffer;
  Renderer2DCommandList list;
  Texture circle;
  Array<Float2> a, b;
  tessellation::Target target{buffer, list, circle, a, b};

  // Without this reset the list would lack its opening records, and drawn() would cut real draws
  // off the front.
  Recording() { list.reset(); }
  // The records after those of reset.
  std::vector<Renderer2DCommand> drawn() const {
    const auto& c = list.commands();
    // A fatal assertion cannot be used in a function that returns a value, so the shortfall is
    // reported here and the next line returns early. Otherwise begin() + ResetRecords would run
    // past the end.
    EXPECT_GE(c.size(), ResetRecords);
    if (c.size() < ResetRecords) return {};
    // The result is a copy taken at the time of the call. Shapes added later do not appear in it,
    // so tests call drawn() again after each step.
    return {c.begin() + ResetRecords, c.end()};
  }
  std::vector<Type> drawnTypes() const {
    std::vector<Type> types;
    for (const auto& c : drawn()) types.push_back(c.type);
    return types;
  }
  // The index counts from the start of the frame, not of a batch, and is not checked here. Callers
  // stay below frameVertexCount().
  Vertex2D vertex(uint32 i) const { return buffer.vertices()[i]; }
  // Copies the index values as stored. They are relative to the first vertex of their batch, so
  // they equal frame positions only while the frame has one batch.
  std::vector<uint32> indices() const { return {buffer.indices(), buffer.indices() + buffer.frameIndexCount()}; }
  // A uniform scale without translation. Shapes take their segment counts from their scaled size,
  // so this changes how finely the next shape is tessellated.
  void scale(float s) { list.setTransform({s, 0, 0, s, 0, 0}); }
};

// Pins both the order and the payload of reset's records, since the other tests address records by
// their position after them.
TEST(Renderer2DCommandList, ResetRecordsEveryStateThenEmptySlotsAndAFirstBatch) {
  Renderer2DCommandList list;
  // Set before the reset on purpose: record 3 must then carry Additive, not the default.
  list.setBlendState(BlendState::Additive);
  list.reset();
  const auto& c = list.commands();
  // Fatal, because the loop below indexes expected by the list's size and would read beyond it if
  // the list were longer.
  ASSERT_EQ(c.size(), ResetRecords);
  std::vector<Type> expected = {Type::Begin,         Type::SetTransform,       Type::SetDepthValue,
                                Type::SetBlendState, Type::SetRasterizerState, Type::SetDepthStencilState,
                                Type::SetStencilRef, Type::SetScissorRect};
  // The four groups begin at records 8, 16, 24 and 32; the checks below use these as their first
  // values. The two shader modes follow at 40 and 41, and NextBatch at 42.
  expected.insert(expected.end(), 8, Type::SetPSSampler);
  expected.insert(expected.end(), 8, Type::SetVSSampler);
  expected.insert(expected.end(), 8, Type::SetPSTexture);
  expected.insert(expected.end(), 8, Type::SetVSTexture);
  expected.insert(expected.end(), {Type::SetVSMode, Type::SetPSMode, Type::NextBatch});
  for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i].type, expected[i]) << i;

  EXPECT_EQ(c[1].as<Mat3x2>(), Mat3x2::Identity());
  EXPECT_EQ(c[2].as<uint16>(), 0);
  EXPECT_EQ(c[3].as<BlendState>(), BlendState::Additive) << "states survive into the next frame";
  EXPECT_EQ(c[4].as<RasterizerState>(), (RasterizerState{7, 0}));
  EXPECT_EQ(c[5].as<DepthStencilState>(), (DepthStencilState{0x00080000, 0x11811800}));
  EXPECT_EQ(c[7].as<Rect>(), (Rect{0, 0, 0, 0}));
  for (uint32 slot = 0; slot < 8; ++slot) {
    // Pixel samplers start at record 8 and vertex samplers at 16, so slot 3 is checked at records
    // 11 and 19.
    for (size_t first : {8, 16}) {
      const auto s = c[first + slot].as<SamplerRecord>();
      EXPECT_EQ(s.word0, 0x10150111u);
      EXPECT_EQ(s.border, 0u);
      EXPECT_EQ(s.slot, slot);
    }
    // Pixel textures start at record 24 and vertex textures at 32, so slot 7 is checked at records
    // 31 and 39.
    for (size_t first : {24, 32}) {
      EXPECT_EQ(c[first + slot].as<TextureRecord>().texture, 0u) << "texture id";
      EXPECT_EQ(c[first + slot].as<TextureRecord>().slot, slot);
    }
  }
  // With both modes unset, the first built-in draw of a frame differs from the mirror and has to
  // record its own modes. That is why later tests see SetVSMode and SetPSMode ahead of the first
  // Draw.
  EXPECT_EQ(c[40].as<VertexShaderMode2D>(), VertexShaderMode2D::Unset);
  EXPECT_EQ(c[41].as<PixelShaderMode2D>(), PixelShaderMode2D::Unset);
}

// Each setter compares its argument with the list's mirror of the current state and adds a record
// only if they differ.
TEST(Renderer2DCommandList, SettersRecordOnlyChanges) {
  Renderer2DCommandList list;
  list.reset();
  list.setBlendState(BlendState::Default);
  EXPECT_EQ(list.commands().size(), ResetRecords) << "the mirror's value records nothing";
  // Two changes that end where they began still leave two records: the list does not look ahead or
  // cancel them, even with no draw between them.
  list.setBlendState(BlendState::Additive);
  list.setBlendState(BlendState::Default);
  ASSERT_EQ(list.commands().size(), ResetRecords + 2);
  EXPECT_EQ(list.commands()[ResetRecords].as<BlendState>(), BlendState::Additive);
  EXPECT_EQ(list.commands()[ResetRecords + 1].as<BlendState>(), BlendState::Default);

  // Samplers and texture slots of 8 and above are ignored.
  list.setPSSampler(8, SamplerState::ClampNearest);
  // Slot 9 on the vertex side and slot 8 on the pixel side both lie beyond the valid 0 to 7. The
  // unchanged size below shows that nothing was recorded for either.
  list.setVSSampler(9, SamplerState::ClampNearest);
  list.setPSTexture(8, Texture());
  EXPECT_EQ(list.commands().size(), ResetRecords + 2);

  // -0.0 and 0.0 differ bitwise, so the transform is recorded.
  list.setTransform({1, -0.0f, 0, 1, 0, 0});
  // The matrix equals the identity numerically, so a comparison with == on the floats would have
  // skipped this record.
  EXPECT_EQ(list.commands().back().type, Type::SetTransform);
}

// The pixel program depends on one flag of the depth-stencil state as well as on the mode, so
// flipping the flag must make the list record the mode again although the mode itself is the same.
TEST(Renderer2DCommandList, StencilOnlyFlagReselectsThePixelShader) {
  Renderer2DCommandList list;
  list.reset();
  // A draw has to come first so that a mode is selected; the record repeated below is this draw's
  // Textured.
  list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Textured);
  const size_t before = list.commands().size();
  list.setDepthStencilState({DepthStencilState::DepthOff, 0x11811810}); // stencil-only flag set
  // Two records: the state, then the mode. The state comes first in the list.
  ASSERT_EQ(list.commands().size(), before + 2);
  EXPECT_EQ(list.commands()[before].type, Type::SetDepthStencilState);
  EXPECT_EQ(list.commands()[before + 1].type, Type::SetPSMode);
  EXPECT_EQ(list.commands()[before + 1].as<PixelShaderMode2D>(), PixelShaderMode2D::Textured);
  // A change that keeps the flag records only the state.
  list.setDepthStencilState({DepthStencilState::DepthTest, 0x11811810});
  // One more than the two above: the second word is the same as before, so the flag did not flip
  // and no mode is recorded.
  EXPECT_EQ(list.commands().size(), before + 3);
}

// Follows the custom shaders through their life: what is refused before one is set, what a set one
// overrides, and what its reset leaves behind. The constant buffer limits come last.
TEST(Renderer2DCommandList, CustomShadersConstantBuffersAndQuads) {
  Renderer2DCommandList list;
  list.reset();
  EXPECT_FALSE(list.addQuads(6, PixelShaderMode2D::Shape)) << "no custom vertex shader";
  EXPECT_TRUE(list.setCustomPS(PixelShader()));
  EXPECT_FALSE(list.setCustomPS(PixelShader())) << "a second one needs resetPS";
  // While the custom pixel shader is set, draws keep it whatever mode they ask for.
  list.addDraw(3, VertexShaderMode2D::Builtin, PixelShaderMode2D::Textured);
  // The draw asked for Textured, but the mirror still says Custom.
  EXPECT_EQ(list.psMode(), PixelShaderMode2D::Custom);
  list.resetPS();
  // Reset goes to Unset, not back to the mode used before, so the next draw has to select its mode
  // again.
  EXPECT_EQ(list.psMode(), PixelShaderMode2D::Unset);
  EXPECT_EQ(list.commands().back().type, Type::SetPSMode);

  // From here addQuads is accepted; the same kind of call was refused at the top of the test.
  EXPECT_TRUE(list.setCustomVS(VertexShader()));
  EXPECT_TRUE(list.addQuads(12, PixelShaderMode2D::Shape));
  EXPECT_TRUE(list.addQuads(12, PixelShaderMode2D::Shape));
  EXPECT_EQ(list.commands().back().type, Type::DrawQuads) << "quads are never merged";
  // The last two records are both DrawQuads, one for each call, although no state changed between
  // them.
  EXPECT_EQ(list.commands()[list.commands().size() - 2].type, Type::DrawQuads);

  // One vector more than the limit of 4096, so the same array serves the refused and the accepted
  // calls. It is static to keep it off the stack, and aligned to 16 so that only the deliberate
  // 4-byte shift below breaks the alignment.
  alignas(16) static Renderer2DCommandList::Vector4 data[4097];
  const size_t before = list.commands().size();
  list.setConstantBuffer(1, 2, ConstantBufferBase(), data, 4097);
  list.setConstantBuffer(1, 2, ConstantBufferBase(), reinterpret_cast<const uint8*>(data) + 4, 1);
  EXPECT_EQ(list.commands().size(), before) << "too many vectors, or unaligned data";
  // Exactly 4096 vectors is still accepted. The first two arguments are the stage and the slot, as
  // the checks on the last record show.
  list.setConstantBuffer(1, 2, ConstantBufferBase(), data, 4096);
  list.setConstantBuffer(0, 1, ConstantBufferBase(), data, 3);
  ASSERT_EQ(list.commands().size(), before + 2);
  EXPECT_EQ(list.commands().back().type, Type::SetConstantBuffer);
  const auto last = list.commands().back().as<ConstantBufferRecord>();
  EXPECT_EQ(last.stage, 0u);
  EXPECT_EQ(last.slot, 1u);
  // The vectors of all calls are stored one after another. The first call took 0 to 4095, so the
  // second starts at 4096.
  EXPECT_EQ(last.offset, 4096u) << "offset in vectors";
  EXPECT_EQ(last.count, 3u);
  // 4096 + 3 vectors. The two refused calls left no data behind either.
  EXPECT_EQ(list.constantData().size(), 4099u);
  EXPECT_EQ(list.constantBuffers().size(), 2u);
}

// The value is the length of the transformed vector (1, 1), without translation, divided by the
// square root of 2. For {2, 0, 0, 0} that vector becomes (2, 0), giving 2 / 1.4142 = 1.4142, so an
// uneven scale yields less than its larger factor.
TEST(Renderer2DCommandList, MaxScalingIsTheScaleOfTheUnitDiagonal) {
  struct Case {
    Mat3x2 m;
    float scaling;
  };
  // A rotation by half a radian times 2, to show that turning leaves the result at 2.
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  const Case cases[] = {
      {{1, 0, 0, 1, 0, 0}, 1.0f},       {{3, 0, 0, 3, 40, -7}, 3.0f}, {{c * 2, s * 2, -s * 2, c * 2, 0, 0}, 2.0f},
      {{2, 0, 0, 0, 0, 0}, 1.4142135f}, {{0, 0, 0, 0, 5, 5}, 0.0f},
  };
  for (const Case& k : cases) {
    Renderer2DCommandList list;
    list.reset();
    list.setTransform(k.m);
    EXPECT_NEAR(list.maxScaling(), k.scaling, 1e-5f);
  }
}

// TexelExact decides whether a textured rectangle may be drawn with a point filter. The
// transformed rectangle must lie on whole pixels, and its size in pixels must equal the size of
// its uv part in texels.
TEST(Renderer2DSampling, OnlyRectanglesThatShowTheirTexelsOneToOneOnWholePixelsAreTexelExact) {
  // All cases are measured against 32 by 16 texels. The rectangle (10, 20)-(42, 36) is exactly
  // that size; the part uv 0.5 to 1 is 16 by 8 texels and fits (0, 0)-(16, 8). A uv of 0.51 starts
  // at texel 16.32 and fails.
  const Size texture{32, 16};
  const Mat3x2 identity;
  const struct {
    const char* what;
    Mat3x2 m;
    FloatRect rect, uv;
    bool exact;
  } cases[] = {
      {"whole texture at a whole pixel", identity, {10, 20, 42, 36}, {0, 0, 1, 1}, true},
      {"translated by whole pixels", {1, 0, 0, 1, 5, -7}, {10, 20, 42, 36}, {0, 0, 1, 1}, true},
      {"a texel-aligned part", identity, {0, 0, 16, 8}, {0.5f, 0.5f, 1, 1}, true},
      {"at half a pixel", identity, {10.5f, 20, 42.5f, 36}, {0, 0, 1, 1}, false},
      {"translated by half a pixel", {1, 0, 0, 1, 0, 0.5f}, {10, 20, 42, 36}, {0, 0, 1, 1}, false},
      {"stretched", identity, {10, 20, 74, 36}, {0, 0, 1, 1}, false},
      {"scaled by the transform", {2, 0, 0, 2, 0, 0}, {10, 20, 42, 36}, {0, 0, 1, 1}, false},
      {"rotated", {0, 1, -1, 0, 0, 0}, {10, 20, 42, 36}, {0, 0, 1, 1}, false},
      {"mirrored", identity, {42, 20, 10, 36}, {1, 0, 0, 1}, false},
      {"a part between texels", identity, {0, 0, 16, 8}, {0.51f, 0.5f, 1.01f, 1}, false},
      {"empty", identity, {10, 20, 10, 20}, {0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(tessellation::TexelExact(c.m, texture, c.rect, c.uv), c.exact) << c.what;
}

// An exact draw swaps slot 0's sampler for its nearest form in the recorded commands only. What
// the user set stays in the mirror, and the next filtered draw brings it back.
TEST(Renderer2DSampling, TexelExactDrawsRecordTheNearestSamplerAndTheMirrorKeepsTheSetOne) {
  const SamplerState nearest = detail::nearestOf(SamplerState::RepeatLinear);
  EXPECT_EQ(nearest, SamplerState::RepeatNearest);
  EXPECT_EQ(detail::nearestOf(SamplerState::ClampAniso).filter(), 0u);
  // The sampler comes back unchanged, so nearestOf does not replace every filter.
  EXPECT_EQ(detail::nearestOf(SamplerState{0x10950333, 0}), (SamplerState{0x10950333, 0})) << "a comparison filter";

  // Slot 0's records after reset, in order, as (record index, sampler) pairs.
  const auto slot0 = [](const Renderer2DCommandList& list) {
    std::vector<std::pair<size_t, uint32>> found;
    // Starting after reset's records leaves out the sampler that reset itself writes for slot 0,
    // so the counts below cover only what the draws and setters caused.
    for (size_t i = ResetRecords; i < list.commands().size(); ++i) {
      const auto& c = list.commands()[i];
      if (c.type == Type::SetPSSampler && c.as<SamplerRecord>().slot == 0)
        found.emplace_back(i, c.as<SamplerRecord>().word0);
    }
    return found;
  };
  Renderer2DCommandList list;
  // States survive a reset, so one frame would not show whether the swapped sampler leaks into the
  // next. Each round ends by restoring RepeatLinear so that the next one starts from the same
  // state.
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    list.reset();
    // The last argument marks the draw as texel exact.
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Textured, true);
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Textured, true);
    ASSERT_EQ(list.commands().back().type, Type::Draw);
    EXPECT_EQ(list.commands().back().as<DrawRecord>().indexCount, 12u) << "exact draws merge";
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Textured, false);
    // The sampler changes between the draws, so they cannot share a Draw record and the count
    // starts again at 6.
    EXPECT_EQ(list.commands().back().as<DrawRecord>().indexCount, 6u) << "the filtered draw starts a new one";
    auto records = slot0(list);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].second, nearest.word0);
    EXPECT_EQ(records[1].second, SamplerState::RepeatLinear.word0);
    EXPECT_EQ(list.psSamplers()[0], SamplerState::RepeatLinear) << "the mirror keeps what was set";

    // A state set by the user reaches the next draw, exact or not, and a point filter needs nothing more.
    list.setPSSampler(0, SamplerState::ClampNearest);
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Textured, true);
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Textured, false);
    records = slot0(list);
    // Only one record more than before: the nearest form of ClampNearest is itself, so moving
    // between exact and filtered draws needs no further change.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].second, SamplerState::ClampNearest.word0);
    // With no sampler record between them, the exact and the filtered draw merge: 6 + 6.
    EXPECT_EQ(list.commands().back().as<DrawRecord>().indexCount, 12u);

    // A custom pixel program samples as the user set it.
    list.setPSSampler(0, SamplerState::ClampLinear);
    ASSERT_TRUE(list.setCustomPS(PixelShader()));
    // Asks for an exact draw, yet the fourth record is the linear sampler as it was set.
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Textured, true);
    records = slot0(list);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[3].second, SamplerState::ClampLinear.word0);
    // The custom program has to go before the next frame, since setCustomPS refuses a second one
    // and the assertion above would then fail.
    list.resetPS();
    list.setPSSampler(0, SamplerState::RepeatLinear);
  }
}

// A draw may declare its source opaque as the fifth argument. The list then records the blend
// state with the opaque mark, provided that state and the pixel program allow it, and leaves the
// mirror untouched.
TEST(Renderer2DBlending, OpaqueDrawsBlendAsOpaqueSourcesAndTheMirrorKeepsTheSetState) {
  // The blend records after reset, as (state, opaque) pairs.
  const auto blends = [](const Renderer2DCommandList& list) {
    std::vector<std::pair<uint32, uint32>> found;
    for (size_t i = ResetRecords; i < list.commands().size(); ++i)
      if (list.commands()[i].type == Type::SetBlendState) {
        const auto r = list.commands()[i].as<BlendRecord>();
        found.emplace_back(r.state, r.opaque);
      }
    return found;
  };
  using Blends = std::vector<std::pair<uint32, uint32>>;
  // The raw value, so that it can be compared with the state field of the records.
  const uint32 usual = BlendState::Default.value;
  Renderer2DCommandList list;
  // Several frames again, to show that the opaque mark of one frame's last draw does not carry
  // over and suppress the first record of the next.
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    list.reset();
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Shape, false, true);
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Shape, false, true);
    EXPECT_EQ(list.commands().back().as<DrawRecord>().indexCount, 12u) << "opaque draws merge";
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Shape, false, false);
    EXPECT_EQ(list.commands().back().as<DrawRecord>().indexCount, 6u) << "a translucent draw starts a new one";
    // Four draws would be too many records to expect here: the three so far give two, one for the
    // merged opaque pair and one on turning translucent.
    EXPECT_EQ(blends(list), (Blends{{usual, 1}, {usual, 0}}));
    EXPECT_EQ(list.blendState(), BlendState::Default) << "the mirror keeps what was set";

    // No texture known to be opaque in slot 0 (no texture component here): a textured draw blends.
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Textured, false, true);
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::TexturedA8, false, true);
    // Still two: the textured draws fall back to ordinary blending, which the translucent draw had
    // already recorded.
    EXPECT_EQ(blends(list).size(), 2u);

    // States that blend otherwise, the stencil-only program and custom programs keep their blending.
    list.setBlendState(BlendState::Additive);
    // Asks for opaque under Additive; the expected record below has the mark at 0.
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Shape, false, true);
    list.setBlendState(BlendState::Default);
    list.setDepthStencilState({DepthStencilState::DepthOff, 0x11811810});
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Shape, false, true);
    // Leaves the stencil-only state before the custom program is tested, so that each exception is
    // exercised alone.
    list.setDepthStencilState(DepthStencilState::Default2D);
    ASSERT_TRUE(list.setCustomPS(PixelShader()));
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Shape, false, true);
    list.resetPS();
    // Three draws asked for opaque since the last check and none got it. The two new entries come
    // from going to Additive and back; the stencil-only and custom draws add none.
    EXPECT_EQ(blends(list), (Blends{{usual, 1}, {usual, 0}, {BlendState::Additive.value, 0}, {usual, 0}}));

    // After a set state, an opaque draw records the opaque form again.
    list.addDraw(6, VertexShaderMode2D::Builtin, PixelShaderMode2D::Shape, false, true);
    EXPECT_EQ(blends(list).back(), (std::pair<uint32, uint32>{usual, 1}));
  }
}

// Two circles of different size and colour share one Draw, because colour lives in the vertices
// and is not a state.
TEST(Renderer2DBatches, ShapesMergeIntoOneDrawUntilAStateChanges) {
  Recording r;
  tessellation::AddCircle(r.target, {100, 100}, 100, 1, Color(255, 0, 0));
  tessellation::AddCircle(r.target, {300, 100}, 50, 1, Color(0, 255, 0));
  auto types = r.drawnTypes();
  // Opaque colours: the blend state is recorded for opaque sources.
  ASSERT_EQ(types, (std::vector<Type>{Type::SetVSMode, Type::SetPSMode, Type::SetBlendState, Type::Draw}));
  // 40 and 29 segments of three indices each.
  EXPECT_EQ(r.drawn().back().as<DrawRecord>().indexCount, 3u * 40 + 3u * 29);
  // Leaves the pending draw closed: the rectangle after it cannot be added to the circles' record.
  r.list.setBlendState(BlendState::Additive);
  tessellation::AddRect(r.target, {0, 0, 10, 10}, {Color(), Color(), Color(), Color()});
  EXPECT_EQ(r.drawnTypes().back(), Type::Draw);
  EXPECT_EQ(r.drawn().back().as<DrawRecord>().indexCount, 6u) << "a new draw after the state change";
}

// A batch holds at most 65536 vertices, as the index values are counted within it. A shape is
// never split: if it does not fit whole, a new batch begins with it.
TEST(Renderer2DBatches, TheShapeThatDoesNotFitStartsTheNextBatch) {
  Recording r;
  const std::array<Color, 4> white{Color(255, 255, 255), Color(255, 255, 255), Color(255, 255, 255),
                                   Color(255, 255, 255)};
  // 16384 rectangles of 4 vertices fill the batch exactly, 65536 in all.
  for (int i = 0; i < 16384; ++i) tessellation::AddRect(r.target, {0, 0, 1, 1}, white);
  EXPECT_EQ(r.buffer.batches().size(), 1u) << "65536 vertices still fit";
  // Its 4 vertices would make 65540, so it opens the second batch.
  tessellation::AddCircle(r.target, {5, 5}, 4, 2, Color(255, 255, 255)); // a textured quad
  ASSERT_EQ(r.buffer.batches().size(), 2u);
  EXPECT_EQ(r.buffer.batches()[1].firstVertex, 65536u);
  // Positions in the batch table count over the whole frame: 16384 rectangles of 6 indices each
  // come first.
  EXPECT_EQ(r.buffer.batches()[1].firstIndex, 16384u * 6);
  // The white rectangles draw as opaque sources, the circle texture blends again.
  ASSERT_EQ(r.drawnTypes(), (std::vector<Type>{Type::SetVSMode, Type::SetPSMode, Type::SetBlendState, Type::Draw,
                                               Type::NextBatch, Type::SetPSMode, Type::SetBlendState, Type::Draw}));
  EXPECT_EQ(r.drawn()[3].as<DrawRecord>().indexCount, 16384u * 6);
  // Indices of the new batch count from its own first vertex.
  EXPECT_EQ(r.buffer.indices()[16384 * 6], 0u);
  // The last rectangle starts at vertex 65532, and its final index is that plus 3.
  EXPECT_EQ(r.buffer.indices()[16384 * 6 - 1], 65535u);
  EXPECT_GE(r.buffer.vertexRoom(), 65540u) << "the CPU array doubled";
}

// 64 reservations of 65536 vertices reach 0x400000, the limit of a frame. The one after that must
// fail without a trace.
TEST(Renderer2DBatches, TheFrameStopsAtFourMebiVertices) {
  Recording r;
  Renderer2DBuffer::Room room;
  // Reserves vertices with no indices, so the vertex limit is reached while the index count stays
  // 0.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(r.buffer.reserve(0x10000, 0, r.list, room));
  EXPECT_EQ(r.buffer.frameVertexCount(), 0x400000u);
  const size_t records = r.list.commands().size();
  const size_t batches = r.buffer.batches().size();
  // A single vertex is enough to be refused. The checks below show that counts, records and
  // batches are as before, so a caller can skip the shape and carry on.
  EXPECT_FALSE(r.buffer.reserve(1, 3, r.list, room));
  EXPECT_EQ(r.buffer.frameVertexCount(), 0x400000u);
  EXPECT_EQ(r.buffer.frameIndexCount(), 0u);
  EXPECT_EQ(r.list.commands().size(), records);
  EXPECT_EQ(r.buffer.batches().size(), batches);
  // A shape the GPU buffers could never hold is refused in any frame.
  Recording fresh;
  EXPECT_FALSE(fresh.buffer.reserve(0x10001, 0, fresh.list, room));
  EXPECT_FALSE(fresh.buffer.reserve(4, 0x80001, fresh.list, room));
  // Both limits for one shape are inclusive: 0x10000 vertices and 0x80000 indices pass together,
  // while one more of either was refused above.
  EXPECT_TRUE(fresh.buffer.reserve(0x10000, 0x80000, fresh.list, room));
}

// The cases sit on both sides of each step. Rule B gives 4 up to size 1, 7 up to 6 and 11 up to 8;
// beyond that it agrees with rule A in every case here. Both stop at 255.
TEST(Renderer2DTessellation, SegmentCountRules) {
  struct Case {
    float d;
    uint32 a, b;
  };
  const Case cases[] = {
      {0.0f, 18, 4},       {1.0f, 18, 4},       {1.001f, 18, 7},  {6.0f, 19, 7},    {6.5f, 19, 11},
      {8.0f, 19, 11},      {8.001f, 19, 19},    {10.0f, 20, 20},  {100.0f, 40, 40}, {90.0f, 38, 38},
      {1053.0f, 254, 254}, {1054.0f, 255, 255}, {1e9f, 255, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tessellation::RuleA(c.d), c.a) << c.d;
    EXPECT_EQ(tessellation::RuleB(c.d), c.b) << c.d;
  }
  // Rule C shortens the count for a partial turn. A quarter turn at size 100 gets 20 of the full
  // 40, the sign of the angle does not matter, and more than a full turn gets no more than 40.
  EXPECT_EQ(tessellation::RuleC(100.0f, Pi / 2), 20u);
  EXPECT_EQ(tessellation::RuleC(100.0f, -Pi / 2), 20u);
  EXPECT_EQ(tessellation::RuleC(100.0f, 3 * Pi), 40u);
  EXPECT_EQ(tessellation::RuleC(0.5f, 0.1f), 3u) << "at least 3";
}

// Each case fixes the counts for one shape. A fan of n segments has n + 1 vertices and 3n indices;
// a closed ring has 2n vertices and 6n indices.
TEST(Renderer2DTessellation, CurvedShapesTakeTheirCountsFromTheScaledSize) {
  struct Case {
    const char* what;
    float scale;
    // A plain function pointer: the lambdas below convert to it because they capture nothing.
    void (*draw)(tessellation::Target&);
    uint32 vertices, indices;
    bool textured;
  };
  const Case cases[] = {
      {"small circle: one textured quad", 1,
       [](auto& t) {
         // The fourth number chooses the method. With 0 the scaled radius decides, and 30 is small
         // enough for the circle texture.
         tessellation::AddCircle(t, {0, 0}, 30, 0, Color());
       },
       4, 6, true},
      {"the same circle at scale 3: 38 segments", 3,
       [](auto& t) {
         // 3 * 30 = 90, for which rule A gives 38: 39 vertices and 114 indices.
         tessellation::AddCircle(t, {0, 0}, 30, 0, Color());
       },
       39, 114, false},
      {"a tessellated tiny circle still has 18", 1,
       [](auto& t) {
         // With 1 the circle is tessellated whatever its size, and rule A never goes below 18 in
         // the table above.
         tessellation::AddCircle(t, {0, 0}, 0.5f, 1, Color());
       },
       19, 54, false},
      {"a large circle asked to be textured", 1,
       [](auto& t) {
         // With 2 the texture is used even at radius 500.
         tessellation::AddCircle(t, {0, 0}, 500, 2, Color());
       },
       4, 6, true},
      {"circle frame 0.5 + 0.3: 4 segments", 1,
       [](auto& t) {
         // Rule B of 0.8 is 4, so the ring has 4 * 2 vertices and 4 * 6 indices.
         tessellation::AddCircleFrame(t, {0, 0}, 0.5f, 0.3f, Color());
       },
       8, 24, false},
      {"pie of a quarter, radius 100: 20 rim points", 1,
       [](auto& t) {
         // 20 rim points and the centre. The fan stays open, so there are 19 triangles, not 20.
         tessellation::AddCirclePie(t, {0, 0}, 100, 0, Pi / 2, Color());
       },
       21, 57, false},
      {"pie of angle 0: nothing", 1,
       [](auto& t) {
         tessellation::AddCirclePie(t, {0, 0}, 100, 0, 0, Color());
       },
       0, 0, false},
      {"arc: rule B of inner + thickness, whatever its angle", 1,
       [](auto& t) {
         // Size 100 gives 40 pairs of points. An arc is not closed, so 39 quads join them: 39 * 6
         // = 234.
         tessellation::AddCircleArc(t, {0, 0}, 90, 0, 0.1f, 10, Color());
       },
       80, 234, false},
      {"ellipse: the larger radius", 1,
       [](auto& t) {
         // The sign of a radius is dropped: -100 counts as 100 and gives 40 segments.
         tessellation::AddEllipse(t, {0, 0}, -100, 10, Color());
       },
       41, 120, false},
      {"ellipse frame", 2,
       [](auto& t) {
         // The larger radius plus the thickness is 4, scaled by 2 to 8. Rule B gives 11 there: 22
         // vertices and 66 indices.
         tessellation::AddEllipseFrame(t, {0, 0}, 2, 3, 1, Color());
       },
       22, 66, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording r;
    r.scale(c.scale);
    c.draw(r.target);
    EXPECT_EQ(r.buffer.frameVertexCount(), c.vertices);
    EXPECT_EQ(r.buffer.frameIndexCount(), c.indices);
    const auto types = r.drawnTypes();
    // An empty shape must leave no Draw, and the loop moves on because the checks below read the
    // last record.
    if (c.vertices == 0) {
      EXPECT_EQ(std::count(types.begin(), types.end(), Type::Draw), 0);
      continue;
    }
    ASSERT_FALSE(r.drawn().empty());
    EXPECT_EQ(r.drawn().back().as<DrawRecord>().indexCount, c.indices);
    // Found from the recorded pixel shader modes, since the counts alone do not tell a textured
    // quad from other quads.
    bool textured = false;
    for (const auto& record : r.drawn())
      textured |= record.type == Type::SetPSMode && record.as<PixelShaderMode2D>() == PixelShaderMode2D::Textured;
    EXPECT_EQ(textured, c.textured);
  }
}

TEST(Renderer2DTessellation, CircleGeometry) {
  Recording r;
  r.scale(2); // 2 * 40 = 80 > 64: tessellated, 36 segments
  tessellation::AddCircle(r.target, {10, 20}, 40, 0, Color(1, 2, 3, 4));
  ASSERT_EQ(r.buffer.frameVertexCount(), 37u);
  EXPECT_EQ(r.vertex(0).x, 10.0f);
  EXPECT_EQ(r.vertex(0).y, 20.0f);
  EXPECT_FLOAT_EQ(r.vertex(1).x, 50.0f) << "the rim starts at three o'clock";
  EXPECT_FLOAT_EQ(r.vertex(1).y, 20.0f);
  // The rim begins at vertex 1, and a quarter of 36 segments is 9, hence vertex 10. Its y is 20 -
  // 40 = -20, as y grows downwards.
  EXPECT_NEAR(r.vertex(10).x, 10.0f, 1e-4f) << "a quarter turn on: twelve o'clock";
  EXPECT_NEAR(r.vertex(10).y, -20.0f, 1e-4f);
  const auto idx = r.indices();
  EXPECT_EQ(std::vector<uint32>(idx.begin(), idx.begin() + 3), (std::vector<uint32>{1, 0, 2}));
  // The last triangle returns to vertex 1 instead of using a repeated rim point.
  EXPECT_EQ(std::vector<uint32>(idx.end() - 3, idx.end()), (std::vector<uint32>{36, 0, 1})) << "closed";
  EXPECT_EQ(r.vertex(5).color, Color(1, 2, 3, 4));

  // Pie angles run clockwise from twelve o'clock; the rim goes from start + angle back to start.
  Recording pie;
  tessellation::AddCirclePie(pie.target, {0, 0}, 10, 0, Pi / 2, Color());
  const Vertex2D first = pie.vertex(1), last = pie.vertex(pie.buffer.frameVertexCount() - 1);
  EXPECT_NEAR(first.x, 10.0f, 1e-4f); // three o'clock
  EXPECT_NEAR(first.y, 0.0f, 1e-4f);
  EXPECT_NEAR(last.x, 0.0f, 1e-4f); // twelve o'clock
  EXPECT_NEAR(last.y, -10.0f, 1e-4f);

  // An arc of 3 pi is drawn as a full turn.
  Recording arc, full;
  tessellation::AddCircleArc(arc.target, {0, 0}, 10, 0, 3 * Pi, 2, Color());
  tessellation::AddCircleArc(full.target, {0, 0}, 10, 0, 2 * Pi, 2, Color());
  // Fatal, since the loop reads both recordings at the same index. The coordinates are compared
  // exactly: the angle is cut to a full turn before any point is computed.
  ASSERT_EQ(arc.buffer.frameVertexCount(), full.buffer.frameVertexCount());
  for (uint32 i = 0; i < arc.buffer.frameVertexCount(); ++i) {
    EXPECT_EQ(arc.vertex(i).x, full.vertex(i).x);
    EXPECT_EQ(arc.vertex(i).y, full.vertex(i).y);
  }
}

// Colours are passed clockwise from the top left, but vertices are stored top left, top right,
// bottom left, bottom right. The third and fourth therefore change places, with their colours.
TEST(Renderer2DTessellation, RectanglesQuadsLinesAndFrames) {
  const Color tl(1, 0, 0), tr(2, 0, 0), br(3, 0, 0), bl(4, 0, 0);
  Recording r;
  tessellation::AddRect(r.target, {10, 20, 40, 60}, {tl, tr, br, bl});
  EXPECT_EQ(r.vertex(0).color, tl);
  EXPECT_EQ(r.vertex(1).color, tr);
  EXPECT_EQ(r.vertex(2).color, bl);
  EXPECT_EQ(r.vertex(3).color, br);
  EXPECT_EQ(r.vertex(2).x, 10.0f);
  EXPECT_EQ(r.vertex(2).y, 60.0f);
  // The triangles share the edge between vertices 1 and 2, which depends on the swapped storage
  // order.
  EXPECT_EQ(r.indices(), (std::vector<uint32>{0, 1, 2, 2, 1, 3}));

  Recording q;
  tessellation::AddQuad(q.target, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, {tl, tr, br, bl});
  EXPECT_EQ(q.vertex(2).x, 0.0f) << "p3 third";
  EXPECT_EQ(q.vertex(2).y, 10.0f);
  EXPECT_EQ(q.vertex(3).color, br);

  // A line reaches half its thickness beyond both ends.
  Recording l;
  tessellation::AddLine(l.target, {0, 0}, {10, 0}, 4, {tl, tr});
  // Half of 4 is 2, so the line from 0 to 10 spans -2 to 12. Vertices 0 and 1 belong to the start
  // and 2 and 3 to the end, which is where the second colour goes.
  const float expected[4][2] = {{-2, -2}, {-2, 2}, {12, -2}, {12, 2}};
  for (uint32 i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(l.vertex(i).x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(l.vertex(i).y, expected[i][1]) << i;
  }
  EXPECT_EQ(l.vertex(2).color, tr);

  // A frame of thickness 2 around (10, 10)-(20, 20) covers (8, 8)-(22, 22).
  Recording f;
  tessellation::AddRectFrame(f.target, {10, 10, 20, 20}, 2, tl);
  float minX = 1e9f, maxX = -1e9f;
  // Eight vertices form two rings of four; four sides of 6 indices make the 24 checked below.
  for (uint32 i = 0; i < 8; ++i) {
    minX = std::min(minX, f.vertex(i).x);
    maxX = std::max(maxX, f.vertex(i).x);
  }
  EXPECT_EQ(minX, 8.0f);
  EXPECT_EQ(maxX, 22.0f);
  EXPECT_EQ(f.buffer.frameIndexCount(), 24u);
}

// Indices are checked before anything is reserved: one that equals the point count, such as 4 for
// four points, refuses the whole shape and not just its triangle.
TEST(Renderer2DTessellation, ShapesRefusePointlessOrOutOfRangeInput) {
  const Array<Vec2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Color colors[] = {Color(9, 9, 9)};
  struct Case {
    const char* what;
    Array<Vec2> points;
    Array<uint32> indices;
    uint32 vertices;
  };
  const Case cases[] = {
      {"a square", square, {0, 1, 2, 0, 2, 3}, 4},
      {"no points, but indices", {}, {0, 1, 2}, 0},
      {"an index at the point count", square, {0, 1, 4}, 0},
      {"no indices still reserves the points", square, {}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording r;
    // With a last argument of 1, the single colour serves all points.
    tessellation::AddShape(r.target, std::span<const Vec2>(c.points), Optional<Float2>(Float2{100, 200}), c.indices,
                           colors, 1);
    Recording t;
    tessellation::AddShapeTransformed(t.target, std::span<const Vec2>(c.points), 1.0f, 0.0f, {5, 5}, c.indices, colors,
                                      1);
    EXPECT_EQ(r.buffer.frameVertexCount(), c.vertices);
    EXPECT_EQ(t.buffer.frameVertexCount(), c.vertices);
    // The case without indices still has records, because its vertices were reserved.
    EXPECT_EQ(r.drawn().empty(), c.vertices == 0);
  }
  Recording r;
  tessellation::AddShape(r.target, std::span<const Vec2>(square), Optional<Float2>(Float2{100, 200}),
                         Array<uint32>{0, 1, 2}, colors, 1);
  EXPECT_EQ(r.vertex(1).x, 110.0f);
  EXPECT_EQ(r.vertex(1).y, 200.0f);
  // A quarter turn: (x, y) -> (-y, x) + t.
  Recording t;
  tessellation::AddShapeTransformed(t.target, std::span<const Vec2>(square), 1.0f, 0.0f, {5, 5}, Array<uint32>{0, 1, 2},
                                    colors, 1);
  // The point (10, 0) turns to (0, 10), and adding (5, 5) gives (5, 15).
  EXPECT_FLOAT_EQ(t.vertex(1).x, 5.0f);
  EXPECT_FLOAT_EQ(t.vertex(1).y, 15.0f);
  // One colour per point needs a colour for every point.
  Recording few;
  // The same single colour, but with 0 as the last argument: four points would need four colours,
  // so nothing is written.
  tessellation::AddShape(few.target, std::span<const Vec2>(square), none, Array<uint32>{0, 1, 2}, colors, 0);
  EXPECT_EQ(few.buffer.frameVertexCount(), 0u);
}

TEST(Renderer2DTessellation, SpritesAndSpriteRanges) {
  Sprite sprite;
  for (int i = 0; i < 4; ++i) sprite.vertices.push_back({float(i), 0, 0.5f, 0.25f, Color(1, 1, 1)});
  sprite.indices = {0, 1, 2, 2, 1, 3};
  struct Case {
    uint32 first, count, written;
  };
  // A range is first index and count. From 3, a count of 100 is cut to the 3 indices left; a first
  // of 6 is past the end and writes nothing; a count of 0 still copies the vertices.
  const Case cases[] = {{0, 6, 6}, {3, 100, 3}, {6, 1, 0}, {2, 0, 0}};
  for (const Case& c : cases) {
    Recording r;
    tessellation::AddSpriteRange(r.target, none, sprite, c.first, c.count, Optional<Float2>(Float2{10, 0}),
                                 Optional<Color>(Color(7, 7, 7)));
    EXPECT_EQ(r.buffer.frameIndexCount(), c.written) << c.first;
    if (c.first >= sprite.indices.size()) {
      EXPECT_EQ(r.buffer.frameVertexCount(), 0u);
      continue;
    }
    EXPECT_EQ(r.buffer.frameVertexCount(), 4u) << "all vertices are copied";
    EXPECT_EQ(r.vertex(3).x, 13.0f);
    EXPECT_EQ(r.vertex(3).u, 0.5f);
    EXPECT_EQ(r.vertex(0).color, Color(7, 7, 7));
    if (c.written) {
      // The index values need no shift, because the sprite's vertices are copied whole even for a
      // partial range.
      EXPECT_EQ(r.indices()[0], sprite.indices[c.first]);
    }
  }
}

TEST(Renderer2DLineString, CleanUpAndCorners) {
  // Both arrays are reused by every call below, so the path must replace what an earlier call
  // left. The result is read from w.
  Array<Float2> q, w;
  // Two equal points: nothing.
  const Vec2 same[] = {{5, 5}, {5, 5}};
  tessellation::LineStringPath(same, 2, false, 0.01f, q, w);
  EXPECT_TRUE(w.empty());

  // Points close to the point before them (not the last kept one) are dropped.
  const Vec2 creeping[] = {{0, 0}, {0.05, 0}, {0.1, 0}, {0.15, 0}, {10, 0}};
  tessellation::LineStringPath(creeping, 5, false, 0.01f, q, w);
  // Only (0, 0) and (10, 0) remain. Each of the three steps of 0.05 is dropped, even the last,
  // which is 0.15 away from the kept point.
  EXPECT_EQ(w.size(), 2u);

  // A closed square: right angles are not sharp.
  const Vec2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  tessellation::LineStringPath(square, 4, true, 0.01f, q, w);
  EXPECT_EQ(w.size(), 4u);
  // Closing the square by repeating its first point changes nothing.
  const Vec2 repeated[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  tessellation::LineStringPath(repeated, 5, true, 0.01f, q, w);
  EXPECT_EQ(w.size(), 4u);

  // An exact U-turn: an extra point 0.001 beside the turning point.
  const Vec2 uturn[] = {{0, 0}, {10, 0}, {0, 0}};
  tessellation::LineStringPath(uturn, 3, false, 0.01f, q, w);
  // Three points and the extra one. It follows the turning point, so the stroke has a direction to
  // turn through where the two segments would cancel out.
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[1], (Float2{10, 0}));
  EXPECT_FLOAT_EQ(w[2].x, 10.0f);
  EXPECT_FLOAT_EQ(w[2].y, 0.001f);

  // A sharp corner that is not a reversal: the extra point lies epsilon away.
  const Vec2 sharp[] = {{0, 0}, {10, 0}, {0, 1}};
  tessellation::LineStringPath(sharp, 3, false, 0.5f, q, w);
  ASSERT_EQ(w.size(), 4u);
  const float dx = w[2].x - 10.0f, dy = w[2].y;
  // The distance is measured from the corner (10, 0) and matches the 0.5 passed in, unlike the
  // fixed 0.001 of the reversal.
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.5f, 1e-5f);
}

TEST(Renderer2DLineString, VerticesMitersAndIndices) {
  Recording r;
  const Vec2 corner[] = {{0, 0}, {10, 0}, {10, 10}};
  tessellation::AddLineString(r.target, corner, 3, Optional<Float2>(Float2{100, 0}), 2, Color(5, 5, 5), false);
  ASSERT_EQ(r.buffer.frameVertexCount(), 6u);
  // Points come in pairs, one on each side of the line, 1 away for thickness 2. At the corner
  // (110, 0) the pair is mitred to (111, -1) outside and (109, 1) inside.
  const float expected[6][2] = {{100, -1}, {100, 1}, {111, -1}, {109, 1}, {111, 10}, {109, 10}};
  for (uint32 i = 0; i < 6; ++i) {
    EXPECT_NEAR(r.vertex(i).x, expected[i][0], 1e-4f) << i;
    EXPECT_NEAR(r.vertex(i).y, expected[i][1], 1e-4f) << i;
  }
  EXPECT_EQ(r.indices(), (std::vector<uint32>{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}));

  Recording closed;
  const Vec2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  tessellation::AddLineString(closed.target, square, 4, none, 2, Color(), true);
  EXPECT_EQ(closed.buffer.frameVertexCount(), 8u);
  // Closing adds a fourth quad, so 4 * 6 indices, but no vertices.
  EXPECT_EQ(closed.buffer.frameIndexCount(), 24u);
  const auto idx = closed.indices();
  EXPECT_EQ(std::vector<uint32>(idx.end() - 6, idx.end()), (std::vector<uint32>{6, 7, 0, 0, 7, 1})) << "wraps";
  EXPECT_NEAR(closed.vertex(0).x, -1.0f, 1e-4f) << "the first point is mitred too";
  EXPECT_NEAR(closed.vertex(0).y, -1.0f, 1e-4f);
  EXPECT_NEAR(closed.vertex(1).x, 1.0f, 1e-4f);
  EXPECT_NEAR(closed.vertex(1).y, 1.0f, 1e-4f);

  Recording nothing;
  // A single point has no direction to draw along, and a null pointer is refused even with a count
  // of 4.
  tessellation::AddLineString(nothing.target, square, 1, none, 2, Color(), false);
  tessellation::AddLineString(nothing.target, nullptr, 4, none, 2, Color(), false);
  EXPECT_EQ(nothing.buffer.frameVertexCount(), 0u);
}

// Pixels map to clip space: x scales by 2 / 800 = 0.0025 and y by -2 / 600, negative because y
// points down on screen. The first row ends with the translation, here (-1, 1), which puts pixel
// (0, 0) at the top left.
TEST(Renderer2DTransform, SpriteConstantsOfTheTarget) {
  const auto rows = detail::spriteTransformRows(Mat3x2::Identity(), {800, 600}, 0);
  EXPECT_FLOAT_EQ(rows[0][0], 0.0025f);
  EXPECT_FLOAT_EQ(rows[0][1], 0.0f);
  EXPECT_FLOAT_EQ(rows[0][2], -1.0f);
  EXPECT_FLOAT_EQ(rows[0][3], 1.0f);
  EXPECT_FLOAT_EQ(rows[1][0], 0.0f);
  EXPECT_NEAR(rows[1][1], -0.0033333f, 1e-7f);
  EXPECT_FLOAT_EQ(rows[1][2], 0.0f);
  EXPECT_FLOAT_EQ(rows[1][3], 1.0f);
  // The depth value goes to the third element of the second row, with 0 giving 0 and 65535 giving
  // 1.
  EXPECT_FLOAT_EQ(detail::spriteTransformRows(Mat3x2::Identity(), {800, 600}, 65535)[1][2], 1.0f);
  // A translation of (400, 300) maps the pixel (0, 0) to the centre.
  const auto moved = detail::spriteTransformRows({1, 0, 0, 1, 400, 300}, {800, 600}, 0);
  // -1 + 400 * 0.0025 = 0, and 1 - 300 * 2 / 600 = 0.
  EXPECT_FLOAT_EQ(moved[0][2], 0.0f);
  EXPECT_FLOAT_EQ(moved[0][3], 0.0f);
}

// The order shows in the translation: the point (1, 0) goes to 2 + 10 = 12 under a, and to (1 +
// 10) * 2 = 22 under b. Swapping the arguments of multiply therefore moves what is drawn.
TEST(Renderer2DTransform, MultiplicationAppliesTheLeftMatrixFirst) {
  const Mat3x2 scale{2, 0, 0, 2, 0, 0}, move{1, 0, 0, 1, 10, 0};
  const Mat3x2 a = detail::multiply(scale, move), b = detail::multiply(move, scale);
  EXPECT_EQ(a._31, 10.0f) << "scaled, then moved";
  EXPECT_EQ(b._31, 20.0f) << "moved, then scaled";
}

} // namespace
} // namespace tlv::test
