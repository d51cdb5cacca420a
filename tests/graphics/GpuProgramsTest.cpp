// Textures and the built-in 2D and screen programs on OpenGL (Mesa llvmpipe, EGL surfaceless).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "ReadBack.hpp"
#include "core/TextConversion.hpp"
#include "graphics/D3D11Device.hpp"
#include "graphics/TextureShaderFixture.hpp"
#include "image/Image.hpp"

namespace tlv {
namespace {

using testing::TextureShaderFixture;

// Channels are widened to int, so differences between two pixels can be negative.
struct Pixel {
  int r, g, b, a;
};

// Each test gets its own OpenGL device with the texture and shader components set up on it, draws
// into a target, and compares the pixels that read() brings back.
class GpuPrograms : public ::testing::Test {
protected:
  void SetUp() override {
    // Fatal, so without a device the test body is skipped instead of using a null pointer.
    ASSERT_TRUE(gpu.device) << "no OpenGL device";
    ASSERT_TRUE(gpu.textures().init(*gpu.device, nullptr));
    ASSERT_TRUE(gpu.shaders().init(*gpu.device, false));
  }

  gpu::Context& ctx() { return gpu.context(); }
  CTextureD3D11& textures() { return gpu.textures(); }
  CD3D11Shader& shaders() { return gpu.shaders(); }

  // Returns the id of a render texture. Id 0 stands for the null texture, so getting it here means
  // that creation failed.
  uint32 target(int32 w, int32 h, TextureFormat format = TextureFormat::R8G8B8A8_Unorm, uint32 samples = 1) {
    D3D11MultiSample ms;
    ms.count = samples;
    const uint32 id = textures().createRenderTexture({w, h}, format, ms);
    EXPECT_NE(id, 0u);
    return id;
  }
  // Render textures cannot be mapped by the CPU, so this copies mip level 0 into a staging texture
  // and maps that. It assumes four bytes per texel and gives an empty result, with a test failure
  // recorded, when a step fails.
  test::ReadBack<Pixel> read(uint32 id) {
    const auto data = textures().getData(id);
    EXPECT_TRUE(data && data->texture) << "texture " << id;
    if (!data || !data->texture) return {};
    const gpu::Ref<gpu::Texture2D>& texture = data->texture;
    gpu::Texture2DDesc d = texture->desc();
    d.usage = gpu::Usage::Staging;
    // A staging texture may have no bind flags, so those of the source have to be cleared from the
    // copied description.
    d.bindFlags = 0;
    d.cpuAccessFlags = gpu::CpuAccess::Read;
    d.mipLevels = 1;
    gpu::Ref<gpu::Texture2D> staging;
    EXPECT_EQ(gpu.device->createTexture2D(d, nullptr, &staging), gpu::Result::Ok);
    if (!staging) return {};
    ctx().copySubresourceRegion(staging.get(), 0, 0, 0, 0, texture.get(), 0, nullptr);
    gpu::MappedSubresource m;
    const gpu::Result mapped = ctx().map(staging.get(), 0, gpu::MapType::Read, 0, &m);
    EXPECT_EQ(mapped, gpu::Result::Ok);
    if (mapped != gpu::Result::Ok) return {};
    std::vector<Pixel> out;
    // Rows start rowPitch bytes apart, which may be more than width * 4, so the address is worked
    // out from the pitch. The result is packed: pixel (x, y) is at y * width + x.
    for (uint32 y = 0; y < d.height; ++y)
      for (uint32 x = 0; x < d.width; ++x) {
        const uint8* p = static_cast<const uint8*>(m.data) + size_t{y} * m.rowPitch + x * 4;
        out.push_back({p[0], p[1], p[2], p[3]});
      }
    ctx().unmap(staging.get(), 0);
    return test::ReadBack<Pixel>(std::move(out));
  }
  // Puts a new sampler with this filter into pixel slot 0. The fixture keeps a reference so that
  // the state outlives the draws that use it.
  void sampler(gpu::Filter filter) {
    gpu::SamplerDesc d;
    d.filter = filter;
    gpu::Ref<gpu::SamplerState> s;
    ASSERT_EQ(gpu.device->createSamplerState(d, &s), gpu::Result::Ok);
    ctx().psSetSamplers(0, 1, &s);
    samplers_.push_back(s);
  }
  // Draws the full-screen triangle of VS 1 with pixel program `ps` into the target.
  void fullScreen(uint32 targetId, uint32 ps, uint32 source = 0, uint32 depthId = 0) {
    // The target must be a valid id, as the result is dereferenced at once. A source of 0 leaves
    // slot 0 as it is, and a depth id of 0 draws without a depth buffer.
    const auto& data = *textures().getData(targetId);
    ctx().omSetRenderTargets(1, &data.rtv, depthId ? textures().getData(depthId)->dsv : nullptr);
    const gpu::Viewport vp{0, 0, static_cast<float>(data.desc.width), static_cast<float>(data.desc.height), 0, 1};
    ctx().rsSetViewports(1, &vp);
    shaders().setBuiltinVS(BuiltinVS::FullScreenTriangle);
    shaders().setBuiltinPS(ps);
    if (source) textures().setPS(0, source);
    // The vertex program makes its three corners itself, so there is neither an input layout nor a
    // vertex buffer.
    ctx().iaSetInputLayout(nullptr);
    ctx().iaSetPrimitiveTopology(gpu::Topology::TriangleList);
    ctx().draw(3, 0);
  }
  // Takes four floats per texel. For 2 x 1 texels that is 8 floats, so 32 bytes in all and a row
  // pitch of 2 * 16 = 32.
  uint32 floatTexture(const std::vector<float>& rgba, int32 w, int32 h) {
    return textures().createFromData(w, h, rgba.data(), static_cast<uint32>(rgba.size() * 4),
                                     static_cast<uint32>(w * 16), TextureFormat::R32G32B32A32_Float);
  }
  // A negative alpha means that alpha is not checked.
  static void expectNear(const Pixel& p, int r, int g, int b, int a, int tolerance = 1) {
    EXPECT_NEAR(p.r, r, tolerance);
    EXPECT_NEAR(p.g, g, tolerance);
    EXPECT_NEAR(p.b, b, tolerance);
    if (a >= 0) {
      EXPECT_NEAR(p.a, a, tolerance);
    }
  }
  // The sRGB decoding curve on 8-bit values, with its linear part near black. 128 becomes 55 and
  // 64 becomes 13.
  static int srgbToLinear255(int v) {
    const double c = v / 255.0;
    const double l = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    return static_cast<int>(std::lround(l * 255.0));
  }

