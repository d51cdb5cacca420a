// The GPU layer on both back ends: the recording fake and OpenGL on llvmpipe (EGL surfaceless).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "ReadBack.hpp"
#include "ScopedEnv.hpp"
#include "platform/GpuTestShaders.hpp"
#include "platform/gpu/Formats.hpp"
#include "platform/gpu/ShaderContainer.hpp"
#include "platform/gpu/fake/FakeBackend.hpp"
#include "platform/gpu/gl/GLBackend.hpp"

namespace tlv::gpu {
namespace {

using gputest::ColorVertex;

// Sends the same requests to the recording fake and to OpenGL and compares the bytes that come
// back; cases that depend on drawn pixels are skipped or cut short on the fake. The fixture makes
// a device, and its helpers create resources and bind pipelines on the one immediate context.
// State stays bound between draws, so the order of the calls in a case matters. Results return
// through a staging texture that is copied to, mapped and unmapped. The cases after the fixture's
// cover the shader container's bytes, the choice of back end, the front's checks, and the fake's
// clears and record-only mode.
enum class Kind { Fake, GL };

// Four bytes in the memory order of the R8G8B8A8 formats, so that read() can copy texels straight
// into it.
struct Pixel {
  uint8 r, g, b, a;
};

using Pixels = test::ReadBack<Pixel>;

// Each TEST_P below runs once for each Kind, with a device of its own.
class GpuLayer : public ::testing::TestWithParam<Kind> {
protected:
  void SetUp() override {
    // The fixture owns its fake, so calls and settings of one test do not reach the next. The
    // OpenGL back end is looked up by name and stays with the table that started it, which is why
    // backend_ is a plain pointer.
    if (GetParam() == Kind::Fake) {
      fake_ = std::make_unique<FakeBackend>();
      backend_ = fake_.get();
    } else {
      backend_ = BackendNamed("gl");
      ASSERT_TRUE(backend_);
    }
    device_ = gputest::MakeDevice(*backend_);
    ASSERT_TRUE(device_);
  }
  // The device is released here, while the back end that made it still exists.
  void TearDown() override { device_.reset(); }

  // The fake carries out clears, copies and maps on its texels but draws nothing, so expectations
  // about drawn pixels hold for OpenGL alone.
  bool rasterizes() const { return GetParam() == Kind::GL; }
  Context& ctx() { return device_->immediateContext(); }

  struct Target {
    Ref<Texture2D> texture;
    Ref<RenderTargetView> rtv;
  };
  // Both bind flags are set so that a case can draw into the texture and later sample it. A failed
  // creation is reported but does not stop the test, since GoogleTest's fatal checks cannot be
  // used in a function that returns a value.
  Target target(uint32 w, uint32 h, Format format = Format::R8G8B8A8_Unorm, uint32 samples = 1) {
    Texture2DDesc d;
    d.width = w;
    d.height = h;
    d.format = format;
    d.sampleDesc.count = samples;
    d.bindFlags = BindFlag::RenderTarget | BindFlag::ShaderResource;
    Target t;
    EXPECT_EQ(device_->createTexture2D(d, nullptr, &t.texture), Result::Ok);
    EXPECT_EQ(device_->createRenderTargetView(t.texture, nullptr, &t.rtv), Result::Ok);
    return t;
  }
  // Bound for depth alone by default; the shadow map case adds the shader flag so that it can
  // sample the result.
  Ref<Texture2D> depthTexture(uint32 w, uint32 h, Format format, uint32 bind = BindFlag::DepthStencil) {
    Texture2DDesc d;
    d.width = w;
    d.height = h;
    d.format = format;
    d.bindFlags = bind;
    Ref<Texture2D> tex;
    EXPECT_EQ(device_->createTexture2D(d, nullptr, &tex), Result::Ok);
    return tex;
  }
  // Without a description the view takes after the texture. The shadow map passes one because its
  // texture format is typeless and does not say how to read the bits.
  Ref<DepthStencilView> depthView(const Ref<Texture2D>& texture, const DepthStencilViewDesc* desc = nullptr) {
    Ref<DepthStencilView> dsv;
    EXPECT_EQ(device_->createDepthStencilView(texture, desc, &dsv), Result::Ok);
    return dsv;
  }
  Ref<DepthStencilView> depth(uint32 w, uint32 h, Format format = Format::D32_Float_S8X24_Uint) {
    return depthView(depthTexture(w, h, format));
  }
  // Copies through a staging texture: the rows of every pixel's bytes, packed.
  std::vector<uint8> readBytes(const Ref<Texture2D>& texture) {
    EXPECT_TRUE(texture);
    // Returns no bytes on failure, so callers that index the result should go through wordAt or
    // check the size first.
    if (!texture) return {};
    Texture2DDesc d = texture->desc();
    d.usage = Usage::Staging;
    // A staging texture may not have bind flags; TextureAndBufferCreationRules checks that such a
    // request is refused. Size and format stay as in the source so that the whole resource can be
    // copied.
    d.bindFlags = 0;
    d.cpuAccessFlags = CpuAccess::Read;
    Ref<Texture2D> staging;
    EXPECT_EQ(device_->createTexture2D(d, nullptr, &staging), Result::Ok);
    if (!staging) return {};
    ctx().copyResource(staging.get(), texture.get());
    MappedSubresource m;
    const Result mapped = ctx().map(staging.get(), 0, MapType::Read, 0, &m);
    EXPECT_EQ(mapped, Result::Ok);
    if (mapped != Result::Ok) return {};
    const uint32 row = d.width * BytesPerPixel(d.format);
    std::vector<uint8> out(static_cast<size_t>(row) * d.height);
    // Rows are copied one by one because the mapped row pitch can be longer than the row's own
    // bytes; the fake even has a setting for it, rowAlignment.
    for (uint32 y = 0; y < d.height; ++y)
      std::memcpy(&out[static_cast<size_t>(y) * row], static_cast<uint8*>(m.data) + static_cast<size_t>(y) * m.rowPitch,
                  row);
    // The mapped pointer is good only until this call, so the bytes have been moved to out by now.
    ctx().unmap(staging.get(), 0);
    return out;
  }
  // Copies through a staging texture and maps it for reading.
  Pixels read(const Ref<Texture2D>& texture) {
    // Meant for formats of four bytes per texel. Wider texels would be split over several Pixels,
    // so the cases on float formats use readBytes and wordAt.
    const std::vector<uint8> bytes = readBytes(texture);
    std::vector<Pixel> out(bytes.size() / sizeof(Pixel));
    // An empty vector may hand out a null pointer, which memcpy does not accept even for zero
    // bytes.
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(Pixel));
    return Pixels(std::move(out));
  }
  Ref<VertexShader> vertexShader(const std::vector<uint8>& code) {
    Ref<VertexShader> shader;
    EXPECT_EQ(device_->createVertexShader(code.data(), code.size(), &shader), Result::Ok);
    return shader;
  }
  Ref<PixelShader> pixelShader(const std::vector<uint8>& code) {
    Ref<PixelShader> shader;
    EXPECT_EQ(device_->createPixelShader(code.data(), code.size(), &shader), Result::Ok);
    return shader;
  }
  Ref<ShaderResourceView> view(const Ref<Texture2D>& texture, const ShaderResourceViewDesc* desc = nullptr) {
    Ref<ShaderResourceView> srv;
    EXPECT_EQ(device_->createShaderResourceView(texture, desc, &srv), Result::Ok);
    return srv;
  }
  // An immutable buffer of the bytes given.
  Ref<Buffer> buffer(const void* data, uint32 size, uint32 bindFlags) {
    BufferDesc bd;
    bd.byteWidth = size;
    bd.usage = Usage::Immutable;
    bd.bindFlags = bindFlags;
    // An immutable buffer takes its contents at creation and cannot be written later, so the data
    // has to be passed here.
    const SubresourceData init{data, 0, 0};
    Ref<Buffer> b;
    EXPECT_EQ(device_->createBuffer(bd, &init, &b), Result::Ok);
    return b;
  }
  // A dynamic constant buffer of 16 bytes holding `values`.
  Ref<Buffer> constants(const float values[4]) {
    BufferDesc bd;
    // Sixteen bytes hold four floats and are the smallest size that meets the rule that constant
    // buffers are multiples of 16.
    bd.byteWidth = 16;
    bd.usage = Usage::Dynamic;
    bd.bindFlags = BindFlag::ConstantBuffer;
    bd.cpuAccessFlags = CpuAccess::Write;
    Ref<Buffer> b;
    EXPECT_EQ(device_->createBuffer(bd, nullptr, &b), Result::Ok);
    if (b) write(b, values);
    return b;
  }
  // Replaces the whole buffer. WriteDiscard gives up the old contents, so the full 16 bytes are
  // written. A failed map ends this helper but not the test that called it.
  void write(const Ref<Buffer>& b, const float values[4]) {
    MappedSubresource m;
    ASSERT_EQ(ctx().map(b.get(), 0, MapType::WriteDiscard, 0, &m), Result::Ok);
    std::memcpy(m.data, values, 16);
    ctx().unmap(b.get(), 0);
  }
  // Covers the entire target with depth 0 to 1, so clip space from -1 to 1 spans its full width
  // and height.
  void setViewport(const Target& t) {
    const Viewport vp{0, 0, static_cast<float>(t.texture->desc().width), static_cast<float>(t.texture->desc().height),
                      0, 1};
    ctx().rsSetViewports(1, &vp);
  }
  // Binds targets, viewport, shaders, layout and topology but leaves blend, rasterizer and depth
  // state as they are. Cases call it first and then replace single parts, such as the viewport or
  // the pixel shader; calling it later would undo those changes.
  void bindColorPipeline(const Target& t, const Ref<DepthStencilView>& dsv = nullptr) {
    const auto vsCode = gputest::ColorVS();
    vs_ = vertexShader(vsCode);
    ps_ = pixelShader(gputest::ColorPS());
    const auto elements = gputest::ColorLayout();
    // The layout is checked against the vertex shader's declared inputs, so the same shader bytes
    // are passed to both calls.
    ASSERT_EQ(device_->createInputLayout(elements.data(), 2, vsCode.data(), vsCode.size(), &layout_), Result::Ok);
    ctx().omSetRenderTargets(1, &t.rtv, dsv);
    setViewport(t);
    ctx().vsSetShader(vs_);
    ctx().psSetShader(ps_);
    ctx().iaSetInputLayout(layout_);
    ctx().iaSetPrimitiveTopology(Topology::TriangleList);
  }
  // Draws `n` vertices from a buffer of their own at input slot 0.
  void drawVertices(const ColorVertex* v, uint32 n) {
    const Ref<Buffer> vb = buffer(v, n * static_cast<uint32>(sizeof(ColorVertex)), BindFlag::VertexBuffer);
    const uint32 stride = sizeof(ColorVertex), offset = 0;
    ctx().iaSetVertexBuffers(0, 1, &vb, &stride, &offset);
    ctx().draw(n, 0);
  }
  // A quad from (x0, y0) to (x1, y1) in clip space, as two clockwise triangles on screen.
  void drawQuad(float x0, float y0, float x1, float y1, const float color[4], float z = 0.5f) {
    // The first triangle runs top left, top right, bottom left, which is clockwise with y pointing
    // up. Culling cases depend on this order.
    const ColorVertex v[6] = {
        {x0, y1, z, color[0], color[1], color[2], color[3]}, {x1, y1, z, color[0], color[1], color[2], color[3]},
        {x0, y0, z, color[0], color[1], color[2], color[3]}, {x0, y0, z, color[0], color[1], color[2], color[3]},
        {x1, y1, z, color[0], color[1], color[2], color[3]}, {x1, y0, z, color[0], color[1], color[2], color[3]},
    };
    drawVertices(v, 6);
  }
  // The full-screen triangle's pipeline into `out` with `ps` reading `source` at slot 0; each
  // draw(3, 0) after it is one pass.
  void bindFullScreen(const Target& out, const Ref<PixelShader>& ps, const Ref<ShaderResourceView>& source) {
    // Made on first use and kept, so several passes in one test share one shader.
    if (!fullScreenVs_) fullScreenVs_ = vertexShader(gputest::FullScreenVS());
    // No depth view is bound, so a depth texture can be read as source in the same pass.
    ctx().omSetRenderTargets(1, &out.rtv, nullptr);
    setViewport(out);
    ctx().vsSetShader(fullScreenVs_);
    ctx().psSetShader(ps);
    ctx().psSetShaderResources(0, 1, &source);
    // Without an input layout nothing is fetched from vertex buffers; the vertex shader has to
    // produce its three corners on its own.
    ctx().iaSetInputLayout(nullptr);
    ctx().iaSetPrimitiveTopology(Topology::TriangleList);
  }
  Ref<BlendState> blend(bool enable, Blend src, Blend dst) {
    BlendDesc d;
    d.renderTarget[0].blendEnable = enable;
    d.renderTarget[0].srcBlend = src;
    d.renderTarget[0].destBlend = dst;
    // Zero for the source and One for the target keep the target's alpha whatever the colour
    // factors are.
    d.renderTarget[0].srcBlendAlpha = Blend::Zero;
    d.renderTarget[0].destBlendAlpha = Blend::One;
    Ref<BlendState> s;
    EXPECT_EQ(device_->createBlendState(d, &s), Result::Ok);
    return s;
  }
  // A depth test by `func` with depth writes, or no depth test at all.
  Ref<DepthStencilState> depthTest(std::optional<Comparison> func) {
    DepthStencilDesc d;
    d.depthEnable = func.has_value();
    // With no function given, depthFunc keeps its valid default, because the description is
    // checked even when the test is off.
    if (func) d.depthFunc = *func;
    Ref<DepthStencilState> s;
    EXPECT_EQ(device_->createDepthStencilState(d, &s), Result::Ok);
    return s;
  }
  Ref<RasterizerState> rasterizer(CullMode cull, bool scissor = false) {
    RasterizerDesc d;
    d.cullMode = cull;
    d.scissorEnable = scissor;
    Ref<RasterizerState> s;
    EXPECT_EQ(device_->createRasterizerState(d, &s), Result::Ok);
    return s;
  }

