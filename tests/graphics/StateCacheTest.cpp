// The packed state keys, their presets and the four caches, on the recording fake.
#include <gtest/gtest.h>

#include <cfloat>

#include "graphics/D3D11Device.hpp"
#include "graphics/PipelineStateDesc.hpp"
#include "graphics/StateCache.hpp"
#include "platform/FakeGpu.hpp"

namespace tlv {
namespace {

using B = gpu::Blend;
using Op = gpu::BlendOp;
using Cmp = gpu::Comparison;
using S = gpu::StencilOp;
using gpu::Number;

// Each preset is checked twice. Its key is unpacked and compared field by field, then the same
// factors and operations are packed again to show that the constructor arrives at the preset's
// constant.
TEST(PipelineState, BlendPresets) {
  struct Case {
    const char* name;
    BlendState key;
    bool enable;
    B src, dest;
    Op op;
  };
  const Case cases[] = {
      {"Default", BlendState::Default, true, B::SrcAlpha, B::InvSrcAlpha, Op::Add},
      {"Opaque", BlendState::Opaque, false, B::SrcAlpha, B::InvSrcAlpha, Op::Add},
      {"Additive", BlendState::Additive, true, B::SrcAlpha, B::One, Op::Add},
      {"Subtractive", BlendState::Subtractive, true, B::SrcAlpha, B::One, Op::RevSubtract},
      {"Multiplicative", BlendState::Multiplicative, true, B::Zero, B::SrcColor, Op::Add},
      {"Multiplicative2X", BlendState::Multiplicative2X, true, B::DestColor, B::SrcColor, Op::Add},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The key is unpacked the way a cache would need it for creating a state. Only target 0 is
    // examined, because independent blending is expected to be off.
    const gpu::BlendDesc d = DescOf(c.key);
    const auto& rt = d.renderTarget[0];
    EXPECT_EQ(rt.blendEnable, c.enable);
    EXPECT_EQ(rt.srcBlend, c.src);
    EXPECT_EQ(rt.destBlend, c.dest);
    EXPECT_EQ(rt.blendOp, c.op);
    // Every preset keeps the target's alpha.
    EXPECT_EQ(rt.srcBlendAlpha, B::Zero);
    EXPECT_EQ(rt.destBlendAlpha, B::One);
    EXPECT_EQ(rt.blendOpAlpha, Op::Add);
    EXPECT_FALSE(d.alphaToCoverageEnable);
    EXPECT_FALSE(d.independentBlendEnable);
    EXPECT_EQ(rt.renderTargetWriteMask, 0xF);
    const BlendState made(true, Number(c.src), Number(c.dest), Number(c.op), false, Number(B::Zero), Number(B::One),
                          Number(Op::Add));
    // The rebuilt key passes true for enable in each case, while Opaque carries false. Masking out
    // bit 0 leaves that one difference aside, so the factors, operations and coverage flag still
    // have to match exactly.
    EXPECT_EQ(made.value & ~1u, c.key.value & ~1u);
  }
}

// With a source alpha of 1, SrcAlpha becomes 1 and InvSrcAlpha becomes 0, so adding gives 1 *
// source + 0 * target, which is a plain write. The test pins down which keys may be reduced like
// this and which channels the plain write may touch.
TEST(PipelineState, OpaqueSourcesDrawWithoutBlendingWhereThatGivesTheSamePixels) {
  // Blending is on and the alpha operation is Add for each key built here, so those cases differ
  // only in their factors, the colour operation and coverage.
  const auto state = [](B src, B dest, Op op, B srcAlpha, B destAlpha, bool coverage = false) {
    return BlendState(true, Number(src), Number(dest), Number(op), coverage, Number(srcAlpha), Number(destAlpha),
                      Number(Op::Add));
  };
  struct Case {
    const char* name;
    BlendState key;
    int32 mask;       // -1: blending stays
    int32 unseenMask; // the same where nothing reads the target's alpha
  };
  // Mask bits 0x1, 0x2 and 0x4 are the colours and 0x8 is alpha. Default keeps the target's alpha
  // through Zero and One, so a plain write has to leave out 0x8 and gets 0x7. When nobody reads
  // that alpha, the full 0xF is allowed. A key that writes no channel stays at 0 either way.
  // Additive stays blended because its One factor needs the target's colour.
  const Case cases[] = {
      {"Default: the colour is the source's, alpha the target's", BlendState::Default, 0x7, 0xF},
      {"Opaque does not blend anyway", BlendState::Opaque, -1, -1},
      {"Additive", BlendState::Additive, -1, -1},
      {"Subtractive", BlendState::Subtractive, -1, -1},
      {"Multiplicative", BlendState::Multiplicative, -1, -1},
      {"Multiplicative2X", BlendState::Multiplicative2X, -1, -1},
      {"source alpha written", state(B::SrcAlpha, B::InvSrcAlpha, Op::Add, B::One, B::Zero), 0xF, 0xF},
      {"one and zero", state(B::One, B::Zero, Op::Add, B::Zero, B::One), 0x7, 0xF},
      {"only alpha written", state(B::Zero, B::One, Op::Add, B::SrcAlpha, B::InvSrcAlpha), 0x8, 0x8},
      {"nothing written", state(B::Zero, B::One, Op::Add, B::Zero, B::One), 0, 0},
      {"alpha to coverage", state(B::SrcAlpha, B::InvSrcAlpha, Op::Add, B::Zero, B::One, true), -1, -1},
      {"reverse subtraction", state(B::SrcAlpha, B::InvSrcAlpha, Op::RevSubtract, B::Zero, B::One), -1, -1},
      {"the target's alpha as a factor", state(B::DestAlpha, B::Zero, Op::Add, B::Zero, B::One), -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both answers are tested for each key, since whether the target's alpha is read later is
    // known to the caller and is not part of the key.
    for (const bool unseen : {false, true}) {
      SCOPED_TRACE(unseen ? "the target's alpha unseen" : "the target's alpha kept");
      const int32 mask = unseen ? c.unseenMask : c.mask;
      EXPECT_EQ(detail::OpaqueWriteMask(c.key, unseen), mask);
      const gpu::BlendDesc d = DescOfOpaque(c.key, unseen);
      const auto& rt = d.renderTarget[0];
      // A negative mask means the key can't be reduced, and the description must then equal the
      // usual one. Enable is compared with DescOf instead of true because Opaque also lands here
      // with blending already off.
      if (mask < 0) {
        EXPECT_EQ(rt.blendEnable, DescOf(c.key).renderTarget[0].blendEnable);
        EXPECT_EQ(rt.renderTargetWriteMask, 0xF);
      } else {
        EXPECT_FALSE(rt.blendEnable);
        // The mask takes over the work of the alpha factors. With blending off, a channel that
        // must survive in the target can only be protected by not writing it.
        EXPECT_EQ(rt.renderTargetWriteMask, mask);
      }
    }
  }
}

// A state that reads the target's alpha into the colours makes what opaque draws leave there
// part of the picture.
TEST(PipelineState, StatesReadTheTargetsAlphaThroughTheirColourFactors) {
  // The alpha factors are fixed at Zero and One, so a true result can come only from the two
  // colour factors passed in.
  const auto state = [](B src, B dest, bool enable = true) {
    return BlendState(enable, Number(src), Number(dest), Number(Op::Add), false, Number(B::Zero), Number(B::One),
                      Number(Op::Add));
  };
  struct Case {
    const char* name;
    BlendState key;
    bool reads;
  };
  // Saturated source alpha counts as a read because that factor is the smaller of source alpha and
  // 1 minus target alpha. Factors have no effect while blending is off, and a target alpha used
  // only in the alpha equation never reaches the colours.
  const Case cases[] = {
      {"Default", BlendState::Default, false},
      {"Multiplicative2X reads the target's colour only", BlendState::Multiplicative2X, false},
      {"the target's alpha as the source factor", state(B::DestAlpha, B::Zero), true},
      {"its inverse as the destination factor", state(B::SrcAlpha, B::InvDestAlpha), true},
      {"saturated source alpha", state(B::SrcAlphaSat, B::One), true},
      {"blending off", state(B::DestAlpha, B::Zero, false), false},
      {"the target's alpha blended into alpha alone",
       BlendState(true, Number(B::One), Number(B::Zero), Number(Op::Add), false, Number(B::DestAlpha), Number(B::Zero),
                  Number(Op::Add)),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail::ReadsTargetAlpha(c.key), c.reads);
  }
}

// The same key yields two descriptions depending on the flag. Setting both level limits to 0
// clamps any computed level to the first one.
TEST(PipelineState, LevelZeroSamplersReadOnlyTheFirstLevel) {
  const gpu::SamplerDesc usual = DescOf(SamplerState::RepeatNearest, false);
  EXPECT_EQ(usual.minLOD, 0.0f);
  EXPECT_EQ(usual.maxLOD, FLT_MAX);
  const gpu::SamplerDesc levelZero = DescOf(SamplerState::RepeatNearest, true);
  EXPECT_EQ(levelZero.minLOD, 0.0f);
  EXPECT_EQ(levelZero.maxLOD, 0.0f);
  // The flag may change nothing but the level range, so filter and addressing have to come through
  // as they were.
  EXPECT_EQ(levelZero.filter, usual.filter);
  EXPECT_EQ(levelZero.addressU, usual.addressU);
}

// The seven presets cover both fill modes with the cull modes, plus antialiased lines. What they
// have in common, such as clockwise front faces, no scissoring and no bias, is checked inside the
// loop.
TEST(PipelineState, RasterizerPresets) {
  struct Case {
    const char* name;
    RasterizerState key;
    gpu::FillMode fill;
    gpu::CullMode cull;
    bool antialiasedLines;
  };
  const Case cases[] = {
      {"SolidCullBack", RasterizerState::SolidCullBack, gpu::FillMode::Solid, gpu::CullMode::Back, false},
      {"SolidCullFront", RasterizerState::SolidCullFront, gpu::FillMode::Solid, gpu::CullMode::Front, false},
      {"SolidCullNone", RasterizerState::SolidCullNone, gpu::FillMode::Solid, gpu::CullMode::None, false},
      {"WireframeCullBack", RasterizerState::WireframeCullBack, gpu::FillMode::Wireframe, gpu::CullMode::Back, false},
      {"WireframeCullFront", RasterizerState::WireframeCullFront, gpu::FillMode::Wireframe, gpu::CullMode::Front,
       false},
      {"WireframeCullNone", RasterizerState::WireframeCullNone, gpu::FillMode::Wireframe, gpu::CullMode::None, false},
      {"SolidAntialiasedLines", RasterizerState::SolidAntialiasedLines, gpu::FillMode::Solid, gpu::CullMode::None,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const gpu::RasterizerDesc d = DescOf(c.key);
    EXPECT_EQ(d.fillMode, c.fill);
    EXPECT_EQ(d.cullMode, c.cull);
    EXPECT_FALSE(d.frontCounterClockwise);
    EXPECT_FALSE(d.scissorEnable);
    EXPECT_EQ(d.antialiasedLineEnable, c.antialiasedLines);
    // Direct3D 11 applies line antialiasing only while multisampling is disabled, so the two flags
    // have to be opposites.
    EXPECT_EQ(d.multisampleEnable, !c.antialiasedLines);
    EXPECT_TRUE(d.depthClipEnable);
    EXPECT_EQ(d.depthBias, 0);
  }
  // Bits 4 and 5 switch on the two flags that the presets leave off, counter-clockwise fronts and
  // scissoring. The second argument is the depth bias, and -3 shows that its sign survives.
  const gpu::RasterizerDesc biased = DescOf(RasterizerState(7 | 1 << 4 | 1 << 5, -3));
  EXPECT_TRUE(biased.frontCounterClockwise);
  EXPECT_TRUE(biased.scissorEnable);
  EXPECT_EQ(biased.depthBias, -3);
}

// A depth-stencil key is made of two words, one for depth and one for stencil. Each half is tested
// with the other switched off, so a wrong field points to the word it came from.
TEST(PipelineState, DepthStencilPresets) {
  struct Case {
    const char* name;
    uint32 depthWord;
    bool test;
    uint32 write;
    Cmp func;
  };
  const Case depth[] = {{"DepthOff", DepthStencilState::DepthOff, false, 0, Cmp::Always},
                        {"DepthTest", DepthStencilState::DepthTest, true, 0, Cmp::GreaterEqual},
                        // Writing needs the depth stage on; ALWAYS lets everything pass.
                        {"DepthWrite", DepthStencilState::DepthWrite, true, 1, Cmp::Always},
                        {"DepthTestWrite", DepthStencilState::DepthTestWrite, true, 1, Cmp::GreaterEqual}};
  for (const Case& c : depth) {
    SCOPED_TRACE(c.name);
    const gpu::DepthStencilDesc d = DescOf(DepthStencilState(c.depthWord, DepthStencilState::StencilOff));
    // Enable, write mask and comparison are checked together because writing depends on the stage
    // being enabled. DepthWrite therefore expects the test on, with a comparison that rejects
    // nothing.
    EXPECT_EQ(d.depthEnable, c.test);
    EXPECT_EQ(d.depthWriteMask, c.write);
    EXPECT_EQ(d.depthFunc, c.func);
  }
  struct Stencil {
    const char* name;
    uint32 word;
    bool enable;
    uint32 stencilOnly;
    S pass;
  };
  const Stencil stencil[] = {{"StencilOff", DepthStencilState::StencilOff, false, 0, S::Keep},
                             {"StencilIncrement", DepthStencilState::StencilIncrement, true, 1, S::Incr},
                             {"StencilDecrement", DepthStencilState::StencilDecrement, true, 1, S::Decr},
                             {"StencilReplace", DepthStencilState::StencilReplace, true, 1, S::Replace}};
  for (const Stencil& c : stencil) {
    SCOPED_TRACE(c.name);
    const DepthStencilState key(DepthStencilState::DepthOff, c.word);
    const gpu::DepthStencilDesc d = DescOf(key);
    EXPECT_EQ(d.stencilEnable, c.enable);
    // The flag is read from the key itself, as the description has no field for it. It is 1 for
    // the three presets that use stencil and 0 for StencilOff.
    EXPECT_EQ(key.stencilOnly(), c.stencilOnly);
    // Front and back faces must get the same operations. Only the pass operation varies between
    // presets, and both failure paths keep the stored value.
    for (const auto* face : {&d.frontFace, &d.backFace}) {
      EXPECT_EQ(face->stencilFunc, Cmp::Always);
      EXPECT_EQ(face->stencilPassOp, c.pass);
      EXPECT_EQ(face->stencilFailOp, S::Keep);
      EXPECT_EQ(face->stencilDepthFailOp, S::Keep);
    }
    EXPECT_EQ(d.stencilReadMask, 0xFF);
    EXPECT_EQ(d.stencilWriteMask, 0xFF);
  }
  // These checks fix positions in the lookup tables. Reordering the entries would make an index
  // select a different state, for example entry 2 of the stencil table would stop being the
  // decrement.
  EXPECT_EQ(detail::stencilStateTable()[2], DepthStencilState::StencilDecrement);
  EXPECT_EQ(detail::depthStencilStateTable()[0], DepthStencilState::Default2D);
  EXPECT_EQ(DescOf(detail::depthStencilStateTable()[1]).depthFunc, Cmp::GreaterEqual);
}

// The nine presets are three address modes combined with three filters. The address mode has to
// reach all three axes, and the filter is compared as a number with the expected value.
TEST(PipelineState, SamplerPresets) {
  struct Case {
    const char* name;
    SamplerState key;
    gpu::AddressMode address;
    uint32 filter;
  };
  const Case cases[] = {
      {"RepeatNearest", SamplerState::RepeatNearest, gpu::AddressMode::Wrap, 0x00},
      {"RepeatLinear", SamplerState::RepeatLinear, gpu::AddressMode::Wrap, 0x15},
      {"RepeatAniso", SamplerState::RepeatAniso, gpu::AddressMode::Wrap, 0x55},
      {"MirrorNearest", SamplerState::MirrorNearest, gpu::AddressMode::Mirror, 0x00},
      {"MirrorLinear", SamplerState::MirrorLinear, gpu::AddressMode::Mirror, 0x15},
      {"MirrorAniso", SamplerState::MirrorAniso, gpu::AddressMode::Mirror, 0x55},
      {"ClampNearest", SamplerState::ClampNearest, gpu::AddressMode::Clamp, 0x00},
      {"ClampLinear", SamplerState::ClampLinear, gpu::AddressMode::Clamp, 0x15},
      {"ClampAniso", SamplerState::ClampAniso, gpu::AddressMode::Clamp, 0x55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const gpu::SamplerDesc d = DescOf(c.key);
    EXPECT_EQ(d.addressU, c.address);
    EXPECT_EQ(d.addressV, c.address);
    EXPECT_EQ(d.addressW, c.address);
    EXPECT_EQ(gpu::Number(d.filter), c.filter);
    // The limit is 16 for nearest and linear presets too. Direct3D 11 looks at it only when the
    // filter is anisotropic, so it does no harm there.
    EXPECT_EQ(d.maxAnisotropy, 16u);
    EXPECT_EQ(d.comparisonFunc, Cmp::Never);
    EXPECT_EQ(d.minLOD, 0.0f);
    EXPECT_EQ(d.maxLOD, FLT_MAX);
  }
  // This key uses what the presets leave alone: a real comparison, a lower level limit that is
  // open instead of 0, and a border colour. Border bytes are scaled to the range 0 to 1, so 0xFF
  // gives 1.0 and 0x00 gives 0.0.
  const gpu::SamplerDesc shadow = DescOf(SamplerState(0x10940444, 0xFF0000FF));
  EXPECT_EQ(shadow.comparisonFunc, Cmp::LessEqual);
  EXPECT_EQ(shadow.minLOD, -FLT_MAX);
  EXPECT_EQ(shadow.borderColor[0], 1.0f);
  EXPECT_EQ(shadow.borderColor[1], 0.0f);
  EXPECT_EQ(shadow.borderColor[3], 1.0f);
}

// The starting block for 2D drawing has an identity transform (1, 0, 0, 1 with no offset) and the
// default states. Samplers are checked for both shader stages, slot by slot.
TEST(PipelineState, Default2DBlock) {
  const RenderState2D s = detail::defaultRenderState2D();
  EXPECT_EQ(s.transform, (std::array<float, 6>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(s.blend, BlendState::Default);
  EXPECT_EQ(s.rasterizer, RasterizerState::SolidCullNone);
  EXPECT_EQ(s.depthStencil, DepthStencilState::Default2D);
  EXPECT_EQ(s.scissorRect.w, 0);
  for (const auto& k : s.vsSamplers) EXPECT_EQ(k, SamplerState::RepeatLinear);
  for (const auto& k : s.psSamplers) EXPECT_EQ(k, SamplerState::RepeatLinear);
  EXPECT_EQ(s.depthValue, 0);
  EXPECT_EQ(s.stencilRef, 0);
}

// The one-byte case tells FNV-1a from FNV-1, because the byte is XORed in before the
// multiplication and not after it. With length 0 no byte is processed and the starting value comes
// back unchanged.
TEST(PipelineState, Fnv1a) {
  // Published FNV-1a values of "a" and of the empty input.
  EXPECT_EQ(detail::fnv1a("a", 1), 0xE40C292Cu);
  EXPECT_EQ(detail::fnv1a("", 0), 0x811C9DC5u);
}

// Gives each test a fresh device and four empty caches on the fake backend. Tests set keys through
// the caches, then read the fake device's calls for states created and the fake context's calls
// for states bound.
class StateCaches : public ::testing::Test {
protected:
  // The device has to be up before the caches are attached to it. Both call logs are cleared last,
  // so the counts in a test start at zero whatever the setup called. If the device fails to start,
  // the fatal assertion keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(device_.init({}));
    blend_.init(device_);
    rasterizer_.init(device_);
    depth_.init(device_);
    sampler_.init(device_);
    fakeDevice().clearCalls();
    ctx().clearCalls();
  }
  gpu::FakeDevice& fakeDevice() { return *backend_.lastDevice; }
  gpu::FakeContext& ctx() { return fakeDevice().fakeContext(); }

  // Member order matters here. The fake is built first so that the reference below can bind to its
  // backend, and it is destroyed last, after the caches and the device.
  test::ScopedFakeGpu fakeGpu_;
  gpu::FakeBackend& backend_ = fakeGpu_.backend;
  D3D11Device device_;
  D3D11BlendState blend_;
  D3D11RasterizerState rasterizer_;
  D3D11DepthStencilState depth_;
  D3D11SamplerState sampler_;
};

TEST_F(StateCaches, SameKeyTwiceAppliesOnce) {
  blend_.set(BlendState::Default);
  blend_.set(BlendState::Default);
  rasterizer_.set(RasterizerState::SolidCullNone);
  rasterizer_.set(RasterizerState::SolidCullNone);
  depth_.set(DepthStencilState::Default2D);
  depth_.set(DepthStencilState::Default2D);
  // This one is an assertion because the front of the call log is read further down, and that
  // needs at least one recorded call.
  ASSERT_EQ(ctx().count("OMSetBlendState"), 1u);
  EXPECT_EQ(ctx().count("RSSetState"), 1u);
  EXPECT_EQ(ctx().count("OMSetDepthStencilState"), 1u);
  EXPECT_EQ(fakeDevice().count("CreateBlendState"), 1u);
  const auto& call = ctx().calls().front();
  EXPECT_EQ(call.values, (std::vector<int64>{0xFFFFFFFF, 0, 0, 0, 0})) << "sample mask, factor zero";
  // Switching away and back binds twice more, giving 3 binds in total. Only Additive needs a new
  // object, so creations stop at 2.
  blend_.set(BlendState::Additive);
  blend_.set(BlendState::Default);
  EXPECT_EQ(ctx().count("OMSetBlendState"), 3u);
  EXPECT_EQ(fakeDevice().count("CreateBlendState"), 2u) << "Default is kept";
}

// The last key is remembered per slot and per stage. Slot 1 skips its repeat, but the same key in
// slot 0 of the vertex stage still has to be bound. All of these binds share one sampler object.
TEST_F(StateCaches, SamplerSlotsAreTrackedSeparately) {
  const SamplerState k = SamplerState::ClampLinear;
  sampler_.setPS(0, k);
  sampler_.setPS(1, k);
  sampler_.setPS(1, k);
  sampler_.setVS(0, k);
  EXPECT_EQ(ctx().count("PSSetSamplers"), 2u);
  EXPECT_EQ(ctx().count("VSSetSamplers"), 1u);
  EXPECT_EQ(fakeDevice().count("CreateSamplerState"), 1u);
  EXPECT_EQ(ctx().sampler(gpu::ShaderStage::Pixel, 1)->desc().filter, gpu::Filter::MinMagMipLinear);
  // An index past the last slot must be dropped without reaching the context, so the count stays
  // at 2.
  sampler_.setPS(8, k);
  EXPECT_EQ(ctx().count("PSSetSamplers"), 2u) << "slot 8 is out of range";
}

// The extra flags are part of what identifies a state. If the cache compared the key alone, the
// second call would be skipped and the blended state would stay bound for opaque draws.
TEST_F(StateCaches, OpaqueBlendsAndLevelZeroSamplersAreStatesOfTheirOwn) {
  blend_.set(BlendState::Default);
  blend_.set(BlendState::Default, true);
  blend_.set(BlendState::Default, true);
  EXPECT_EQ(ctx().count("OMSetBlendState"), 2u);
  ASSERT_TRUE(ctx().blendState());
  EXPECT_FALSE(ctx().blendState()->desc().renderTarget[0].blendEnable);
  EXPECT_EQ(ctx().blendState()->desc().renderTarget[0].renderTargetWriteMask, 0x7);
  // The third variant of the same key allows alpha to be written as well, so the mask grows from
  // 0x7 to 0xF.
  blend_.set(BlendState::Default, true, true);
  EXPECT_EQ(ctx().blendState()->desc().renderTarget[0].renderTargetWriteMask, 0xF) << "the target's alpha unseen";
  blend_.set(BlendState::Default, true);
  EXPECT_EQ(ctx().blendState()->desc().renderTarget[0].renderTargetWriteMask, 0x7);
  blend_.set(BlendState::Default);
  EXPECT_TRUE(ctx().blendState()->desc().renderTarget[0].blendEnable);
  // Three variants were created: usual, opaque, and opaque with alpha unseen. Six calls led to
  // five binds, because only the immediate repeat was skipped and going back to an earlier variant
  // reuses its object.
  EXPECT_EQ(fakeDevice().count("CreateBlendState"), 3u);
  EXPECT_EQ(ctx().count("OMSetBlendState"), 5u);

  sampler_.setPS(0, SamplerState::RepeatNearest);
  sampler_.setPS(0, SamplerState::RepeatNearest, true);
  EXPECT_EQ(ctx().count("PSSetSamplers"), 2u);
  EXPECT_EQ(ctx().sampler(gpu::ShaderStage::Pixel, 0)->desc().maxLOD, 0.0f);
  // Going back to the usual variant has to restore the open level range. Leaving the level-zero
  // sampler bound would keep later textures on their first level.
  sampler_.setPS(0, SamplerState::RepeatNearest);
  EXPECT_EQ(ctx().sampler(gpu::ShaderStage::Pixel, 0)->desc().maxLOD, FLT_MAX);
  EXPECT_EQ(fakeDevice().count("CreateSamplerState"), 2u);
}

// The rasterizer cache is bounded. 1024 different keys fit, and the next new one empties the map
// before it is stored, which leaves a size of 1.
TEST_F(StateCaches, RasterizerMapEmptiesAt1024) {
  // Each bias from 0 to 1023 makes a different key, and 5000 lies outside that range, so it can't
  // hit an existing entry.
  for (int32 bias = 0; bias < 1024; ++bias) rasterizer_.set(RasterizerState(7, bias));
  EXPECT_EQ(rasterizer_.size(), 1024u);
  rasterizer_.set(RasterizerState(7, 5000));
  EXPECT_EQ(rasterizer_.size(), 1u);
  const size_t created = fakeDevice().count("CreateRasterizerState");
  // Bias 3 was stored by the loop. Needing a new object for it now proves that the old entries are
  // really gone.
  rasterizer_.set(RasterizerState(7, 3));
  EXPECT_EQ(fakeDevice().count("CreateRasterizerState"), created + 1);
  EXPECT_EQ(rasterizer_.size(), 2u);
}

// Unlike the rasterizer map, the blend map has no limit at 1024. One more key than that is added
// and all of them must still be present.
TEST_F(StateCaches, BlendKeysAreAllKept) {
  size_t n = 0;
  for (uint32 src = 1; src <= 19 && n < 1025; ++src)
    for (uint32 dest = 1; dest <= 19 && n < 1025; ++dest)
      for (uint32 op = 1; op <= 5 && n < 1025; ++op) {
        // Values 12 and 13 are a gap in Direct3D's blend factors. That leaves 17 * 17 * 5 = 1445
        // valid combinations, enough to reach 1025 distinct keys.
        if (src == 12 || src == 13 || dest == 12 || dest == 13) continue;
        blend_.set(BlendState(true, src, dest, op, false, Number(B::Zero), Number(B::One), Number(Op::Add)));
        ++n;
      }
  ASSERT_EQ(n, 1025u);
  EXPECT_EQ(blend_.size(), 1025u);
}

// The two keys differ only in the stencil word's bits under 0xF0. The cache goes by the whole key,
// so they must not share an entry.
TEST_F(StateCaches, StencilOnlyFlagMakesItsOwnEntry) {
  const DepthStencilState a(DepthStencilState::DepthOff, DepthStencilState::StencilIncrement);
  const DepthStencilState b(DepthStencilState::DepthOff, DepthStencilState::StencilIncrement & ~0xF0u);
  depth_.set(a);
  depth_.set(b);
  EXPECT_EQ(depth_.size(), 2u);
  EXPECT_EQ(fakeDevice().count("CreateDepthStencilState"), 2u);
}

// A reference set before any state is only remembered, and it goes out with the first state that
// is applied. Direct3D takes the state and the reference in one call, so changing 5 to 7 later
// binds the current state again, while repeating 5 does nothing.
TEST_F(StateCaches, StencilReference) {
  depth_.setStencilRef(5);
  EXPECT_EQ(ctx().count("OMSetDepthStencilState"), 0u) << "nothing applied yet";
  depth_.set(DepthStencilState::Default2D);
  EXPECT_EQ(ctx().stencilRef(), 5u);
  depth_.setStencilRef(5);
  EXPECT_EQ(ctx().count("OMSetDepthStencilState"), 1u);
  depth_.setStencilRef(7);
  EXPECT_EQ(ctx().count("OMSetDepthStencilState"), 2u);
  EXPECT_EQ(ctx().stencilRef(), 7u);
}

TEST_F(StateCaches, InvalidKeysFailAndApplyNothing) {
  blend_.set(BlendState::Default);
  // The bound state is kept for comparison, to show that a rejected key leaves the previous state
  // in place.
  const auto applied = ctx().blendState();
  // The second key fills a five-bit field with 31, beyond the highest blend factor of 19. The
  // third uses a colour factor in the alpha equation, which Direct3D 11 doesn't accept.
  const BlendState badBlends[] = {BlendState(0x22082600), BlendState(0x22082629 | 31u << 3),
                                  BlendState(true, Number(B::SrcAlpha), Number(B::InvSrcAlpha), Number(Op::Add), false,
                                             Number(B::SrcColor), Number(B::One), Number(Op::Add))};
  for (const BlendState& bad : badBlends) blend_.set(bad);
  EXPECT_EQ(ctx().count("OMSetBlendState"), 1u);
  EXPECT_EQ(ctx().blendState(), applied);
  EXPECT_EQ(blend_.size(), 1u);

  rasterizer_.set(RasterizerState(12, 0));        // fill mode 0
  depth_.set(DepthStencilState(0, 0x11811000));   // comparison 0
  sampler_.setPS(0, SamplerState(0x10000000, 0)); // address mode 0
  sampler_.setPS(0, SamplerState(0x11170111, 0)); // anisotropy 17
  EXPECT_EQ(ctx().count("RSSetState"), 0u);
  EXPECT_EQ(ctx().count("OMSetDepthStencilState"), 0u);
  EXPECT_EQ(ctx().count("PSSetSamplers"), 0u);
  // Rejected keys must not be stored, otherwise a later lookup would find an entry without a
  // usable state.
  EXPECT_EQ(rasterizer_.size() + depth_.size() + sampler_.size(), 0u);
  // A good key afterwards still goes through.
  sampler_.setPS(0, SamplerState::RepeatLinear);
  // Slot 0 was the target of both rejected samplers. The single bind shows that their failure
  // didn't stop the slot from taking a valid key.
  EXPECT_EQ(ctx().count("PSSetSamplers"), 1u);
}

// Each call goes straight to the context, even with the same rectangle. The input is position and
// size while the context holds edges, so right is 10 + 30 = 40 and bottom is 20 + 40 = 60.
TEST_F(StateCaches, ScissorRectIsNotCached) {
  rasterizer_.setScissorRect({10, 20, 30, 40});
  rasterizer_.setScissorRect({10, 20, 30, 40});
  EXPECT_EQ(ctx().count("RSSetScissorRects"), 2u);
  EXPECT_EQ(ctx().scissorRect().right, 40);
  EXPECT_EQ(ctx().scissorRect().bottom, 60);
}

} // namespace
} // namespace tlv