  TextureShaderFixture gpu{TextureShaderFixture::Backend::GL};
  std::vector<gpu::Ref<gpu::SamplerState>> samplers_;
};

TEST_F(GpuPrograms, TheNullTextureReadsBackYellow) {
  for (const Pixel& p : read(0)) expectNear(p, 255, 255, 0, 255, 0);
}

// An sRGB target encodes what is written to it, so a plain 0.5 would be stored as about 188.
// Reading 128 from both targets shows that the clear allows for this.
TEST_F(GpuPrograms, SRGBTargetsClearToTheAskedColourAndTexturesSampleLinear) {
  const uint32 srgb = target(4, 4, TextureFormat::R8G8B8A8_Unorm_SRGB);
  const uint32 unorm = target(4, 4);
  textures().clearRenderTarget(srgb, ColorF(0.5, 0.5, 0.5, 1.0));
  textures().clearRenderTarget(unorm, ColorF(0.5, 0.5, 0.5, 1.0));
  expectNear(read(srgb)[5], 128, 128, 128, 255);
  expectNear(read(unorm)[5], 128, 128, 128, 255);

  // An sRGB texture decodes when sampled: the copy into a plain target stores linear values.
  const uint32 image = textures().createFromImage(Image(2, 2, Color(128, 64, 255, 255)), TextureDesc::UnmippedSRGB);
  sampler(gpu::Filter::MinMagMipPoint);
  fullScreen(unorm, BuiltinPS::Copy, image);
  // The blue 255 stays 255 because the curve keeps both ends, while 128 and 64 drop to 55 and 13.
  expectNear(read(unorm)[5], srgbToLinear255(128), srgbToLinear255(64), 255, 255);
}

// Each of the four source texels covers a 2 x 2 block of the target, so the corner pixels reveal a
// flip in either direction.
TEST_F(GpuPrograms, TheFullScreenTriangleMapsTheTextureUprightOntoTheTarget) {
  Image image(2, 2);
  image[0][0] = Color(255, 0, 0);
  image[0][1] = Color(0, 255, 0);
  image[1][0] = Color(0, 0, 255);
  image[1][1] = Color(255, 255, 255);
  const uint32 source = textures().createFromImage(image, TextureDesc::Unmipped);
  const uint32 out = target(4, 4);
  textures().clearRenderTarget(out, ColorF(0, 0, 0, 0));
  // Point sampling keeps the four colours unmixed, which allows a tolerance of 0.
  sampler(gpu::Filter::MinMagMipPoint);
  fullScreen(out, BuiltinPS::Copy, source);
  const auto px = read(out);
  expectNear(px[0], 255, 0, 0, 255, 0);  // top left
  expectNear(px[3], 0, 255, 0, 255, 0);  // top right
  expectNear(px[12], 0, 0, 255, 255, 0); // bottom left
  expectNear(px[15], 255, 255, 255, 255, 0);
}

TEST_F(GpuPrograms, TheStencilTexturedProgramDiscardsAlphaBelowOneHalf) {
  // Left texel alpha 0.49, right 0.5. The alpha-test pass writes depth 0 where it keeps the
  // pixel; a colour pass that needs depth 0 then shows which pixels were kept.
  const uint32 source = floatTexture({1, 1, 1, 0.49f, 1, 1, 1, 0.5f}, 2, 1);
  ASSERT_NE(source, 0u);
  const uint32 out = target(4, 2);
  const uint32 depth = textures().createDepthStencil({4, 2}, static_cast<TextureFormat>(gpu::Format::D32_Float), {});
  ASSERT_NE(depth, 0u);
  textures().clearRenderTarget(out, ColorF(0, 0, 0, 1));
  // Depth starts at 1, so a 0 can come only from a pixel that the alpha test let through.
  textures().clearDepthStencil(depth, 1.0f, none);
  sampler(gpu::Filter::MinMagMipPoint);

  gpu::DepthStencilDesc write;
  // Always lets each pixel pass the depth test, which leaves the program's discard as the sole
  // reason for a missing write.
  write.depthFunc = gpu::Comparison::Always;
  gpu::Ref<gpu::DepthStencilState> writeState, equalState;
  ASSERT_EQ(gpu.device->createDepthStencilState(write, &writeState), gpu::Result::Ok);
  ctx().omSetDepthStencilState(writeState, 0);
  fullScreen(out, BuiltinPS::StencilTextured, source, depth);

  // The second pass passes only where the stored depth equals its own 0, and it writes no depth,
  // so it just makes the first pass visible.
  gpu::DepthStencilDesc equal;
  equal.depthFunc = gpu::Comparison::Equal;
  equal.depthWriteMask = gpu::DepthWrite::Zero;
  ASSERT_EQ(gpu.device->createDepthStencilState(equal, &equalState), gpu::Result::Ok);
  ctx().omSetDepthStencilState(equalState, 0);
  fullScreen(out, BuiltinPS::Shape, 0, depth); // VS 1's colour is white

  const auto px = read(out);
  // Point sampling spreads each texel over two columns: 0 and 1 were discarded and stay black, 2
  // and 3 are white.
  for (int y = 0; y < 2; ++y) {
    expectNear(px[y * 4 + 0], 0, 0, 0, 255, 0);
    expectNear(px[y * 4 + 1], 0, 0, 0, 255, 0);
    expectNear(px[y * 4 + 2], 255, 255, 255, 255, 0);
    expectNear(px[y * 4 + 3], 255, 255, 255, 255, 0);
  }
}

TEST_F(GpuPrograms, ResolvesAverageTheirSamples) {
  // Samples 0 and 1 white, 2 and 3 black: two samples give white, four give grey.
  const uint32 ms = target(4, 4, TextureFormat::R8G8B8A8_Unorm, 4);
  const uint32 out = target(4, 4);
  textures().clearRenderTarget(ms, ColorF(0, 0, 0, 1));
  // The sample mask 0x3 has bits 0 and 1 set, so the white triangle reaches samples 0 and 1 and
  // the others keep the black of the clear.
  ctx().omSetBlendState(nullptr, nullptr, 0x3);
  fullScreen(ms, BuiltinPS::Shape);
  // All samples must be writable again before the resolve passes draw.
  ctx().omSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
  struct Case {
    const char* name;
    uint32 program;
    int value;
  };
  // Two samples average (1 + 1) / 2 = 1, or 255. Four average (1 + 1 + 0 + 0) / 4 = 0.5, or 128,
  // and raising that to 2.2 gives 0.2176, or 55.
  const Case cases[] = {
      {"2 samples", BuiltinPS::Resolve2, 255},
      {"4 samples", BuiltinPS::Resolve4, 128},
      {"2 samples to linear", BuiltinPS::Resolve2ToLinear, 255},
      {"4 samples to linear", BuiltinPS::Resolve4ToLinear, static_cast<int>(std::lround(std::pow(0.5, 2.2) * 255))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Red with alpha 0 matches none of the expected values, so a draw that wrote nothing cannot
    // pass.
    textures().clearRenderTarget(out, ColorF(1, 0, 0, 0));
    fullScreen(out, c.program, ms);
    expectNear(read(out)[5], c.value, c.value, c.value, 255);
  }
}

TEST_F(GpuPrograms, GammaProgramsRaiseEachChannel) {
  // The second texel holds 0.5 to the power 2.2, so the gamma copy should bring it back to about
  // one half. The channels at 0 and 1 must not move.
  const uint32 source = floatTexture({0.5f, 0.0f, 1.0f, 0.25f, 0.2176f, 0.0f, 1.0f, 1.0f}, 2, 1);
  const uint32 out = target(2, 1);
  sampler(gpu::Filter::MinMagMipPoint);
  fullScreen(out, BuiltinPS::CopyToLinear, source);
  auto px = read(out);
  // The expected alpha is 255 although the source has 0.25: this program and the plain copy below
  // write an opaque result.
  expectNear(px[0], static_cast<int>(std::lround(std::pow(0.5, 2.2) * 255)), 0, 255, 255); // 0.2176
  fullScreen(out, BuiltinPS::CopyToGamma, source);
  px = read(out);
  // 0.5 to the power 1 / 2.2 is about 0.73, or 186.
  expectNear(px[0], static_cast<int>(std::lround(std::pow(0.5, 1 / 2.2) * 255)), 0, 255, -1);
  expectNear(px[1], 128, 0, 255, -1); // 0.2176 back to about 0.5
  fullScreen(out, BuiltinPS::Copy, source);
  expectNear(read(out)[0], 128, 0, 255, 255);
}

// The gamma copy over every level it meets in a frame (red: the 256 sRGB levels decoded, as the
// 3D composition samples), over every 8-bit level (green) and over the dark end (blue: cubed).
TEST_F(GpuPrograms, TheGammaCopyRoundsEachLevelAsThePowerDoes) {
  // One row of 256 texels with a different series in each channel, so a single draw covers all
  // three.
  std::vector<float> texels;
  for (int k = 0; k < 256; ++k) {
    const double v = k / 255.0;
    const double decoded = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    texels.insert(texels.end(), {static_cast<float>(decoded), static_cast<float>(v), static_cast<float>(v * v * v), 1});
  }
  const uint32 source = floatTexture(texels, 256, 1);
  const uint32 out = target(256, 1);
  sampler(gpu::Filter::MinMagMipPoint);
  fullScreen(out, BuiltinPS::CopyToGamma, source);
  const auto px = read(out);
  ASSERT_EQ(px.size(), 256u);
  // The reference starts from the float that the texture holds, not from the double it came from,
  // so both sides round the same input.
  const auto gamma = [&](size_t k, int channel) {
    return static_cast<int>(std::lround(std::pow(static_cast<double>(texels[4 * k + channel]), 1 / 2.2) * 255));
  };
  for (size_t k = 0; k < 256; ++k) {
    SCOPED_TRACE(k);
    // Red must match exactly. The check after it allows green and blue to be off by one.
    EXPECT_EQ(px[k].r, gamma(k, 0));
    expectNear(px[k], gamma(k, 0), gamma(k, 1), gamma(k, 2), -1);
  }
}

TEST_F(GpuPrograms, SpriteVerticesAndTheGlyphProgram) {
  struct Vertex {
    float x, y, u, v;
    Color color;
  };
  // Four floats and a four-byte colour with no padding. The offsets 0, 8 and 16 below and the
  // stride depend on this.
  static_assert(sizeof(Vertex) == 20);
  const Color c(255, 0, 0, 128);
  // Two triangles that share the diagonal from (4, 0) to (0, 4).
  const Vertex quad[6] = {{0, 0, 0, 0, c}, {4, 0, 1, 0, c}, {0, 4, 0, 1, c},
                          {0, 4, 0, 1, c}, {4, 0, 1, 0, c}, {4, 4, 1, 1, c}};
  gpu::BufferDesc bd;
  bd.byteWidth = sizeof quad;
  bd.usage = gpu::Usage::Immutable;
  bd.bindFlags = gpu::BindFlag::VertexBuffer;
  const gpu::SubresourceData init{quad, 0, 0};
  gpu::Ref<gpu::Buffer> vb;
  ASSERT_EQ(gpu.device->createBuffer(bd, &init, &vb), gpu::Result::Ok);
  const gpu::InputElementDesc elements[] = {
      {"POSITION", 0, gpu::Format::R32G32_Float, 0, 0, gpu::InputClass::PerVertex, 0},
      {"TEXCOORD", 0, gpu::Format::R32G32_Float, 0, 8, gpu::InputClass::PerVertex, 0},
      {"COLOR", 0, gpu::Format::R8G8B8A8_Unorm, 0, 16, gpu::InputClass::PerVertex, 0},
  };
  const D3D11VertexShader* vs = shaders().getVSData(shaders().getBuiltinVS(BuiltinVS::Sprite).id());
  gpu::Ref<gpu::InputLayout> layout;
  // The layout is checked against the inputs in the vertex shader's bytecode, so it needs the very
  // program that is drawn with.
  ASSERT_EQ(gpu.device->createInputLayout(elements, 3, vs->bytecode.data(), static_cast<size_t>(vs->bytecode.size()),
                                          &layout),
            gpu::Result::Ok);

  // Pixels of an 8 x 8 target to clip space, y downwards: the quad covers the top-left 4 x 4.
  ConstantBufferBase transform;
  ASSERT_TRUE(transform.init(32));
  // x becomes x * 2 / 8 - 1 and y becomes 1 - y * 2 / 8. The corner (4, 4) lands on (0, 0), the
  // middle of the target.
  const float rows[8] = {2.0f / 8, 0, -1, 1, 0, -2.0f / 8, 0, 1};
  ASSERT_TRUE(transform.update(rows, 32));

  // A single texel of full coverage, so the program's output should be the vertex colour itself,
  // alpha 128 included.
  const uint32 glyph = textures().createDynamic(1, 1, nullptr, 0, 0, TextureFormat::A8_Unorm);
  const uint8 full = 255;
  ASSERT_TRUE(textures().fillColor(glyph, &full, 1, true));
  const uint32 out = target(8, 8);
  textures().clearRenderTarget(out, ColorF(0, 0, 1, 1));
  const auto& data = *textures().getData(out);
  ctx().omSetRenderTargets(1, &data.rtv, nullptr);
  const gpu::Viewport vp{0, 0, 8, 8, 0, 1};
  ctx().rsSetViewports(1, &vp);
  gpu::RasterizerDesc rd;
  // Without culling, the winding of the two triangles after the flip of y does not matter.
  rd.cullMode = gpu::CullMode::None;
  gpu::Ref<gpu::RasterizerState> rs;
  ASSERT_EQ(gpu.device->createRasterizerState(rd, &rs), gpu::Result::Ok);
  ctx().rsSetState(rs);
  shaders().setBuiltinVS(BuiltinVS::Sprite);
  shaders().setBuiltinPS(BuiltinPS::A8);
  shaders().setConstantBuffer(ShaderStage::VS, 0, transform);
  textures().setPS(0, glyph);
  sampler(gpu::Filter::MinMagMipPoint);
  ctx().iaSetInputLayout(layout);
  const uint32 stride = sizeof(Vertex), offset = 0;
  ctx().iaSetVertexBuffers(0, 1, &vb, &stride, &offset);
  ctx().iaSetPrimitiveTopology(gpu::Topology::TriangleList);
  ctx().draw(6, 0);
  const auto px = read(out);
  // Pixels (0, 0) and (3, 3) are opposite corners inside the quad. The two after them lie just
  // outside and must keep the blue of the clear.
  expectNear(px[0], 255, 0, 0, 128);
  expectNear(px[3 * 8 + 3], 255, 0, 0, 128);
  expectNear(px[4], 0, 0, 255, 255, 0);     // right of the quad
  expectNear(px[4 * 8], 0, 0, 255, 255, 0); // below it
}

TEST_F(GpuPrograms, AntiAliasingSoftensEdgesOnly) {
  // Left half black, right half white; luma in alpha.
  std::vector<float> edge, flat;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Black and white have luma 0 and 1, so the same number serves for all four channels.
      const float v = x < 4 ? 0.0f : 1.0f;
      edge.insert(edge.end(), {v, v, v, v});
      flat.insert(flat.end(), {0.25f, 0.25f, 0.25f, 0.25f});
    }
  const uint32 edgeTexture = floatTexture(edge, 8, 8), flatTexture = floatTexture(flat, 8, 8);
  const uint32 out = target(8, 8);
  ConstantBufferBase screen;
  ASSERT_TRUE(screen.init(16));
  // The first two values are the size of one pixel in texture coordinates, 1 / 8 each way.
  const float inv[4] = {1.0f / 8, 1.0f / 8, 0, 0};
  ASSERT_TRUE(screen.update(inv, 16));
  for (uint32 program : {BuiltinPS::AntiAliasLow, BuiltinPS::AntiAliasMedium, BuiltinPS::AntiAliasHigh}) {
    SCOPED_TRACE(program);
    sampler(gpu::Filter::MinMagMipLinear);
    shaders().setConstantBuffer(ShaderStage::PS, 0, screen);
    fullScreen(out, program, flatTexture);
    // A flat area has no edge to smooth, so only the gamma step is left: 0.25 to the power 1 / 2.2
    // gives about 136.
    const int flatValue = static_cast<int>(std::lround(std::pow(0.25, 1 / 2.2) * 255));
    for (const Pixel& p : read(out)) expectNear(p, flatValue, flatValue, flatValue, -1);

    fullScreen(out, program, edgeTexture);
    const auto px = read(out);
    for (int y = 0; y < 8; ++y) {
      // The outer columns are far enough from the edge between columns 3 and 4 to stay pure black
      // and white.
      expectNear(px[y * 8 + 0], 0, 0, 0, -1);
      expectNear(px[y * 8 + 7], 255, 255, 255, -1);
      EXPECT_GT(px[y * 8 + 3].r, 0) << "row " << y; // the edge pixels move towards each other
      EXPECT_LT(px[y * 8 + 4].r, 255) << "row " << y;
    }
  }
}

TEST_F(GpuPrograms, AntiAliasingOfAnSRGBImageCopiesFlatPixelsExactly) {
  // A dark and a light side in an 8 x 8 sRGB image like the 3D composition target, luma in
  // alpha. Pixels whose 3 x 3 neighbourhood (clamped at the border) lies on one side come out
  // as the gamma copy bit for bit; beside a straight edge they move towards the other side.
  struct Case {
    const char* name;
    // Says which side a pixel is on. It builds the image and also serves flat(), so both use the
    // same edge.
    bool (*light)(int x, int y);
    // False for the square, where corners make the direction of change hard to predict, so that
    // row checks just the flat pixels and that something changed.
    bool straight;
  };
  const Case cases[] = {
      {"vertical edge", [](int x, int) { return x >= 4; }, true},
      {"horizontal edge", [](int, int y) { return y >= 5; }, true},
      {"edge beside the border", [](int x, int) { return x >= 1; }, true},
      {"light square", [](int x, int y) { return x >= 2 && x < 5 && y >= 3 && y < 7; }, false},
  };
  // The alpha values are the luma of the two colours.
  const Color dark(40, 60, 30, 70), light(230, 210, 250, 225);
  const uint32 out = target(8, 8);
  ConstantBufferBase screen;
  ASSERT_TRUE(screen.init(16));
  const float inv[4] = {1.0f / 8, 1.0f / 8, 0, 0};
  ASSERT_TRUE(screen.update(inv, 16));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image(8, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) image[y][x] = c.light(x, y) ? light : dark;
    const uint32 source = textures().createFromImage(image, TextureDesc::UnmippedSRGB);
    sampler(gpu::Filter::MinMagMipPoint);
    // The plain gamma copy of the same image is the reference for the three anti-aliasing programs
    // below.
    fullScreen(out, BuiltinPS::CopyToGamma, source);
    const auto copy = read(out);
    // True if the 3 x 3 neighbours are all on the pixel's own side. Clamping repeats the border,
    // so (0, 0) also counts itself for the neighbours beyond the image.
    const auto flat = [&](int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (c.light(std::clamp(x + dx, 0, 7), std::clamp(y + dy, 0, 7)) != c.light(x, y)) return false;
      return true;
    };
    for (uint32 program : {BuiltinPS::AntiAliasLow, BuiltinPS::AntiAliasMedium, BuiltinPS::AntiAliasHigh}) {
      SCOPED_TRACE(program);
      sampler(gpu::Filter::MinMagMipLinear);
      shaders().setConstantBuffer(ShaderStage::PS, 0, screen);
      fullScreen(out, program, source);
      const auto px = read(out);
      int changed = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          SCOPED_TRACE(::testing::Message() << x << ", " << y);
          const Pixel& p = px[y * 8 + x];
          const Pixel& q = copy[y * 8 + x];
          // Counted so that a program that merely copied the image would fail, even in the row
          // without a direction check.
          if (p.r != q.r || p.g != q.g || p.b != q.b) ++changed;
          if (flat(x, y)) {
            expectNear(p, q.r, q.g, q.b, q.a, 0);
          } else if (c.straight) {
            // Light pixels must get darker and dark ones lighter. Multiplying by the sign makes a
            // right move positive in both cases: 230 falling to 200 gives -30 * -1 = 30.
            const int towards = c.light(x, y) ? -1 : 1;
            EXPECT_GT((p.r - q.r) * towards, 0);
            EXPECT_GT((p.b - q.b) * towards, 0);
          }
        }
      EXPECT_GT(changed, 0);
    }
  }
}