  // Declared before device_ and the shaders, so it is destroyed after them.
  std::unique_ptr<FakeBackend> fake_;
  Backend* backend_ = nullptr;
  Ref<Device> device_;
  Ref<VertexShader> vs_;
  Ref<PixelShader> ps_;
  Ref<InputLayout> layout_;
  Ref<VertexShader> fullScreenVs_;
};

// One step of tolerance allows for rounding in shading or blending; cases pass 0 where the value
// must come through exactly.
void expectNear(Pixel p, int r, int g, int b, int a, int tolerance = 1) {
  EXPECT_NEAR(p.r, r, tolerance);
  EXPECT_NEAR(p.g, g, tolerance);
  EXPECT_NEAR(p.b, b, tolerance);
  EXPECT_NEAR(p.a, a, tolerance);
}

TEST_P(GpuLayer, ClearReadsBackEverywhere) {
  // An odd size makes a row of 37 x 4 = 148 bytes, so mistakes with row pitch or with swapped
  // width and height show up.
  auto t = target(37, 23);
  const float color[4] = {1.0f, 0.0f, 64.0f / 255.0f, 1.0f};
  ctx().clearRenderTargetView(t.rtv, color);
  for (const Pixel& p : read(t.texture)) expectNear(p, 255, 0, 64, 255, 0);
}

TEST_P(GpuLayer, ClearEncodesOnlySrgbTargets) {
  const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  auto unorm = target(4, 4, Format::R8G8B8A8_Unorm);
  auto srgb = target(4, 4, Format::R8G8B8A8_Unorm_SRGB);
  ctx().clearRenderTargetView(unorm.rtv, half);
  ctx().clearRenderTargetView(srgb.rtv, half);
  // Half of 255 is 127.5, stored as 128. The sRGB encoding of 0.5 is 188, and alpha is stored
  // without encoding in both targets.
  expectNear(read(unorm.texture)[5], 128, 128, 128, 128);
  expectNear(read(srgb.texture)[5], 188, 188, 188, 128);
}

TEST_P(GpuLayer, SrgbTargetSampledBackGivesTheLinearValue) {
  if (!rasterizes()) GTEST_SKIP() << "the fake does not draw";
  const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  auto srgb = target(8, 8, Format::R8G8B8A8_Unorm_SRGB);
  auto out = target(8, 8);
  ctx().clearRenderTargetView(srgb.rtv, half);
  // Sampling decodes the stored 188 to 0.5 again, and the plain target then stores 128. A missing
  // encode or decode would miss that value by far more than the tolerance.
  bindFullScreen(out, pixelShader(gputest::CopyPS()), view(srgb.texture));
  ctx().draw(3, 0);
  expectNear(read(out.texture)[27], 128, 128, 128, 255);
}

TEST_P(GpuLayer, QuadInTheTopHalfColoursRowZero) {
  if (!rasterizes()) GTEST_SKIP() << "the fake does not draw";
  auto t = target(16, 16);
  const float black[4] = {0, 0, 0, 1}, red[4] = {1, 0, 0, 1};
  ctx().clearRenderTargetView(t.rtv, black);
  bindColorPipeline(t);
  // Clip y from 0 to 1 is the upper half, rows 0 to 7. The reads below take rows 7 and 8 on both
  // sides of the edge, so an image kept with OpenGL's bottom row first would fail.
  drawQuad(-1, 0, 1, 1, red);
  const auto px = read(t.texture);
  expectNear(px[0], 255, 0, 0, 255, 0);
  expectNear(px[7 * 16 + 8], 255, 0, 0, 255, 0);
  expectNear(px[8 * 16 + 8], 0, 0, 0, 255, 0);
  expectNear(px[15 * 16], 0, 0, 0, 255, 0);
}

// A vertical ramp over the whole viewport (0 at its top edge, 1 at its bottom): each covered row
// holds the ramp at its centre, for viewports of any height at any top within the target.
TEST_P(GpuLayer, ViewportsShorterThanTheTargetKeepTheirRows) {
  if (!rasterizes()) GTEST_SKIP() << "the fake does not draw";
  const uint32 width = 4, height = 64;
  auto t = target(width, height);
  const float blue[4] = {0, 0, 1, 1};
  struct Case {
    float top, height;
  };
  for (const Case& c : {Case{0, 64}, Case{0, 32}, Case{0, 16}, Case{10, 20}, Case{5, 31}, Case{40, 24}, Case{3, 7}}) {
    SCOPED_TRACE(::testing::Message() << "viewport top " << c.top << " height " << c.height);
    ctx().clearRenderTargetView(t.rtv, blue);
    // This also sets a viewport over the full target, so the case's own viewport has to follow it.
    bindColorPipeline(t);
    const Viewport vp{0, c.top, static_cast<float>(width), c.height, 0, 1};
    ctx().rsSetViewports(1, &vp);
    // Red is 0 along the top edge and 1 along the bottom, and blue is 0 throughout, so blue in the
    // result marks rows the quad did not reach.
    const ColorVertex v[6] = {
        {-1, 1, 0.5f, 0, 0, 0, 1},  {1, 1, 0.5f, 0, 0, 0, 1}, {-1, -1, 0.5f, 1, 0, 0, 1},
        {-1, -1, 0.5f, 1, 0, 0, 1}, {1, 1, 0.5f, 0, 0, 0, 1}, {1, -1, 0.5f, 1, 0, 0, 1},
    };
    drawVertices(v, 6);
    const auto px = read(t.texture);
    for (uint32 y = 0; y < height; ++y) {
      const Pixel p = px[static_cast<size_t>(y) * width + 1];
      // Pixels are sampled at their centres. With top 10 and height 20, row 9 (9.5) is outside,
      // row 10 (10.5) holds 255 x 0.5 / 20 = 6.4, and row 29 (29.5) holds about 249.
      const float centre = static_cast<float>(y) + 0.5f;
      if (centre < c.top || centre >= c.top + c.height) {
        EXPECT_EQ(p.b, 255) << "row " << y << " outside the viewport";
        continue;
      }
      EXPECT_EQ(p.b, 0) << "row " << y << " inside the viewport";
      EXPECT_NEAR(p.r, 255.0 * (centre - c.top) / c.height, 1.0) << "row " << y;
    }
  }
}

TEST_P(GpuLayer, BlendingDefaultAndAdditive) {
  if (!rasterizes()) GTEST_SKIP() << "the fake does not draw";
  struct Case {
    const char* name;
    Blend src, dst;
    int r, b;
  };
  // Red at alpha 0.5 over blue: red adds 1 x 0.5, stored as 128. Blue keeps 1 - 0.5, also 128,
  // with InvSrcAlpha and its full 255 with One.
  const Case cases[] = {{"alpha", Blend::SrcAlpha, Blend::InvSrcAlpha, 128, 128},
                        {"additive", Blend::SrcAlpha, Blend::One, 128, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = target(8, 8);
    const float blue[4] = {0, 0, 1, 1}, red[4] = {1, 0, 0, 0.5f};
    ctx().clearRenderTargetView(t.rtv, blue);
    bindColorPipeline(t);
    ctx().omSetBlendState(blend(true, c.src, c.dst), nullptr, 0xFFFFFFFF);
    drawQuad(-1, -1, 1, 1, red);
    // The target's alpha is kept (alpha factors ZERO and ONE).
    expectNear(read(t.texture)[9], c.r, 0, c.b, 255);
  }
}

TEST_P(GpuLayer, DepthTestAfterAClearToZero) {
  if (!rasterizes()) GTEST_SKIP() << "the fake does not draw";
  struct Case {
    Comparison func;
    bool drawn;
  };
  for (const Case c : {Case{Comparison::GreaterEqual, true}, Case{Comparison::Less, false}}) {
    SCOPED_TRACE(Number(c.func));
    auto t = target(8, 8);
    auto dsv = depth(8, 8);
    const float black[4] = {0, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    ctx().clearRenderTargetView(t.rtv, black);
    // Zero is the depth that GREATER_EQUAL passes over and LESS cannot beat: the quad at 0.5
    // passes 0.5 >= 0 and fails 0.5 < 0.
    ctx().clearDepthStencilView(dsv, ClearFlag::Depth | ClearFlag::Stencil, 0.0f, 0);
    bindColorPipeline(t, dsv);
    ctx().omSetDepthStencilState(depthTest(c.func), 0);
    drawQuad(-1, -1, 1, 1, green, 0.5f);
    expectNear(read(t.texture)[20], 0, c.drawn ? 255 : 0, 0, 255, 0);
  }
}

TEST_P(GpuLayer, BackFacesAreThoseCounterClockwiseOnScreen) {
  if (!rasterizes()) GTEST_SKIP() << "the fake does not draw";
  auto t = target(8, 8);
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  bindColorPipeline(t);
  struct Case {
    CullMode cull;
    bool drawn;
  };
  // The same clockwise quad is drawn in each case, so it disappears only when front faces are
  // culled.
  for (const Case c : {Case{CullMode::Back, true}, Case{CullMode::Front, false}, Case{CullMode::None, true}}) {
    SCOPED_TRACE(Number(c.cull));
    ctx().clearRenderTargetView(t.rtv, black);
    ctx().rsSetState(rasterizer(c.cull));
    drawQuad(-1, -1, 1, 1, white); // clockwise on screen
    expectNear(read(t.texture)[27], c.drawn ? 255 : 0, c.drawn ? 255 : 0, c.drawn ? 255 : 0, 255, 0);
  }
}

TEST_P(GpuLayer, ClearsIgnoreScissorAndWriteMasks) {
  auto t = target(8, 8);
  bindColorPipeline(t);
  RasterizerDesc rd;
  rd.scissorEnable = true;
  Ref<RasterizerState> rs;
  ASSERT_EQ(device_->createRasterizerState(rd, &rs), Result::Ok);
  ctx().rsSetState(rs);
  const ScissorRect sr{0, 0, 1, 1};
  ctx().rsSetScissorRects(1, &sr);
  BlendDesc bd;
  // A zero mask stops draws from writing any channel; together with the 1 x 1 scissor it tests two
  // limits a clear has to ignore.
  bd.renderTarget[0].renderTargetWriteMask = 0;
  Ref<BlendState> bs;
  ASSERT_EQ(device_->createBlendState(bd, &bs), Result::Ok);
  ctx().omSetBlendState(bs, nullptr, 0xFFFFFFFF);
  const float white[4] = {1, 1, 1, 1};
  // The draw makes the back end put the scissor and the mask into effect before the clear.
  // OpenGL's own clear obeys both, so the back end has to lift them for the clear to cover the
  // target.
  if (rasterizes()) drawQuad(-1, -1, 1, 1, white); // applies the masks
  const float green[4] = {0, 1, 0, 1};
  ctx().clearRenderTargetView(t.rtv, green);
  const auto px = read(t.texture);
  // Pixel 0 lies inside the scissor and would show the mask's effect; pixel 63 lies outside and
  // would show the scissor's.
  expectNear(px[0], 0, 255, 0, 255, 0);
  expectNear(px[63], 0, 255, 0, 255, 0);
}

// A clear limited to rectangles (clipped to the target, empty ones skipped) gives the pixels
// inside them the bytes of a whole clear and leaves the others as they were: over a clear still to
// be carried out, for colour targets of each kind (sRGB included) and for depth with stencil; frame
// after frame with the rectangles moving. A request the checks refuse clears nothing.
TEST_P(GpuLayer, RectangleClearsGiveTheWholeClearsBytesInsideAlone) {
  const uint32 w = 37, h = 23;
  // Left, top, right, bottom, with right and bottom excluded. They are a plain block, one that
  // runs past the right and bottom edges, one of zero width, and a single column of full height.
  const ScissorRect rects[] = {{3, 2, 10, 9}, {30, 17, 50, 40}, {5, 5, 5, 9}, {12, 0, 13, 23}};
  // Works out membership pixel by pixel and independently of the clear under test. Only pixels of
  // the target are asked for, so no clipping is needed here.
  const auto inside = [&](uint32 x, uint32 y, int32 shift) {
    for (const ScissorRect& r : rects)
      if (static_cast<int32>(x) >= r.left + shift && static_cast<int32>(x) < r.right + shift &&
          static_cast<int32>(y) >= r.top && static_cast<int32>(y) < r.bottom)
        return true;
    return false;
  };
  // Moves the rectangles sideways only. At a shift of 8 the second starts at column 38, wholly
  // outside a target 37 wide.
  const auto shifted = [&](int32 shift) {
    std::vector<ScissorRect> out;
    for (const ScissorRect& r : rects) out.push_back({r.left + shift, r.top, r.right + shift, r.bottom});
    return out;
  };
  // Compares `bytes` pixel by pixel with the whole clears `in` and `out` of the same target.
  const auto expectRects = [&](const std::vector<uint8>& bytes, const std::vector<uint8>& in,
                               const std::vector<uint8>& out, int32 shift) {
    ASSERT_EQ(bytes.size(), in.size());
    ASSERT_EQ(bytes.size(), out.size());
    // Derived from the data, so one comparison serves texels of four and of eight bytes.
    const size_t bpp = bytes.size() / (w * h);
    // Mismatches are counted and reported once, which keeps a broken clear from printing hundreds
    // of failures.
    size_t wrong = 0, cleared = 0;
    for (uint32 y = 0; y < h; ++y)
      for (uint32 x = 0; x < w; ++x) {
        const size_t at = (static_cast<size_t>(y) * w + x) * bpp;
        const bool want = inside(x, y, shift);
        cleared += want;
        wrong += std::memcmp(&bytes[at], want ? &in[at] : &out[at], bpp) != 0;
      }
    EXPECT_EQ(wrong, 0u);
    // Ensures that the rectangles did cover something. The smallest cover is 72 pixels, at a shift
    // of 8: 7 x 7 from the first rectangle and 23 from the column.
    EXPECT_GT(cleared, 60u);
  };
  struct ColourCase {
    Format format;
    float first[4], then[4];
  };
  // The expected bytes are taken from whole clears of the same format, so the colours may include
  // negative and large floats and values that sRGB has to round.
  const ColourCase colours[] = {
      {Format::R8G8B8A8_Unorm, {0.1f, 0.2f, 0.3f, 1.0f}, {0.9f, 0.5f, 0.25f, 0.5f}},
      {Format::R8G8B8A8_Unorm_SRGB, {0.7f, 0.2f, 0.9f, 1.0f}, {0.0435f, 0.0865f, 0.1294f, 0.37f}},
      {Format::R8G8B8A8_Unorm_SRGB, {0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.0031f, 0.999f, 1.0f}},
      {Format::R16G16B16A16_Float, {0, 0, 0, 0}, {0.33f, -2.5f, 100.0f, 1.0f}},
      {Format::R32_Float, {1, 0, 0, 0}, {0.123456f, 0, 0, 0}},
  };
  for (const ColourCase& c : colours) {
    SCOPED_TRACE(::testing::Message() << "format " << Number(c.format));
    auto whole = target(w, h, c.format);
    ctx().clearRenderTargetView(whole.rtv, c.then);
    const std::vector<uint8> in = readBytes(whole.texture);
    ctx().clearRenderTargetView(whole.rtv, c.first);
    const std::vector<uint8> out = readBytes(whole.texture);
    // A second texture is used so that the reference clears and their readbacks have no influence
    // on the one under test.
    auto t = target(w, h, c.format);
    for (int32 frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(::testing::Message() << "frame " << frame);
      // Nothing reads the target between this clear and the rectangle clear, so the back end may
      // still be holding the first one back.
      ctx().clearRenderTargetView(t.rtv, c.first);
      const std::vector<ScissorRect> r = shifted(4 * frame);
      ASSERT_TRUE(ctx().clearRenderTargetViewRects(t.rtv, c.then, r.data(), static_cast<uint32>(r.size())));
      expectRects(readBytes(t.texture), in, out, 4 * frame);
    }
  }
  struct DepthCase {
    Format format;
    float first, then;
    uint8 firstStencil, thenStencil;
  };
  const DepthCase depths[] = {{Format::D32_Float_S8X24_Uint, 1.0f, 0.0f, 0x5A, 0},
                              {Format::D32_Float_S8X24_Uint, 0.0f, 0.625f, 0, 1},
                              {Format::D24_Unorm_S8_Uint, 0.25f, 1.0f, 3, 0xFF}};
  for (const DepthCase& c : depths) {
    SCOPED_TRACE(::testing::Message() << "format " << Number(c.format) << ", depth " << c.then);
    // Both parts are cleared together, in the reference and in the rectangles, so the texels can
    // be compared as whole byte groups.
    const uint32 both = ClearFlag::Depth | ClearFlag::Stencil;
    const Ref<Texture2D> whole = depthTexture(w, h, c.format);
    const Ref<DepthStencilView> wholeView = depthView(whole);
    ctx().clearDepthStencilView(wholeView, both, c.then, c.thenStencil);
    const std::vector<uint8> in = readBytes(whole);
    ctx().clearDepthStencilView(wholeView, both, c.first, c.firstStencil);
    const std::vector<uint8> out = readBytes(whole);
    const Ref<Texture2D> t = depthTexture(w, h, c.format);
    const Ref<DepthStencilView> dsv = depthView(t);
    for (int32 frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(::testing::Message() << "frame " << frame);
      ctx().clearDepthStencilView(dsv, both, c.first, c.firstStencil);
      // Moving left gives negative coordinates: at a shift of -6 the first rectangle runs from -3
      // to 4 and must be clipped to columns 0 to 3.
      const std::vector<ScissorRect> r = shifted(-3 * frame);
      ASSERT_TRUE(
          ctx().clearDepthStencilViewRects(dsv, both, c.then, c.thenStencil, r.data(), static_cast<uint32>(r.size())));
      expectRects(readBytes(t), in, out, -3 * frame);
    }
  }

  auto t = target(w, h);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1}, red[4] = {1, 0, 0, 1};
  ctx().clearRenderTargetView(t.rtv, grey);
  const std::vector<uint8> before = readBytes(t.texture);
  // Its right edge is less than its left, which is refused. Equal edges, as in rects[2], make an
  // empty rectangle, which is accepted.
  const ScissorRect insideOut{10, 5, 4, 9};
  // One rectangle more than a single request may hold.
  const std::vector<ScissorRect> many(Context::MaxClearRects + 1, ScissorRect{0, 0, 1, 1});
  EXPECT_FALSE(ctx().clearRenderTargetViewRects(t.rtv, nullptr, rects, 1));
  EXPECT_FALSE(ctx().clearRenderTargetViewRects(nullptr, red, rects, 1));
  EXPECT_FALSE(ctx().clearRenderTargetViewRects(t.rtv, red, nullptr, 1));
  EXPECT_FALSE(ctx().clearRenderTargetViewRects(t.rtv, red, &insideOut, 1));
  EXPECT_FALSE(ctx().clearRenderTargetViewRects(t.rtv, red, many.data(), static_cast<uint32>(many.size())));
  // A null list is valid when the count is zero; the call succeeds and has nothing to do.
  EXPECT_TRUE(ctx().clearRenderTargetViewRects(t.rtv, red, nullptr, 0));
  EXPECT_TRUE(ctx().clearRenderTargetViewRects(t.rtv, red, &rects[2], 1)) << "empty: nothing to clear";
  // One comparison covers the refused and the empty requests above, none of which may touch a
  // pixel.
  EXPECT_EQ(readBytes(t.texture), before);
}

TEST_P(GpuLayer, ScissorClipsDraws) {
  if (!rasterizes()) GTEST_SKIP() << "the fake does not draw";
  auto t = target(8, 8);
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  ctx().clearRenderTargetView(t.rtv, black);
  bindColorPipeline(t);
  // The rectangle takes effect only because this state enables scissoring; setting it alone would
  // clip nothing.
  ctx().rsSetState(rasterizer(CullMode::None, true));
  const ScissorRect sr{2, 1, 4, 3}; // rows 1 and 2 from the top, columns 2 and 3
  ctx().rsSetScissorRects(1, &sr);
  drawQuad(-1, -1, 1, 1, white);
  // Two reads fall on opposite corners of the 2 x 2 block, the others just above, below and to the
  // right of it, so an edge that is off by one or a flipped y shows.
  const auto px = read(t.texture);
  expectNear(px[1 * 8 + 2], 255, 255, 255, 255, 0);
  expectNear(px[2 * 8 + 3], 255, 255, 255, 255, 0);
  expectNear(px[0 * 8 + 2], 0, 0, 0, 255, 0);
  expectNear(px[3 * 8 + 3], 0, 0, 0, 255, 0);
  expectNear(px[1 * 8 + 4], 0, 0, 0, 255, 0);
}

TEST_P(GpuLayer, PixelShaderWithoutOutputLeavesTheTarget) {
  if (!rasterizes()) GTEST_SKIP() << "the fake does not draw";
  auto t = target(8, 8);
  const float blue[4] = {0, 0, 1, 1}, white[4] = {1, 1, 1, 1};
  ctx().clearRenderTargetView(t.rtv, blue);
  bindColorPipeline(t);
  // Replaces the pixel shader after the pipeline has been bound; the quad still covers the target,
  // so unchanged blue shows that the missing output wrote nothing.
  ctx().psSetShader(pixelShader(gputest::NoOutputPS()));
  drawQuad(-1, -1, 1, 1, white);
  expectNear(read(t.texture)[10], 0, 0, 255, 255, 0);
}

TEST_P(GpuLayer, IndexedDrawWithBaseVertexAndConstantBuffer) {
  if (!rasterizes()) GTEST_SKIP() << "the fake does not draw";
  auto t = target(8, 8);
  const float black[4] = {0, 0, 0, 1};
  ctx().clearRenderTargetView(t.rtv, black);
  bindColorPipeline(t);
  ctx().psSetShader(pixelShader(gputest::ConstantColorPS()));
  const float yellow[4] = {1, 1, 0, 1};
  const Ref<Buffer> cb = constants(yellow);
  ctx().psSetConstantBuffers(0, 1, &cb);
  // Four junk vertices, then the quad: the base vertex skips the junk.
  std::vector<ColorVertex> v(4, ColorVertex{5, 5, 0, 0, 0, 0, 0});
  for (auto [x, y] : {std::pair{-1.f, -1.f}, {-1.f, 1.f}, {1.f, 1.f}, {1.f, -1.f}})
    v.push_back({x, y, 0.5f, 0, 0, 0, 1});
  const Ref<Buffer> vb = buffer(v.data(), static_cast<uint32>(v.size() * sizeof(ColorVertex)), BindFlag::VertexBuffer);
  // The two leading nines are skipped by the start index. If they were used, 9 + 4 = 13 would lie
  // past the eight vertices.
  const uint32 indices[] = {9, 9, 0, 1, 2, 0, 2, 3};
  const Ref<Buffer> ib = buffer(indices, sizeof indices, BindFlag::IndexBuffer);
  const uint32 stride = sizeof(ColorVertex), offset = 0;
  ctx().iaSetVertexBuffers(0, 1, &vb, &stride, &offset);
  ctx().iaSetIndexBuffer(ib, Format::R32_Uint, 0);
  ctx().rsSetState(rasterizer(CullMode::None));
  // Six indices from position 2, with 4 added to each: index 0 fetches vertex 4, the first corner
  // of the quad.
  ctx().drawIndexed(6, 2, 4);
  for (const Pixel& p : read(t.texture)) expectNear(p, 255, 255, 0, 255, 0);
}

TEST_P(GpuLayer, InstancesStepTheirOwnBuffer) {
  if (!rasterizes()) GTEST_SKIP() << "the fake does not draw";
  auto t = target(8, 8);
  const float black[4] = {0, 0, 0, 1};
  ctx().clearRenderTargetView(t.rtv, black);
  bindColorPipeline(t);
  const auto vsCode = gputest::InstancedVS();
  const Ref<VertexShader> vs = vertexShader(vsCode);
  auto elements = gputest::ColorLayout();
  // The element reads slot 1 and advances once per instance, while the two colour elements keep
  // advancing per vertex.
  elements.push_back({"OFFSET", 0, Format::R32G32_Float, 1, 0, InputClass::PerInstance, 1});
  Ref<InputLayout> layout;
  ASSERT_EQ(device_->createInputLayout(elements.data(), 3, vsCode.data(), vsCode.size(), &layout), Result::Ok);
  const float offsets[] = {0.0f, 0.0f, 1.0f, 0.0f}; // the second instance one half to the right
  const Ref<Buffer> instances = buffer(offsets, sizeof offsets, BindFlag::VertexBuffer);
  // Two floats for each instance make a stride of 8 bytes.
  const uint32 stride = 8, offset = 0;
  ctx().iaSetVertexBuffers(1, 1, &instances, &stride, &offset);
  // The shader and the layout from bindColorPipeline are replaced together, since a layout is made
  // for the inputs of a particular shader.
  ctx().vsSetShader(vs);
  ctx().iaSetInputLayout(layout);
  // The left quarter, drawn twice: columns 0-1 and 4-5.
  const ColorVertex v[6] = {{-1, -1, 0.5f, 1, 1, 1, 1},    {-1, 1, 0.5f, 1, 1, 1, 1}, {-0.5f, -1, 0.5f, 1, 1, 1, 1},
                            {-0.5f, -1, 0.5f, 1, 1, 1, 1}, {-1, 1, 0.5f, 1, 1, 1, 1}, {-0.5f, 1, 0.5f, 1, 1, 1, 1}};
  const Ref<Buffer> vb = buffer(v, sizeof v, BindFlag::VertexBuffer);
  const uint32 vstride = sizeof(ColorVertex);
  ctx().iaSetVertexBuffers(0, 1, &vb, &vstride, &offset);
  ctx().rsSetState(rasterizer(CullMode::None));
  // Both instances read the same six vertices; the offset of 1.0 is half of clip space, or four
  // columns of eight.
  ctx().drawInstanced(6, 2, 0, 0);
  const auto px = read(t.texture);
  expectNear(px[3 * 8 + 1], 255, 255, 255, 255, 0);
  expectNear(px[3 * 8 + 4], 255, 255, 255, 255, 0);
  expectNear(px[3 * 8 + 2], 0, 0, 0, 255, 0);
  expectNear(px[3 * 8 + 7], 0, 0, 0, 255, 0);
}

TEST_P(GpuLayer, MultisampledTargetResolvesThroughAShader) {
  uint32 levels = 0;
  ASSERT_EQ(device_->checkMultisampleQualityLevels(Format::R8G8B8A8_Unorm, 4, &levels), Result::Ok);
  ASSERT_GE(levels, 1u);
  auto ms = target(8, 8, Format::R8G8B8A8_Unorm, 4);
  ASSERT_TRUE(ms.texture);
  // No view description was passed, so the multisampled dimension must have been taken from the
  // texture's sample count.
  EXPECT_EQ(ms.rtv->desc().viewDimension, RtvDimension::Texture2DMS);
  // The fake ends here without a skip, because the creation checks above have already counted for
  // it.
  if (!rasterizes()) return;
  const float color[4] = {0.0f, 1.0f, 0.5f, 1.0f};
  // The samples in a pixel get the same colour, so resolving them must return the clear colour,
  // with 0.5 stored as 128.
  ctx().clearRenderTargetView(ms.rtv, color);
  auto out = target(8, 8);
  bindFullScreen(out, pixelShader(gputest::Resolve4PS()), view(ms.texture));
  ctx().draw(3, 0);
  expectNear(read(out.texture)[12], 0, 255, 128, 255);
}

// A 16 x 16 texture of five levels, each one colour, read by a 4 x 4 pass (two levels down): a
// sampler of any filter whose level of detail may not pass 0 reads level 0, others level 2.
TEST_P(GpuLayer, SamplersClampedToLevelZeroReadItWhereTheTextureIsMinified) {
  Texture2DDesc d;
  d.width = d.height = 16;
  d.mipLevels = 5;
  d.format = Format::R8G8B8A8_Unorm;
  d.bindFlags = BindFlag::ShaderResource;
  // As little-endian words the lowest byte is red, so the levels are red, green, blue, yellow and
  // white.
  const uint32 levelColours[5] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu, 0xFFFFFFFFu};
  std::vector<std::vector<uint32>> texels;
  std::vector<SubresourceData> data;
  for (uint32 k = 0; k < 5; ++k) {
    const uint32 side = 16u >> k;
    texels.emplace_back(size_t{side} * side, levelColours[k]);
    // The pointer stays valid while texels grows: moving an inner vector keeps its storage where
    // it is. The levels are 16, 8, 4, 2 and 1 texels wide, four bytes each.
    data.push_back({texels.back().data(), side * 4, 0});
  }
  Ref<Texture2D> texture;
  ASSERT_EQ(device_->createTexture2D(d, data.data(), &texture), Result::Ok);
  // On the fake the case checks that a texture with data for five levels can be created.
  if (!rasterizes()) return;
  const auto out = target(4, 4);
  bindFullScreen(out, pixelShader(gputest::CopyPS()), view(texture));
  struct Case {
    const char* what;
    Filter filter;
    float maxLOD;
    uint32 expected;
  };
  // Sixteen texels over four pixels is a ratio of 4, hence level log2(4) = 2 if the sampler allows
  // it. A maximum of 1 stops at level 1; 0 or less stays at level 0.
  const Case cases[] = {
      {"point, clamped", Filter::MinMagMipPoint, 0.0f, levelColours[0]},
      {"linear, clamped", Filter::MinMagMipLinear, 0.0f, levelColours[0]},
      {"point, negative maximum", Filter::MinMagMipPoint, -1.0f, levelColours[0]},
      {"point", Filter::MinMagMipPoint, 1000.0f, levelColours[2]},
      {"linear", Filter::MinMagMipLinear, 1000.0f, levelColours[2]},
      {"point, up to level 1", Filter::MinMagMipPoint, 1.0f, levelColours[1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SamplerDesc sd;
    sd.filter = c.filter;
    // Keeps the minimum from exceeding the maximum: for a maximum of -1 both are -1, otherwise the
    // minimum is 0.
    sd.minLOD = std::min(0.0f, c.maxLOD);
    sd.maxLOD = c.maxLOD;
    Ref<SamplerState> sampler;
    ASSERT_EQ(device_->createSamplerState(sd, &sampler), Result::Ok);
    ctx().psSetSamplers(0, 1, &sampler);
    ctx().draw(3, 0);
    const Pixels pixels = read(out.texture);
    uint32 texel = 0;
    std::memcpy(&texel, &pixels[5], 4);
    EXPECT_EQ(texel, c.expected);
  }
}

TEST_P(GpuLayer, InvalidStateDescriptionsFail) {
  Ref<BlendState> b;
  BlendDesc bd;
  bd.renderTarget[0].srcBlend = static_cast<Blend>(0);
  EXPECT_EQ(device_->createBlendState(bd, &b), Result::InvalidArg);
  // Going back to the defaults before each change leaves one wrong field per request, so a refusal
  // can be traced to it.
  bd = {};
  bd.renderTarget[0].srcBlendAlpha = Blend::SrcColor; // colour factors are refused for alpha
  EXPECT_EQ(device_->createBlendState(bd, &b), Result::InvalidArg);
  // Failed creations must leave the output reference empty.
  EXPECT_FALSE(b);

  Ref<RasterizerState> r;
  RasterizerDesc rd;
  rd.fillMode = static_cast<FillMode>(0);
  EXPECT_EQ(device_->createRasterizerState(rd, &r), Result::InvalidArg);
  rd = {};
  rd.cullMode = static_cast<CullMode>(4);
  EXPECT_EQ(device_->createRasterizerState(rd, &r), Result::InvalidArg);

  Ref<DepthStencilState> d;
  DepthStencilDesc dd;
  dd.depthEnable = false;
  dd.depthFunc = static_cast<Comparison>(0); // checked even with the test off
  EXPECT_EQ(device_->createDepthStencilState(dd, &d), Result::InvalidArg);
  dd = {};
  dd.frontFace.stencilFunc = static_cast<Comparison>(0);
  EXPECT_EQ(device_->createDepthStencilState(dd, &d), Result::InvalidArg);

  Ref<SamplerState> s;
  SamplerDesc sd;
  sd.addressU = static_cast<AddressMode>(0);
  EXPECT_EQ(device_->createSamplerState(sd, &s), Result::InvalidArg);
  sd = {};
  sd.filter = static_cast<Filter>(0x16);
  EXPECT_EQ(device_->createSamplerState(sd, &s), Result::InvalidArg);
  sd = {};
  sd.maxAnisotropy = 17;
  EXPECT_EQ(device_->createSamplerState(sd, &s), Result::InvalidArg);
  sd = {};
  // The counterpart to the refusals: a comparison filter with a valid function is accepted.
  sd.filter = Filter::ComparisonMinMagMipLinear;
  sd.comparisonFunc = Comparison::LessEqual;
  EXPECT_EQ(device_->createSamplerState(sd, &s), Result::Ok);
}

TEST_P(GpuLayer, InputLayoutIsCheckedAgainstTheSignature) {
  const auto vs = gputest::ColorVS();
  Ref<InputLayout> layout;
  auto ok = gputest::ColorLayout();
  // The plain layout is accepted first, so the refusals further down come from the changes made to
  // it.
  EXPECT_EQ(device_->createInputLayout(ok.data(), 2, vs.data(), vs.size(), &layout), Result::Ok);
  // Extra elements the shader does not read are fine; lower-case semantics match.
  auto extra = ok;
  extra[0].semanticName = "position";
  extra.push_back({"TEXCOORD", 0, Format::R32G32_Float, 1, 0, InputClass::PerVertex, 0});
  EXPECT_EQ(device_->createInputLayout(extra.data(), 3, vs.data(), vs.size(), &layout), Result::Ok);

  struct Case {
    const char* what;
    std::vector<InputElementDesc> elements;
  };
  // Each list breaks the match with the vertex shader's inputs in its own way: an input left
  // unfed, different names or indices, the wrong kind of number, or a format value that does not
  // exist.
  const Case bad[] = {
      {"missing COLOR", {ok[0]}},
      {"other semantics",
       {{"TEXCOORD", 0, Format::R32G32B32_Float, 0, 0, InputClass::PerVertex, 0},
        {"COLOR", 1, Format::R32G32B32A32_Float, 0, 12, InputClass::PerVertex, 0}}},
      {"integer for a float input", {ok[0], {"COLOR", 0, Format::R32_Uint, 0, 12, InputClass::PerVertex, 0}}},
      {"unknown format", {ok[0], {"COLOR", 0, static_cast<Format>(999), 0, 12, InputClass::PerVertex, 0}}},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    // A fresh reference for each case, so the check below cannot be misled by the layout made
    // earlier.
    Ref<InputLayout> none;
    EXPECT_EQ(device_->createInputLayout(c.elements.data(), static_cast<uint32>(c.elements.size()), vs.data(),
                                         vs.size(), &none),
              Result::InvalidArg);
    EXPECT_FALSE(none);
  }
  const auto ps = gputest::ColorPS();
  // The signature has to come from a vertex shader; the bytes of a pixel shader are refused even
  // with elements that were fine before.
  EXPECT_EQ(device_->createInputLayout(ok.data(), 2, ps.data(), ps.size(), &layout), Result::InvalidArg);
}

TEST_P(GpuLayer, TextureAndBufferCreationRules) {
  struct Case {
    const char* what;
    Texture2DDesc desc;
    bool withData;
    Result expected;
  };
  Texture2DDesc base;
  base.width = 4;
  base.height = 4;
  base.format = Format::R8G8B8A8_Unorm;
  base.bindFlags = BindFlag::ShaderResource;
  // Copies the valid base description and applies one edit, so a case shows only what differs from
  // it.
  auto with = [&](auto f) {
    Texture2DDesc d = base;
    f(d);
    return d;
  };
  const Case cases[] = {
      {"immutable with data", with([](auto& d) { d.usage = Usage::Immutable; }), true, Result::Ok},
      {"immutable without data", with([](auto& d) { d.usage = Usage::Immutable; }), false, Result::InvalidArg},
      {"staging with a bind flag", with([](auto& d) {
         d.usage = Usage::Staging;
         d.cpuAccessFlags = CpuAccess::Read;
       }),
       false, Result::InvalidArg},
      {"staging", with([](auto& d) {
         d.usage = Usage::Staging;
         d.bindFlags = 0;
         d.cpuAccessFlags = CpuAccess::Write;
       }),
       true, Result::Ok},
      {"zero width", with([](auto& d) { d.width = 0; }), false, Result::InvalidArg},
      {"too many levels", with([](auto& d) { d.mipLevels = 4; }), false, Result::InvalidArg},
      {"multisampled with levels", with([](auto& d) {
         d.mipLevels = 2;
         d.sampleDesc.count = 4;
         d.bindFlags |= BindFlag::RenderTarget;
       }),
       false, Result::InvalidArg},
      {"colour format as depth", with([](auto& d) { d.bindFlags = BindFlag::DepthStencil; }), false,
       Result::InvalidArg},
  };
  std::vector<uint8> data(64, 7);
  // Tightly packed rows of levels 4, 2 and 1 texels wide: 16, 8 and 4 bytes. The largest level
  // needs 4 x 16 = 64 bytes, the size of data.
  const SubresourceData init[3] = {{data.data(), 16, 0}, {data.data(), 8, 0}, {data.data(), 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Texture2D> tex;
    EXPECT_EQ(device_->createTexture2D(c.desc, c.withData ? init : nullptr, &tex), c.expected);
    // The reference must be set exactly when the call succeeds.
    EXPECT_EQ(tex != nullptr, c.expected == Result::Ok);
  }
  Texture2DDesc full = base;
  // Zero asks for the full chain. For 4 x 4 that is 4, 2 and 1, so three levels, which is also why
  // a request for four is refused above.
  full.mipLevels = 0;
  Ref<Texture2D> tex;
  ASSERT_EQ(device_->createTexture2D(full, nullptr, &tex), Result::Ok);
  EXPECT_EQ(tex->desc().mipLevels, 3u);

  BufferDesc cb;
  cb.byteWidth = 20;
  cb.usage = Usage::Dynamic;
  cb.bindFlags = BindFlag::ConstantBuffer;
  cb.cpuAccessFlags = CpuAccess::Write;
  Ref<Buffer> buf;
  EXPECT_EQ(device_->createBuffer(cb, nullptr, &buf), Result::InvalidArg) << "not a multiple of 16";
  cb.byteWidth = 32;
  EXPECT_EQ(device_->createBuffer(cb, nullptr, &buf), Result::Ok);
}

TEST_P(GpuLayer, StagingWritesReachTheTextureAndRegionsCopy) {
  Texture2DDesc d;
  d.width = 4;
  d.height = 4;
  d.format = Format::R8G8B8A8_Unorm;
  d.bindFlags = BindFlag::ShaderResource | BindFlag::RenderTarget;
  Ref<Texture2D> tex;
  ASSERT_EQ(device_->createTexture2D(d, nullptr, &tex), Result::Ok);
  Ref<RenderTargetView> rtv;
  ASSERT_EQ(device_->createRenderTargetView(tex, nullptr, &rtv), Result::Ok);
  const float black[4] = {0, 0, 0, 0};
  // Gives the texels outside the copied region a known value of zero.
  ctx().clearRenderTargetView(rtv, black);
  Texture2DDesc sd = d;
  sd.usage = Usage::Staging;
  sd.bindFlags = 0;
  sd.cpuAccessFlags = CpuAccess::Write;
  Ref<Texture2D> staging;
  ASSERT_EQ(device_->createTexture2D(sd, nullptr, &staging), Result::Ok);
  MappedSubresource m;
  // No command has used the new staging texture yet, so a map that may not wait has nothing to
  // wait for and must succeed.
  ASSERT_EQ(ctx().map(staging.get(), 0, MapType::Write, MapFlagDoNotWait, &m), Result::Ok);
  for (uint32 y = 0; y < 4; ++y)
    for (uint32 x = 0; x < 4; ++x) {
      uint8* p = static_cast<uint8*>(m.data) + y * m.rowPitch + x * 4;
      // Red records the texel's own place, ten times the column plus the row, so a misplaced copy
      // can be recognised from its value.
      p[0] = static_cast<uint8>(x * 10 + y);
      p[1] = 1;
      p[2] = 2;
      p[3] = 255;
    }
  ctx().unmap(staging.get(), 0);
  const Box box{1, 2, 0, 3, 4, 1}; // columns 1-2, rows 2-3
  // Source and destination corner are both (1, 2), so texels keep their places: column 1, row 2
  // reads 12 and column 2, row 3 reads 23.
  ctx().copySubresourceRegion(tex.get(), 0, 1, 2, 0, staging.get(), 0, &box);
  const auto px = read(tex);
  EXPECT_EQ(px[2 * 4 + 1].r, 12);
  EXPECT_EQ(px[3 * 4 + 2].r, 23);
  // The two last reads are just left of the region and just above it, where the clear must remain.
  EXPECT_EQ(px[2 * 4 + 0].r, 0);
  EXPECT_EQ(px[1 * 4 + 1].a, 0);
}

// Decodes a finite 16-bit float: one sign bit, five exponent bits with a bias of 15, ten mantissa
// bits. For 0xC000 the exponent is 16 and the mantissa 0, giving -1 x 2^1 = -2.
float halfToFloat(uint16 h) {
  const int exponent = h >> 10 & 0x1F;
  const int mantissa = h & 0x3FF;
  const float sign = (h & 0x8000) ? -1.0f : 1.0f;
  // A zero exponent marks zero and the subnormal numbers, which have no implied leading one and a
  // fixed scale of 2^-24.
  if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
  return sign * std::ldexp(1.0f + static_cast<float>(mantissa) / 1024.0f, exponent - 15);
}

// The index counts words of T, not bytes or texels, so callers multiply by the words in a texel.
// Reading past the end records a failure and returns zero. The copy avoids reading through a
// pointer of the wrong type or alignment.
template <class T>
T wordAt(const std::vector<uint8>& bytes, size_t index) {
  T v{};
  if ((index + 1) * sizeof(T) > bytes.size()) {
    ADD_FAILURE() << "word " << index << " past " << bytes.size() << " bytes";
    return v;
  }
  std::memcpy(&v, bytes.data() + index * sizeof(T), sizeof(T));
  return v;
}

TEST_P(GpuLayer, ThreeTargetsOfMixedFormatsOverAFloatDepthReadBack) {
  auto albedo = target(8, 8, Format::R8G8B8A8_Unorm_SRGB);
  auto distance = target(8, 8, Format::R32_Float);
  auto normal = target(8, 8, Format::R16G16B16A16_Float);
  Ref<Texture2D> depthTex = depthTexture(8, 8, Format::D32_Float_S8X24_Uint);
  const Ref<DepthStencilView> dsv = depthView(depthTex);
  const float zero[4] = {0, 0, 0, 0}, cleared[4] = {-2.0f, 0.5f, 3.0f, 1.0f};
  ctx().clearRenderTargetView(albedo.rtv, zero);
  ctx().clearRenderTargetView(distance.rtv, cleared);
  ctx().clearRenderTargetView(normal.rtv, cleared);
  // Depth is cleared to 0 so that the later GREATER_EQUAL draw at 0.75 passes.
  ctx().clearDepthStencilView(dsv, ClearFlag::Depth | ClearFlag::Stencil, 0.0f, 3);
  // The clears read back in each format's own layout.
  EXPECT_EQ(wordAt<float>(readBytes(distance.texture), 9), -2.0f);
  const auto halves = readBytes(normal.texture);
  // A texel has four halves, so texel 9 starts at half 36; +0 is red and +2 is blue.
  EXPECT_EQ(halfToFloat(wordAt<uint16>(halves, 9 * 4 + 0)), -2.0f);
  EXPECT_EQ(halfToFloat(wordAt<uint16>(halves, 9 * 4 + 2)), 3.0f);
  auto depthBytes = readBytes(depthTex);
  // Eight bytes for each of the 8 x 8 texels: a float depth, then a word with the stencil. Hence
  // the factor 2 in the indices below.
  ASSERT_EQ(depthBytes.size(), 8u * 8u * 8u);
  EXPECT_EQ(wordAt<float>(depthBytes, 2 * 9), 0.0f);
  EXPECT_EQ(wordAt<uint32>(depthBytes, 2 * 9 + 1) & 0xFF, 3u) << "the stencil in the second word's low byte";
  if (!rasterizes()) return;

  bindColorPipeline(albedo, dsv);
  const Ref<RenderTargetView> rtvs[3] = {albedo.rtv, distance.rtv, normal.rtv};
  // Replaces the single target bound above; position in the array decides which shader output a
  // texture receives.
  ctx().omSetRenderTargets(3, rtvs, dsv);
  ctx().psSetShader(pixelShader(gputest::ThreeTargetsPS()));
  ctx().omSetDepthStencilState(depthTest(Comparison::GreaterEqual), 0);
  const float white[4] = {1, 1, 1, 1};
  drawQuad(-1, -1, 0, 1, white, 0.75f); // the left half
  const size_t left = 3 * 8 + 1, right = 3 * 8 + 6;
  // 188 and 137 are the sRGB codes of 0.5 and 0.25, so the first target must encode on writing
  // while the float targets keep their values as they are.
  expectNear(read(albedo.texture)[left], 255, 188, 137, 255);
  // The quad ends at the middle, so the right half has to keep the clear values in the colour
  // targets and in the depth.
  expectNear(read(albedo.texture)[right], 0, 0, 0, 0, 0);
  const auto distances = readBytes(distance.texture);
  EXPECT_EQ(wordAt<float>(distances, left), 2.5f);
  EXPECT_EQ(wordAt<float>(distances, right), -2.0f);
  const auto normals = readBytes(normal.texture);
  EXPECT_EQ(halfToFloat(wordAt<uint16>(normals, left * 4 + 0)), -1.5f);
  EXPECT_EQ(halfToFloat(wordAt<uint16>(normals, left * 4 + 1)), 0.25f);
  EXPECT_EQ(halfToFloat(wordAt<uint16>(normals, left * 4 + 2)), 1000.0f);
  depthBytes = readBytes(depthTex);
  EXPECT_EQ(wordAt<float>(depthBytes, 2 * left), 0.75f);
  EXPECT_EQ(wordAt<float>(depthBytes, 2 * right), 0.0f);
}

// Frames in a row over one depth buffer: each clears it to its own depth, draws without a depth
// test (which leaves the depth as cleared), then draws with LESS at 0.5, which passes only over a
// depth of one. A depth clear and a later stencil clear both hold.
TEST_P(GpuLayer, DepthClearsHoldThroughDrawsWithoutADepthTest) {
  auto t = target(8, 8);
  Ref<Texture2D> depthTex = depthTexture(8, 8, Format::D32_Float_S8X24_Uint);
  const Ref<DepthStencilView> dsv = depthView(depthTex);
  ctx().clearDepthStencilView(dsv, ClearFlag::Depth, 0.25f, 0);
  // The flags name the stencil alone, so the depth argument of 0.0 must be ignored and 0.25 must
  // remain.
  ctx().clearDepthStencilView(dsv, ClearFlag::Stencil, 0.0f, 7);
  auto bytes = readBytes(depthTex);
  EXPECT_EQ(wordAt<float>(bytes, 2 * 9), 0.25f);
  EXPECT_EQ(wordAt<uint32>(bytes, 2 * 9 + 1) & 0xFF, 7u);
  if (!rasterizes()) return;

  const Ref<DepthStencilState> noTest = depthTest(std::nullopt), lessTest = depthTest(Comparison::Less);
  const float black[4] = {0, 0, 0, 1}, red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  bindColorPipeline(t, dsv);
  // The order includes a change in both directions and the same value twice in a row, so a clear
  // dropped as a repeat of the last one would be caught: the draw in between has changed the
  // depth.
  for (const float cleared : {1.0f, 0.0f, 1.0f, 1.0f, 0.0f}) {
    SCOPED_TRACE(cleared);
    ctx().clearRenderTargetView(t.rtv, black);
    ctx().clearDepthStencilView(dsv, ClearFlag::Depth, 1.0f - cleared, 0); // overtaken by the next clear
    ctx().clearDepthStencilView(dsv, ClearFlag::Depth | ClearFlag::Stencil, cleared, 0);
    ctx().omSetDepthStencilState(noTest, 0);
    // Drawn at 0.75 with the test off. If this wrote depth, the right half would read 0.75 instead
    // of the cleared value.
    drawQuad(-1, -1, 1, 1, red, 0.75f);
    ctx().omSetDepthStencilState(lessTest, 0);
    drawQuad(-1, -1, 0, 1, green, 0.5f); // the left half
    const auto pixels = read(t.texture);
    // The green quad at 0.5 passes LESS over a depth of 1 and is stored there; over 0 it fails,
    // leaving the red and the depth of 0.
    const bool passed = cleared > 0.5f;
    expectNear(pixels[3 * 8 + 1], passed ? 0 : 255, passed ? 255 : 0, 0, 255, 0);
    expectNear(pixels[3 * 8 + 6], 255, 0, 0, 255, 0);
    bytes = readBytes(depthTex);
    EXPECT_EQ(wordAt<float>(bytes, 2 * (3 * 8 + 1)), passed ? 0.5f : cleared);
    EXPECT_EQ(wordAt<float>(bytes, 2 * (3 * 8 + 6)), cleared);
  }
}

// Rounds in a row over one target: each clears it twice (the second colour holds), then uses it
// one way. Whatever the use left alone shows the second colour, and the first never shows.
TEST_P(GpuLayer, ColourClearsHoldForEveryLaterUse) {
  enum class Use { Read, Update, DrawInto, Sample, CopyFrom, CopyInto };
  struct Round {
    const char* what;
    Use use;
    float color[4];
  };
  // The rounds share one target, so each starts from whatever the round before left there, and
  // their colours differ so that a stale clear is noticed.
  const Round rounds[] = {
      {"read back", Use::Read, {0.2f, 0.4f, 0.6f, 1.0f}},
      {"two texels updated", Use::Update, {0.0f, 1.0f, 0.0f, 0.5f}},
      {"left half drawn into", Use::DrawInto, {0.0f, 0.0f, 1.0f, 1.0f}},
      {"sampled into another target", Use::Sample, {0.6f, 0.2f, 0.4f, 1.0f}},
      {"copied from", Use::CopyFrom, {1.0f, 1.0f, 0.0f, 1.0f}},
      {"a region copied into", Use::CopyInto, {0.4f, 0.0f, 0.2f, 1.0f}},
      {"read back again", Use::Read, {0.0f, 0.2f, 0.0f, 0.0f}},
  };
  auto t = target(8, 8);
  auto other = target(8, 8);
  const float white[4] = {1, 1, 1, 1}, red[4] = {1, 0, 0, 1}, grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  const Ref<PixelShader> copyPs = pixelShader(gputest::CopyPS());
  const Ref<ShaderResourceView> srv = view(t.texture);
  // Rounds to the nearest byte: 0.2 gives 51 and 0.5 gives 128.
  const auto byte = [](float c) { return static_cast<int>(c * 255.0f + 0.5f); };
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.what);
    // The fake still runs the rounds that read, update and copy, since those do not need a draw.
    if (!rasterizes() && (round.use == Use::DrawInto || round.use == Use::Sample)) continue;
    const int r = byte(round.color[0]), g = byte(round.color[1]), b = byte(round.color[2]), a = byte(round.color[3]);
    ctx().clearRenderTargetView(t.rtv, white);
    ctx().clearRenderTargetView(t.rtv, round.color);
    // Fills the other texture with a grey unlike the round's colours, so that a copy or sample
    // that did nothing is seen.
    ctx().clearRenderTargetView(other.rtv, grey);
    Pixels pixels;
    switch (round.use) {
    case Use::Read:
      pixels = read(t.texture);
      for (const Pixel& p : pixels) expectNear(p, r, g, b, a, 0);
      break;
    case Use::Update: {
      const uint8 texels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      const Box box{3, 4, 0, 5, 5, 1}; // columns 3-4 of row 4
      // The pitch of 8 bytes is one row of two texels. The box leaves out its right and bottom
      // edges, so it covers a single row.
      ctx().updateSubresource(t.texture.get(), 0, &box, texels, 8, 0);
      pixels = read(t.texture);
      expectNear(pixels[4 * 8 + 3], 1, 2, 3, 4, 0);
      expectNear(pixels[4 * 8 + 4], 5, 6, 7, 8, 0);
      // The texels directly left and right of the update, and two corners of the target, must
      // still show the clear.
      for (const int i : {0, 4 * 8 + 2, 4 * 8 + 5, 63}) expectNear(pixels[static_cast<size_t>(i)], r, g, b, a, 0);
      break;
    }
    case Use::DrawInto:
      bindColorPipeline(t);
      drawQuad(-1, -1, 0, 1, red);
      pixels = read(t.texture);
      expectNear(pixels[3 * 8 + 1], 255, 0, 0, 255, 0);
      expectNear(pixels[3 * 8 + 6], r, g, b, a, 0);
      break;
    case Use::Sample: {
      bindFullScreen(other, copyPs, srv);
      ctx().draw(3, 0);
      const Ref<ShaderResourceView> none;
      // Unbinds the texture so that the next round, which clears and uses it as a target again,
      // does not find it bound as a shader input.
      ctx().psSetShaderResources(0, 1, &none);
      for (const Pixel& p : read(other.texture)) expectNear(p, r, g, b, a, 1);
      break;
    }
    case Use::CopyFrom:
      ctx().copyResource(other.texture.get(), t.texture.get());
      for (const Pixel& p : read(other.texture)) expectNear(p, r, g, b, a, 0);
      break;
    case Use::CopyInto: {
      const Box box{0, 0, 0, 2, 2, 1};
      // A 2 x 2 block lands on columns and rows 5 and 6. The reads take its two opposite corners,
      // then a texel above it and one diagonally past it.
      ctx().copySubresourceRegion(t.texture.get(), 0, 5, 5, 0, other.texture.get(), 0, &box);
      pixels = read(t.texture);
      expectNear(pixels[5 * 8 + 5], 128, 128, 128, 255, 1);
      expectNear(pixels[6 * 8 + 6], 128, 128, 128, 255, 1);
      expectNear(pixels[4 * 8 + 5], r, g, b, a, 0);
      expectNear(pixels[7 * 8 + 7], r, g, b, a, 0);
      break;
    }
    }
  }
}

TEST_P(GpuLayer, ADepthOnlyPassIntoAShadowMapSampledWithComparison) {
  // Typeless storage lets the same bits be written as depth through one view and read as a number
  // through another; each view below names its own format.
  Ref<Texture2D> map = depthTexture(8, 8, Format::R24G8_Typeless, BindFlag::DepthStencil | BindFlag::ShaderResource);
  DepthStencilViewDesc dvd;
  dvd.format = Format::D24_Unorm_S8_Uint;
  dvd.viewDimension = DsvDimension::Texture2D;
  const Ref<DepthStencilView> dsv = depthView(map, &dvd);
  ShaderResourceViewDesc svd;
  svd.format = Format::R24_Unorm_X8_Typeless;
  svd.viewDimension = SrvDimension::Texture2D;
  svd.mipLevels = 1;
  const Ref<ShaderResourceView> srv = view(map, &svd);
  ctx().clearDepthStencilView(dsv, ClearFlag::Depth | ClearFlag::Stencil, 1.0f, 0x5A);
  // The staging copy holds the depth in the low 24 bits and the stencil in the high byte.
  EXPECT_EQ(wordAt<uint32>(readBytes(map), 20), 0x5AFFFFFFu);
  if (!rasterizes()) return;

  // Depth only: no colour target, a pixel shader without output, LESS_EQUAL.
  auto unused = target(8, 8);
  // The colour target serves to set up the pipeline and a viewport of the map's size. The next
  // call takes it away and leaves depth as the sole output.
  bindColorPipeline(unused, dsv);
  ctx().omSetRenderTargets(0, nullptr, dsv);
  ctx().psSetShader(pixelShader(gputest::NoOutputPS()));
  ctx().omSetDepthStencilState(depthTest(Comparison::LessEqual), 0);
  const float white[4] = {1, 1, 1, 1};
  drawQuad(-1, -1, 0, 1, white, 0.25f); // the left half
  const auto words = readBytes(map);
  // A quarter of 0xFFFFFF is 4194303.75, so the stored integer may fall to either side; the
  // tolerance of 2 allows for that.
  EXPECT_NEAR(static_cast<double>(wordAt<uint32>(words, 3 * 8 + 1) & 0xFFFFFF), 0.25 * 0xFFFFFF, 2.0);
  EXPECT_EQ(wordAt<uint32>(words, 3 * 8 + 6) & 0xFFFFFF, 0xFFFFFFu);

  // Lookups with LESS_EQUAL and a white border.
  auto out = target(1, 1);
  SamplerDesc sd;
  sd.filter = Filter::ComparisonMinMagMipLinear;
  // Coordinates outside 0 to 1 read the border instead of the edge texels, which the last two
  // lookups rely on.
  sd.addressU = sd.addressV = sd.addressW = AddressMode::Border;
  sd.comparisonFunc = Comparison::LessEqual;
  Ref<SamplerState> sampler;
  ASSERT_EQ(device_->createSamplerState(sd, &sampler), Result::Ok);
  const float start[4] = {};
  const Ref<Buffer> cb = constants(start);
  // Also drops the depth view, so the map is not bound for writing while the shader reads it.
  bindFullScreen(out, pixelShader(gputest::ShadowLookupPS()), srv);
  ctx().psSetSamplers(0, 1, &sampler);
  ctx().psSetConstantBuffers(0, 1, &cb);
  ctx().omSetDepthStencilState(nullptr, 0);
  struct Case {
    float u, v, ref;
    int lit;
  };
  // Lit means the reference is at most the stored depth. The left half holds 0.25, so 0.2 is lit
  // and 0.3 is not. The right half holds 1, and outside the map the white border also counts as 1.
  for (const Case c : {Case{0.125f, 0.5f, 0.2f, 255}, Case{0.125f, 0.5f, 0.3f, 0}, Case{0.875f, 0.5f, 0.9f, 255},
                       Case{1.5f, 0.5f, 0.99f, 255}, Case{-0.5f, -0.5f, 0.5f, 255}}) {
    SCOPED_TRACE(testing::Message() << c.u << ", " << c.v << " at " << c.ref);
    const float at[4] = {c.u, c.v, c.ref, 0};
    // Rewrites the bound buffer in place, so the draw that follows sees the new lookup without
    // binding anything again.
    write(cb, at);
    ctx().draw(3, 0);
    expectNear(read(out.texture)[0], c.lit, c.lit, c.lit, c.lit);
  }
}

// The last argument supplies the suffix of the test names, Fake or GL, where GoogleTest would
// otherwise use index numbers.
INSTANTIATE_TEST_SUITE_P(Backends, GpuLayer, ::testing::Values(Kind::Fake, Kind::GL),
                         [](const auto& info) { return info.param == Kind::Fake ? "Fake" : "GL"; });

TEST(ShaderContainer, RoundTripsAndRefusesDamage) {
  ShaderContainer c;
  c.stage = ShaderStage::Pixel;
  c.inputs = {{"TEXCOORD", 1, 2, Format::R32G32_Float}};
  c.constantBuffers = {{0, 16}};
  c.textures = {{3, 1, TextureKind::Texture2DMS, 19}};
  c.outputCount = 1;
  c.source = "#version 450\nvoid main() {}\n";
  // The container is written and parsed back first, so the damaged versions below start from bytes
  // known to parse.
  const auto bytes = WriteShaderContainer(c);
  const auto back = ParseShaderContainer(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->stage, ShaderStage::Pixel);
  ASSERT_EQ(back->inputs.size(), 1u);
  EXPECT_EQ(back->inputs[0].semantic, "TEXCOORD");
  EXPECT_EQ(back->inputs[0].location, 2u);
  EXPECT_EQ(back->inputs[0].format, Format::R32G32_Float);
  EXPECT_EQ(back->constantBuffers[0].binding, 16u);
  EXPECT_EQ(back->textures[0].kind, TextureKind::Texture2DMS);
  EXPECT_EQ(back->textures[0].unit, 19u);
  EXPECT_EQ(back->source, c.source);

  // Tries every shorter length, from none to one byte short, so no field may be read without
  // checking that its bytes are there.
  for (size_t cut = 0; cut < bytes.size(); ++cut) EXPECT_FALSE(ParseShaderContainer(bytes.data(), cut)) << cut;
  auto trailing = bytes;
  // One extra byte is refused too: the container has to end where its contents end.
  trailing.push_back(0);
  EXPECT_FALSE(ParseShaderContainer(trailing.data(), trailing.size()));
  auto badStage = bytes;
  // Overwrites one byte at a fixed place, so a change to the order of the container's leading
  // fields has to move this index as well.
  badStage[8] = 7;
  EXPECT_FALSE(ParseShaderContainer(badStage.data(), badStage.size()));
  auto badSlot = c;
  // The slot count itself is the first number past the valid slots. The writer puts it out as
  // given, and refusing it is the parser's job.
  badSlot.textures[0].textureSlot = ShaderResourceSlots;
  const auto badSlotBytes = WriteShaderContainer(badSlot);
  EXPECT_FALSE(ParseShaderContainer(badSlotBytes.data(), badSlotBytes.size()));
  // The input format word: a number some format has comes back as that format (integer vectors
  // too, which only a layout refuses), any other number refuses the container.
  const struct {
    uint32 number;
    bool known;
  } formats[] = {{0, true}, {16, true}, {17, true}, {87, true}, {5, false}, {88, false}, {0xFFFFFFFFu, false}};
  for (const auto& f : formats) {
    auto withFormat = c;
    // The cast lets the writer store numbers that belong to no format.
    withFormat.inputs[0].format = static_cast<Format>(f.number);
    const auto written = WriteShaderContainer(withFormat);
    const auto parsed = ParseShaderContainer(written.data(), written.size());
    EXPECT_EQ(parsed.has_value(), f.known) << f.number;
    if (parsed) {
      EXPECT_EQ(Number(parsed->inputs[0].format), f.number);
    }
  }
  const char dxbc[] = "DXBC....";
  // The marker of Direct3D's compiled shaders must not be taken for this container's own. The
  // length of 8 leaves out the string's closing zero.
  EXPECT_FALSE(HasShaderContainerMagic(dxbc, 8));
}

} // namespace
} // namespace tlv::gpu