// Fills the whole texture and then a region from the CPU, and reads the result back from the GPU
// texture to show that both updates arrived there, in that order.
TEST_F(GpuPrograms, CPUUpdatesReachTheSampledTexture) {
  const uint32 id = textures().createDynamic(4, 4, nullptr, 0, 0, TextureFormat::R8G8B8A8_Unorm);
  ASSERT_NE(id, 0u);
  const uint8 black[4] = {0, 0, 0, 255}, red[4] = {255, 0, 0, 255};
  ASSERT_TRUE(textures().fillColor(id, black, 4, true));
  ASSERT_TRUE(textures().fillRegionColor(id, red, 4, {1, 1, 2, 2}, true));
  const auto px = read(id);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(::testing::Message() << x << ", " << y);
      // The region starts at (1, 1) and is 2 x 2 in size, so it covers columns and rows 1 and 2.
      // The ring around it must stay black.
      const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      expectNear(px[y * 4 + x], inside ? 255 : 0, 0, 0, 255, 0);
    }
}

TEST_F(GpuPrograms, AHalfFloatTargetSavesAsDDS) {
  const uint32 id = target(256, 128, TextureFormat::R16_Float);
  textures().clearRenderTarget(id, ColorF(0.5, 0, 0, 1));
  // The process id in the name keeps test runs at the same time from sharing a file.
  const auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-tlv-gpu-r16f.dds");
  ASSERT_TRUE(textures().saveDDS(id, FromUTF8(path.string())));
  // 256 * 128 texels of 2 bytes are 65536, and the DDS signature and header add 4 + 124 = 128. The
  // size leaves no room for further mip levels or an extended header.
  EXPECT_EQ(std::filesystem::file_size(path), 65664u);
  std::filesystem::remove(path);
}

} // namespace
} // namespace tlv