namespace tlv::gpu {
namespace {

TEST(GpuBackendTable, TheVariablePicksByNameElseTheFirstThatStarts) {
  struct Case {
    const char* value; // null: unset
    const char* picked;
    bool isFake;
  };
  const Case cases[] = {{"fake", "fake", true}, {"gl", "gl", false}, {nullptr, "gl", false}, {"", "gl", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // Set before the choice is made and restored at the end of each pass, so the cases do not
    // affect one another.
    test::ScopedEnv env("TLV_GPU_BACKEND", c.value);
    std::string error;
    const platform::Chosen<Backend> choice = ChooseBackend(error);
    ASSERT_TRUE(choice.backend) << error;
    EXPECT_STREQ(choice.name, c.picked);
    // Looks at the object's real type, so an entry with the right name that started the wrong back
    // end would still fail.
    EXPECT_EQ(dynamic_cast<FakeBackend*>(choice.backend.get()) != nullptr, c.isFake);
    EXPECT_EQ(CurrentBackend(), choice.backend.get());
    // Started once: a device made now belongs to the back end a later pick returns.
    EXPECT_EQ(BackendNamed(c.picked), choice.backend.get());
  }
}

TEST(GpuBackendTable, AnUnknownNameFailsAndNamesTheKnownOnes) {
  test::ScopedEnv env("TLV_GPU_BACKEND", "vulkan");
  std::string error;
  const platform::Chosen<Backend> choice = ChooseBackend(error);
  EXPECT_EQ(choice.backend, nullptr);
  // After a failed choice no back end is current, not even one picked by an earlier test.
  EXPECT_EQ(CurrentBackend(), nullptr);
  EXPECT_NE(error.find("TLV_GPU_BACKEND=vulkan"), std::string::npos) << error;
  // The names are taken from the table, so a back end added later must appear in the message too.
  for (const BackendEntry& e : Backends()) EXPECT_NE(error.find(e.name), std::string::npos) << e.name;
  EXPECT_EQ(BackendNamed("vulkan"), nullptr);
}

TEST(GpuBackendTable, TheFakeInUseStartsClean) {
  test::ScopedEnv env("TLV_GPU_BACKEND", "fake");
  FakeBackend* fake = FakeBackend::InUse();
  ASSERT_TRUE(fake);
  // Leaves behind a changed list, a changed result and, through the call below, a recorded
  // request, so that there is something to reset.
  fake->adapters = {{u"Left over", 1, 0, 0, 0}};
  fake->swapChainResult = Result::Unsupported;
  Ref<Adapter> adapter;
  EXPECT_EQ(fake->enumAdapters(0, &adapter), Result::Ok);
  // The second request returns the same object but in its first state; pointers to the fake stay
  // good, while what was set on it is gone.
  ASSERT_EQ(FakeBackend::InUse(), fake);
  EXPECT_TRUE(fake->adapters.empty());
  EXPECT_EQ(fake->swapChainResult, Result::Ok);
  EXPECT_EQ(fake->calls.calls().size(), 0u);
  // The adapter found before the reset is gone, so index 0 is now past the end of the list.
  EXPECT_EQ(fake->enumAdapters(0, &adapter), Result::NotFound);
}

} // namespace
} // namespace tlv::gpu

namespace tlv::gpu {
namespace {

// The front checks each request; the back end sees only those that pass.
TEST(GpuFront, AnInvalidRequestNeverReachesTheBackEnd) {
  FakeBackend backend;
  Ref<Device> device = gputest::MakeDevice(backend);
  ASSERT_TRUE(device);
  // The cast is valid because the device was made by the fake back end just above.
  auto& fake = static_cast<FakeDevice&>(*device);
  Texture2DDesc plain;
  plain.width = plain.height = 4;
  plain.format = Format::R8G8B8A8_Unorm;
  plain.bindFlags = BindFlag::ShaderResource;
  // Can be sampled but was not made for use as a target or for depth, which is what the two view
  // requests below need in order to fail.
  Ref<Texture2D> sampledOnly;
  ASSERT_EQ(device->createTexture2D(plain, nullptr, &sampledOnly), Result::Ok);

  struct Case {
    const char* call;
    // Returns the result of one bad request; the objects it would create live only inside the
    // call.
    std::function<Result()> request;
  };
  const Case cases[] = {
      {"CreateTexture2D",
       [&] {
         Texture2DDesc d = plain;
         d.width = 0;
         Ref<Texture2D> t;
         return device->createTexture2D(d, nullptr, &t);
       }},
      {"CreateBuffer",
       [&] {
         BufferDesc d; // no size
         Ref<Buffer> b;
         return device->createBuffer(d, nullptr, &b);
       }},
      {"CreateRenderTargetView",
       [&] {
         Ref<RenderTargetView> v; // a texture that cannot be a target
         return device->createRenderTargetView(sampledOnly, nullptr, &v);
       }},
      {"CreateDepthStencilView",
       [&] {
         Ref<DepthStencilView> v;
         return device->createDepthStencilView(sampledOnly, nullptr, &v);
       }},
      {"CreateBlendState",
       [&] {
         BlendDesc d;
         d.renderTarget[0].srcBlend = static_cast<Blend>(0);
         Ref<BlendState> s;
         return device->createBlendState(d, &s);
       }},
      {"CreateSamplerState",
       [&] {
         SamplerDesc d;
         d.addressU = static_cast<AddressMode>(0);
         Ref<SamplerState> s;
         return device->createSamplerState(d, &s);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Empties the record so that the count covers this request alone.
    fake.clearCalls();
    EXPECT_EQ(c.request(), Result::InvalidArg);
    EXPECT_EQ(fake.count(c.call), 0u);
  }
  // A valid request must be counted once. Without this check, a record that missed calls
  // altogether would make the zeros above look right.
  fake.clearCalls();
  Ref<BlendState> valid;
  EXPECT_EQ(device->createBlendState(BlendDesc{}, &valid), Result::Ok);
  EXPECT_EQ(fake.count("CreateBlendState"), 1u);
}

} // namespace
} // namespace tlv::gpu

namespace tlv::gpu {
namespace {

// Three by two texels, so a row of a four-byte format is 12 bytes and differs from an aligned
// pitch. The data is optional: without texels the texture is created with no initial contents.
Ref<Texture2D> MakeTexture(Device& device, Format format, uint32 bind, Usage usage = Usage::Default, uint32 cpu = 0,
                           const void* texels = nullptr) {
  Texture2DDesc d;
  d.width = 3;
  d.height = 2;
  d.format = format;
  d.bindFlags = bind;
  d.usage = usage;
  d.cpuAccessFlags = cpu;
  const SubresourceData init{texels, 3 * BytesPerPixel(format), 0};
  Ref<Texture2D> t;
  EXPECT_EQ(device.createTexture2D(d, texels ? &init : nullptr, &t), Result::Ok);
  return t;
}

// Collects the texels row by row as 32-bit words and leaves out the padding between rows. It suits
// four-byte formats and needs readable texels, so a null data pointer must be ruled out first.
std::vector<uint32> Words(const FakeTexels& t) {
  std::vector<uint32> out;
  for (uint32 y = 0; y < t.height; ++y)
    for (uint32 x = 0; x < t.width; ++x) {
      uint32 v;
      std::memcpy(&v, t.data + static_cast<size_t>(y) * t.rowPitch + x * 4, 4);
      out.push_back(v);
    }
  return out;
}

// A depth-stencil clear writes only the parts its flags name, into every texel of every row.
TEST(FakeClears, DepthAndStencilPartsOfEveryTexel) {
  FakeBackend backend;
  // The 12 bytes of a row are padded to 16, so a clear that ran through the texels as one block
  // would miss some in the second row.
  backend.rowAlignment = 16; // rows longer than the texels
  Ref<Device> device = gputest::MakeDevice(backend);
  ASSERT_TRUE(device);
  Ref<Texture2D> tex = MakeTexture(*device, Format::D24_Unorm_S8_Uint, BindFlag::DepthStencil);
  Ref<DepthStencilView> dsv;
  ASSERT_EQ(device->createDepthStencilView(tex, nullptr, &dsv), Result::Ok);
  Context& ctx = device->immediateContext();
  struct Step {
    uint32 flags;
    float depth;
    uint8 stencil;
    uint32 want;
  };
  // The steps build on each other without a reset. The second changes the depth and keeps 0x5A,
  // the third changes the stencil and keeps depth 0, and the last stores 0.5 as 0x800000 and keeps
  // 0x22. The argument for the part not named is ignored.
  const Step steps[] = {{ClearFlag::Depth | ClearFlag::Stencil, 1.0f, 0x5A, 0x5AFFFFFFu},
                        {ClearFlag::Depth, 0.0f, 0x11, 0x5A000000u},
                        {ClearFlag::Stencil, 0.5f, 0x22, 0x22000000u},
                        {ClearFlag::Depth, 0.5f, 0x33, 0x22800000u}};
  for (const Step& s : steps) {
    ctx.clearDepthStencilView(dsv, s.flags, s.depth, s.stencil);
    EXPECT_EQ(Words(ReadFakeTexture(tex)), std::vector<uint32>(6, s.want)) << "flags " << s.flags;
  }
}

// Record-only devices, frame after frame: clears and draws are recorded, the cleared target
// refuses to be read and so does a copy of it, while uploaded texels stay readable and a whole
// copy of them makes the target readable again. A device of the same fake made before keeps
// clearing.
TEST(FakeRecordOnly, ClearedTargetsRefuseReadsWhileUploadsStayReadable) {
  FakeBackend backend;
  // Made before the flag is set: a device takes its mode at creation and keeps it.
  Ref<Device> clearing = gputest::MakeDevice(backend);
  backend.recordOnly = true;
  Ref<Device> device = gputest::MakeDevice(backend);
  ASSERT_TRUE(clearing && device);
  EXPECT_FALSE(static_cast<FakeDevice&>(*clearing).recordOnly());
  EXPECT_TRUE(static_cast<FakeDevice&>(*device).recordOnly());
  auto& ctx = static_cast<FakeContext&>(device->immediateContext());

  const uint32 bind = BindFlag::RenderTarget | BindFlag::ShaderResource;
  Ref<Texture2D> target = MakeTexture(*device, Format::R8G8B8A8_Unorm, bind);
  Ref<RenderTargetView> rtv;
  ASSERT_EQ(device->createRenderTargetView(target, nullptr, &rtv), Result::Ok);
  // Six words for the 3 x 2 texels; uploaded contents like these remain readable on a record-only
  // device.
  const std::vector<uint32> texels(6, 0x11223344u);
  Ref<Texture2D> picture = MakeTexture(*device, Format::R8G8B8A8_Unorm, bind, Usage::Default, 0, texels.data());
  Ref<Texture2D> staging = MakeTexture(*device, Format::R8G8B8A8_Unorm, 0, Usage::Staging, CpuAccess::Read);
  const float blue[4] = {0, 0, 1, 1};
  MappedSubresource m;

  for (int frame = 0; frame < 3; ++frame) {
    // Starts an empty record for each frame, so the list of names below has to match exactly.
    ctx.clearCalls();
    ctx.clearRenderTargetView(rtv, blue);
    ctx.draw(6, 0);
    EXPECT_EQ(ctx.names(), (std::vector<std::string>{"ClearRenderTargetView", "Draw"})) << frame;
    // A null data pointer is how the fake says that a texture's contents are unknown: the clear
    // was recorded but not carried out.
    EXPECT_EQ(ReadFakeTexture(target).data, nullptr) << frame;
    ctx.copyResource(staging.get(), target.get());
    // The copy passed the unreadable state on to the staging texture, so the map fails and there
    // is nothing to unmap.
    EXPECT_EQ(ctx.map(staging.get(), 0, MapType::Read, 0, &m), Result::InvalidCall) << frame;

    // Overwriting the whole staging texture with known texels makes it mappable again, although
    // the map before was refused.
    ctx.copyResource(staging.get(), picture.get());
    ASSERT_EQ(ctx.map(staging.get(), 0, MapType::Read, 0, &m), Result::Ok) << frame;
    EXPECT_EQ(*static_cast<const uint32*>(m.data), 0x11223344u);
    ctx.unmap(staging.get(), 0);
    // This makes the target readable at the end of the frame, so the next frame shows that a clear
    // takes that away again.
    ctx.copyResource(target.get(), picture.get());
    EXPECT_EQ(Words(ReadFakeTexture(target)), texels) << frame;
  }
  // A region of unreadable texels leaves its destination unreadable.
  ctx.clearRenderTargetView(rtv, blue);
  // A null box copies the whole level. The staging texture still held the picture's texels from
  // the last frame, so the null result below must come from this copy.
  ctx.copySubresourceRegion(staging.get(), 0, 0, 0, 0, target.get(), 0, nullptr);
  EXPECT_EQ(ReadFakeTexture(staging).data, nullptr);

  Ref<Texture2D> other = MakeTexture(*clearing, Format::R8G8B8A8_Unorm, bind);
  Ref<RenderTargetView> otherView;
  ASSERT_EQ(clearing->createRenderTargetView(other, nullptr, &otherView), Result::Ok);
  clearing->immediateContext().clearRenderTargetView(otherView, blue);
  // The other device carried out its clear: opaque blue in R, G, B, A byte order is 0xFFFF0000 as
  // a little-endian word.
  EXPECT_EQ(Words(ReadFakeTexture(other)), std::vector<uint32>(6, 0xFFFF0000u));
}

// The variable chooses the mode for the devices made while it is set.
TEST(FakeRecordOnly, TheVariableChoosesItForNewDevices) {
  FakeBackend backend;
  Ref<Device> device;
  {
    test::ScopedEnv env("TLV_GPU_FAKE_RECORD_ONLY", "1");
    // The variable is read when the device is made; the device outlives this block and keeps the
    // mode it got.
    device = gputest::MakeDevice(backend);
  }
  Ref<Device> later = gputest::MakeDevice(backend);
  ASSERT_TRUE(device && later);
  EXPECT_TRUE(static_cast<FakeDevice&>(*device).recordOnly());
  EXPECT_FALSE(static_cast<FakeDevice&>(*later).recordOnly());
  // The variable affects the devices alone and leaves the back end's own flag unset, so the later
  // device clears normally.
  EXPECT_FALSE(backend.recordOnly);
}

} // namespace
} // namespace tlv::gpu
