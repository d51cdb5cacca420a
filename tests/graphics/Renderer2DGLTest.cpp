// Frames of the 2D renderer on OpenGL (llvmpipe, EGL surfaceless), read back at chosen pixels:
// one frame of shapes, consecutive frames of different content, and which pixel centres an
// edge on a whole, half or quarter pixel covers, and textures shown texel for pixel or filtered.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "asset/TextureAsset.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "graphics/RenderTexture.hpp"
#include "graphics/Renderer2DFixture.hpp"
#include "image/Image.hpp"

namespace tlv::test {
namespace {

TEST(Renderer2DOnGL, AFrameOfShapesAndATexture) {
  Renderer2DEngine env(Renderer2DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  CD3D11Renderer2D& r = env.renderer();
  Image picture(16, 16, Color(0, 0, 255));
  for (int32 y = 0; y < 16; ++y)
    for (int32 x = 8; x < 16; ++x) picture[y][x] = Color(0, 255, 0);
  const Texture texture(Array<Image>{picture}, TextureDesc::Unmipped);
  ASSERT_FALSE(texture.isEmpty());

  ASSERT_TRUE(env.graphics().clear());
  r.addRect({100, 100, 200, 200}, Color(255, 0, 0));
  r.addTexturedRect(texture, {300, 100, 400, 200}, {0, 0, 1, 1}, Color(255, 255, 255));
  r.addCircle({500, 150}, 40, 0, Color(255, 255, 0));
  const Vec2 points[] = {{100, 400}, {700, 400}, {700, 500}};
  r.addLineString(points, 3, none, 10, Color(255, 255, 255), false);
  // The graphics component's flush replays the 2D frame into the scene and composes it.
  ASSERT_TRUE(env.graphics().flush());
  EXPECT_EQ(env.drawCalls(), 4) << "each shape changes the pixel shader or the texture";
  ASSERT_TRUE(env.graphics().present());
  ASSERT_TRUE(env.graphics().getSwapChain()->captureScreen());
  const Image& shot = env.graphics().getSwapChain()->capturedImage();
  ASSERT_EQ(shot.size(), (Size{800, 600}));

  const Color background(11, 22, 33);
  struct Probe {
    const char* what;
    int32 x, y;
    Color expected;
  };
  const Probe probes[] = {
      {"inside the rectangle", 150, 150, Color(255, 0, 0)},
      {"just outside the rectangle", 99, 150, background},
      {"left half of the texture", 320, 150, Color(0, 0, 255)},
      {"right half of the texture", 380, 150, Color(0, 255, 0)},
      {"centre of the circle", 500, 150, Color(255, 255, 0)},
      {"inside the circle near its rim", 500, 115, Color(255, 255, 0)},
      {"outside the circle, in its square", 468, 118, background},
      {"on the line string", 400, 402, Color(255, 255, 255)},
      {"beside the line string", 400, 410, background},
      {"on the second leg", 703, 450, Color(255, 255, 255)},
      {"nothing drawn here", 20, 20, background},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    const Color c = shot[p.y][p.x];
    EXPECT_NEAR(c.r, p.expected.r, 2);
    EXPECT_NEAR(c.g, p.expected.g, 2);
    EXPECT_NEAR(c.b, p.expected.b, 2);
  }
}

// The 2D frame as the window would show it: flush, present, read back.
const Image& presentAndCapture(Renderer2DEngine& env) {
  EXPECT_TRUE(env.graphics().flush());
  EXPECT_TRUE(env.graphics().present());
  EXPECT_TRUE(env.graphics().getSwapChain()->captureScreen());
  return env.graphics().getSwapChain()->capturedImage();
}

bool near(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

// A translucent colour written without blending leaves its alpha in the drawn frame; the window
// and the capture show every frame opaque, drawn frames and frames without drawing alike.
TEST(Renderer2DOnGL, FramesWithTranslucentWritesAreCapturedOpaque) {
  Renderer2DEngine env(Renderer2DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  CD3D11Renderer2D& r = env.renderer();
  const Color background(11, 22, 33), translucent(200, 100, 50, 128);
  for (int32 frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    const bool drawn = frame % 2 == 0;
    ASSERT_TRUE(env.graphics().clear());
    if (drawn) {
      r.setBlendState(BlendState::Opaque);
      r.addRect({100, 100, 200, 200}, translucent);
      r.setBlendState(BlendState::Default);
      r.addRect({300, 100, 400, 200}, translucent);
    }
    const Image& shot = presentAndCapture(env);
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    const Color written = shot[150][150], blended = shot[150][350], untouched = shot[20][20];
    EXPECT_PRED2(near, written, drawn ? translucent : background);
    // Alpha 128 over the background: (200 * 128 + 11 * 127) / 255 and so on.
    EXPECT_PRED2(near, blended, drawn ? Color(106, 61, 42) : background);
    EXPECT_PRED2(near, untouched, background);
    for (const Color& c : {written, blended, untouched}) EXPECT_EQ(c.a, 255);
  }
}

// An opaque draw under Default keeps the scene's alpha, which a later blend by the target's alpha
// reads into the picture; in a frame without such a blend the alpha it leaves is never seen.
TEST(Renderer2DOnGL, OpaqueDrawsKeepTheAlphaThatABlendByTheTargetsAlphaReads) {
  Renderer2DEngine env(Renderer2DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  CD3D11Renderer2D& r = env.renderer();
  const BlendState byTargetAlpha(true, 7, 1, 1, false, 1, 2, 1); // colour = source x the target's alpha
  const Color translucent(200, 100, 50, 128), blue(0, 0, 255), white(255, 255, 255);
  for (int32 frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    const bool readsAlpha = frame % 2 == 0;
    ASSERT_TRUE(env.graphics().clear());
    r.setBlendState(BlendState::Opaque);
    r.addRect({100, 100, 200, 200}, translucent); // alpha 128 in the scene
    r.setBlendState(BlendState::Default);
    r.addRect({120, 120, 180, 180}, blue); // opaque: the colour written, alpha 128 kept
    r.addRect({300, 100, 400, 200}, blue);
    if (readsAlpha) {
      r.setBlendState(byTargetAlpha);
      r.addRect({100, 100, 200, 200}, white);
      r.setBlendState(BlendState::Default);
    }
    const Image& shot = presentAndCapture(env);
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    // White by the kept alpha: 255 x 128 / 255.
    EXPECT_PRED2(near, shot[150][150], readsAlpha ? Color(128, 128, 128) : blue);
    EXPECT_PRED2(near, shot[110][110], readsAlpha ? Color(128, 128, 128) : translucent);
    EXPECT_PRED2(near, shot[150][350], blue);
    for (const Color& c : {shot[150][150], shot[150][350], shot[20][20]}) EXPECT_EQ(c.a, 255);
  }
}

// A stencil mask holds in the frame that draws it alone, though frames between bind no
// depth-stencil buffer: a draw on the mask in a frame without one draws nothing.
TEST(Renderer2DOnGL, StencilMasksHoldOnlyInTheFrameThatDrawsThem) {
  Renderer2DEngine env(Renderer2DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  CD3D11Renderer2D& r = env.renderer();
  const DepthStencilState writeMask{DepthStencilState::DepthOff, DepthStencilState::StencilReplace};
  const DepthStencilState onMask{DepthStencilState::DepthOff, 0x11311301}; // stencil equal to the reference
  const Color background(11, 22, 33), red(255, 0, 0), blue(0, 0, 255);
  const FloatRect a{100, 100, 200, 200}, b{300, 100, 400, 200};
  struct Frame {
    const char* what;
    const FloatRect* mask; // where the mask is drawn, if anywhere
    bool drawOnMask;
  };
  const Frame frames[] = {
      {"no stencil", nullptr, false},       {"a mask at A, red on it", &a, true},
      {"no stencil again", nullptr, false}, {"red on a mask not drawn this frame", nullptr, true},
      {"a mask at B, red on it", &b, true},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    ASSERT_TRUE(env.graphics().clear());
    r.addRect({500, 300, 560, 360}, blue);
    r.setStencilRef(1);
    if (f.mask) {
      r.setDepthStencilState(writeMask);
      r.addRect(*f.mask, Color(255, 255, 255));
    }
    if (f.drawOnMask) {
      r.setDepthStencilState(onMask);
      r.addRect({0, 0, 800, 600}, red);
    }
    r.setDepthStencilState(DepthStencilState::Default2D);
    const Image& shot = presentAndCapture(env);
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    EXPECT_PRED2(near, shot[150][150], f.mask == &a ? red : background) << "A";
    EXPECT_PRED2(near, shot[150][350], f.mask == &b ? red : background) << "B";
    EXPECT_PRED2(near, shot[330][530], blue);
    EXPECT_PRED2(near, shot[450][100], background);
  }
}

TEST(Renderer2DOnGL, EachOfConsecutiveFramesShowsItsOwnDrawing) {
  Renderer2DEngine env(Renderer2DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  CD3D11Renderer2D& r = env.renderer();
  const Texture texture(Array<Image>{Image(8, 8, Color(0, 0, 255))}, TextureDesc::Unmipped);
  const Color background(11, 22, 33);
  const Color colours[] = {Color(255, 0, 0), Color(0, 255, 0), Color(255, 255, 0), Color(255, 0, 255),
                           Color(0, 255, 255)};
  for (int32 frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    const float x = 50.0f + 120.0f * static_cast<float>(frame);
    ASSERT_TRUE(env.graphics().clear());
    r.addRect({x, 100, x + 60, 160}, colours[frame]);
    // A second program and a texture every other frame.
    if (frame % 2) r.addTexturedRect(texture, {x, 300, x + 60, 360}, {0, 0, 1, 1}, Color(255, 255, 255));
    const Image& shot = presentAndCapture(env);
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    EXPECT_PRED2(near, shot[130][static_cast<int32>(x) + 30], colours[frame]) << "this frame's rectangle";
    EXPECT_PRED2(near, shot[330][static_cast<int32>(x) + 30], frame % 2 ? Color(0, 0, 255) : background)
        << "this frame's texture";
    if (frame > 0) {
      EXPECT_PRED2(near, shot[130][static_cast<int32>(x) - 90], background) << "last frame's rectangle is gone";
      EXPECT_PRED2(near, shot[330][static_cast<int32>(x) - 90], background) << "last frame's texture is gone";
    }
  }
}

// Frames of eight batches each (more than the vertex ring holds), in a row: batches go behind
// those of earlier frames, and the ring wraps within a frame over batches of that frame not yet
// drawn, yet every cell shows this frame's colour.
TEST(Renderer2DOnGL, FramesOfSeveralBatchesInARowEachShowTheirOwnColourEverywhere) {
  Renderer2DEngine env(Renderer2DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  CD3D11Renderer2D& r = env.renderer();
  constexpr int32 Cell = 2, Columns = 800 / Cell, Rows = 600 / Cell; // 120000 quads a frame
  const Color colours[] = {Color(255, 0, 0),   Color(0, 255, 0),   Color(0, 0, 255),
                           Color(255, 255, 0), Color(255, 0, 255), Color(0, 255, 255)};
  // Cells of batches of 16384 quads: the first and last of the first, then in the later ones.
  const int32 probes[] = {0, 16383, 16384, 40000, 70000, 100000, Columns * Rows - 1};
  for (int32 frame = 0; frame < 6; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    ASSERT_TRUE(env.graphics().clear());
    for (int32 i = 0; i < Columns * Rows; ++i) {
      const float x = static_cast<float>(i % Columns * Cell), y = static_cast<float>(i / Columns * Cell);
      r.addRect({x, y, x + Cell, y + Cell}, colours[frame]);
    }
    const Image& shot = presentAndCapture(env);
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    for (const int32 i : probes)
      EXPECT_PRED2(near, shot[i / Columns * Cell][i % Columns * Cell], colours[frame]) << "cell " << i;
  }
}

// A texture shown one texel to a whole pixel gives its exact texels, frame after frame and at
// each place; stretched or half a pixel off, the same texture under the same sampler stays filtered.
TEST(Renderer2DOnGL, TexelExactTexturesShowTheirTexelsAndOthersStayFiltered) {
  Renderer2DEngine env(Renderer2DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  CD3D11Renderer2D& r = env.renderer();
  const Color texels[] = {Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255), Color(255, 255, 255)};
  Image row(4, 1);
  for (int32 i = 0; i < 4; ++i) row[0][i] = texels[i];
  const Texture texture(Array<Image>{row}, TextureDesc::Mipped);
  const Color background(11, 22, 33), white(255, 255, 255);
  for (int32 frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    const int32 x = 100 + 10 * frame;
    ASSERT_TRUE(env.graphics().clear());
    r.addTexturedRect(texture, {static_cast<float>(x), 100, static_cast<float>(x + 4), 101}, {0, 0, 1, 1}, white);
    r.addTexturedRect(texture, {300, 100, 316, 104}, {0, 0, 1, 1}, white);
    r.addTexturedRect(texture, {500.5f, 100, 504.5f, 101}, {0, 0, 1, 1}, white);
    const Image& shot = presentAndCapture(env);
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    for (int32 i = 0; i < 4; ++i) {
      const Color c = shot[100][x + i];
      EXPECT_EQ((std::array{c.r, c.g, c.b}), (std::array{texels[i].r, texels[i].g, texels[i].b})) << "texel " << i;
    }
    EXPECT_PRED2(near, shot[100][x - 1], background);
    EXPECT_PRED2(near, shot[100][x + 4], background);
    // Four times as wide: pixel 302's centre lies an eighth of a texel past texel 0's towards texel 1.
    EXPECT_PRED2(near, shot[101][302], Color(223, 32, 0)) << "stretched";
    // Half a pixel off: pixel 502's centre lies halfway between texels 1 and 2.
    EXPECT_PRED2(near, shot[100][502], Color(0, 128, 128)) << "half a pixel off";
  }
}

// Every way to the null texture (id 0) draws an opaque yellow 16 x 16 square, and the same yellow
// stretched to any size, frame after frame.
TEST(Renderer2DOnGL, TheNullTextureDrawsOpaqueYellowWholeAndResized) {
  Renderer2DEngine env(Renderer2DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  const struct {
    const char* what;
    Texture texture;
  } nulls[] = {
      {"a default texture", Texture()},
      {"a texture from a missing file", Texture(u"missing-picture.png")},
      {"a failed asset lookup", TextureAsset(u"no such asset")},
      {"a released texture",
       [] {
         Texture t(Array<Image>{Image(8, 8, Color(0, 0, 255))}, TextureDesc::Unmipped);
         t.release();
         return t;
       }()},
  };
  const Color background(11, 22, 33), yellow(255, 255, 0);
  for (int32 frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    ASSERT_TRUE(env.graphics().clear());
    int32 x = 40;
    for (const auto& n : nulls) {
      ASSERT_EQ(n.texture.id(), 0u) << n.what;
      ASSERT_EQ(n.texture.size(), (Size{16, 16})) << n.what;
      EXPECT_EQ(n.texture.draw(x, 100), (RectF{double(x), 100, 16, 16})) << n.what;
      n.texture.resized({60, 30}).draw(x, 200);
      x += 150;
    }
    const Image& shot = presentAndCapture(env);
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    x = 40;
    for (const auto& n : nulls) {
      SCOPED_TRACE(n.what);
      const struct {
        int32 x, y;
        Color expected;
      } probes[] = {
          {x, 100, yellow},          {x + 15, 115, yellow},     {x + 8, 108, yellow},  {x + 16, 108, background},
          {x + 8, 116, background},  {x, 200, yellow},          {x + 59, 229, yellow}, {x + 30, 215, yellow},
          {x + 60, 215, background}, {x + 30, 230, background},
      };
      for (const auto& p : probes) {
        const Color c = shot[p.y][p.x];
        EXPECT_PRED2(near, c, p.expected) << p.x - x << "," << p.y;
        EXPECT_EQ(c.a, 255);
      }
      x += 150;
    }
  }
}

TEST(Renderer2DOnGL, FramesWithoutDrawingBetweenDrawnOnesShowOnlyTheBackground) {
  Renderer2DEngine env(Renderer2DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  CD3D11Renderer2D& r = env.renderer();
  const Color background(11, 22, 33), red(255, 0, 0);
  for (int32 frame = 0; frame < 6; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    const bool drawn = frame % 3 == 1;
    ASSERT_TRUE(env.graphics().clear());
    if (drawn) r.addRect({100, 100, 160, 160}, red);
    const Image& shot = presentAndCapture(env);
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    EXPECT_PRED2(near, shot[130][130], drawn ? red : background);
    EXPECT_PRED2(near, shot[0][0], background);
    EXPECT_PRED2(near, shot[599][799], background);
  }
}

// The top-left rule: a pixel whose centre lies on a left or top edge is covered, one on a
// right or bottom edge is not.
TEST(Renderer2DOnGL, EdgesCoverPixelCentresByTheTopLeftRule) {
  Renderer2DEngine env(Renderer2DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  CD3D11Renderer2D& r = env.renderer();
  struct Case {
    const char* what;
    FloatRect rect; // left, top, right, bottom
    int32 firstColumn, lastColumn, firstRow, lastRow;
  };
  const Case cases[] = {
      {"whole pixels", {80, 10, 100, 30}, 80, 99, 10, 29},
      {"half pixels: centres on every edge", {80.5f, 10.5f, 100.5f, 30.5f}, 80, 99, 10, 29},
      {"quarter pixels", {80.25f, 10.25f, 100.25f, 30.25f}, 80, 99, 10, 29},
      {"three quarters", {80.75f, 10.75f, 100.75f, 30.75f}, 81, 100, 11, 30},
      {"half on the left and top only", {80.5f, 10.5f, 100, 30}, 80, 99, 10, 29},
      {"half on the right and bottom only", {80, 10, 100.5f, 30.5f}, 80, 99, 10, 29},
      {"one pixel tall, centres on both edges", {80, 19.5f, 100, 20.5f}, 80, 99, 19, 19},
      {"one pixel wide, centres on both edges", {49.5f, 10, 50.5f, 30}, 49, 49, 10, 29},
  };
  const Color ink(255, 255, 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(env.graphics().clear());
    r.addRect(c.rect, ink);
    const Image& shot = presentAndCapture(env);
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    std::ostringstream wrong;
    int32 wrongCount = 0;
    for (int32 y = 0; y < 40; ++y)
      for (int32 x = 40; x < 110; ++x) {
        const bool inside = x >= c.firstColumn && x <= c.lastColumn && y >= c.firstRow && y <= c.lastRow;
        const bool lit = shot[y][x].r > 128;
        if (inside != lit && wrongCount++ < 6) wrong << " (" << x << "," << y << (lit ? " lit)" : " dark)");
      }
    EXPECT_EQ(wrongCount, 0) << "first:" << wrong.str();
  }
  // Lines of width 1 on a whole coordinate light the row above and the column left of it.
  ASSERT_TRUE(env.graphics().clear());
  r.addLine({100, 20}, {200, 20}, 1, {ink, ink});
  r.addLine({300, 50}, {300, 150}, 1, {ink, ink});
  const Image& shot = presentAndCapture(env);
  ASSERT_EQ(shot.size(), (Size{800, 600}));
  EXPECT_GT(shot[19][150].r, 128);
  EXPECT_LT(shot[20][150].r, 128);
  EXPECT_LT(shot[18][150].r, 128);
  EXPECT_GT(shot[100][299].r, 128);
  EXPECT_LT(shot[100][300].r, 128);
  EXPECT_LT(shot[100][298].r, 128);
}

// A render texture's texels as RGBA words, read through a staging copy.
std::vector<uint32> readTarget(Renderer2DEngine& env, const Texture& target) {
  const auto data = static_cast<CTextureD3D11*>(TalvoEngine::GetTexture())->getData(target.id());
  if (!data || !data->texture) return {};
  gpu::Texture2DDesc d = data->texture->desc();
  d.usage = gpu::Usage::Staging;
  d.bindFlags = 0;
  d.cpuAccessFlags = gpu::CpuAccess::Read;
  gpu::Ref<gpu::Texture2D> staging;
  if (env.device().createTexture2D(d, nullptr, &staging) != gpu::Result::Ok) return {};
  gpu::Context& ctx = env.device().immediateContext();
  ctx.copyResource(staging.get(), data->texture.get());
  gpu::MappedSubresource m;
  if (ctx.map(staging.get(), 0, gpu::MapType::Read, 0, &m) != gpu::Result::Ok) return {};
  std::vector<uint32> texels(size_t{d.width} * d.height);
  for (uint32 y = 0; y < d.height; ++y)
    std::memcpy(&texels[size_t{y} * d.width], static_cast<const uint8*>(m.data) + size_t{y} * m.rowPitch, d.width * 4);
  ctx.unmap(staging.get(), 0);
  return texels;
}

// Opaque draws go without blending and white textured draws without the colour product, frame
// after frame; the texels are those the textured program gives with the blend state as set (as a
// custom pixel program, which the renderer draws exactly as set, gives them): alpha exactly, and
// each colour within one step, where llvmpipe's blending comes out a step below the program's
// value rounded (a tint of 100 on a texel of 180: 70.6, blended 70, written 71).
TEST(Renderer2DOnGL, OpaqueAndWhiteDrawsKeepTheTexelsOfBlendedDrawsAlphaIncluded) {
  Renderer2DEngine env(Renderer2DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  CD3D11Renderer2D& r = env.renderer();
  // A picture of every shade, opaque, and the same with alpha falling across it.
  Image picture(32, 32), seeThrough(32, 32);
  for (int32 y = 0; y < 32; ++y)
    for (int32 x = 0; x < 32; ++x) {
      const auto v = [&](int32 k) { return static_cast<uint8>((x * 37 + y * 91 + k * 53) & 0xFF); };
      picture[y][x] = Color(v(0), v(1), v(2), 255);
      seeThrough[y][x] = Color(v(0), v(1), v(2), static_cast<uint8>(x * 8));
    }
  const Texture mipped(Array<Image>{picture}, TextureDesc::Mipped), plain(Array<Image>{picture}, TextureDesc::Unmipped);
  const Texture translucent(Array<Image>{seeThrough}, TextureDesc::Unmipped);
  const D3D11MultiSample single;
  const RenderTexture optimised({256, 128}, TextureFormat::R8G8B8A8_Unorm, single);
  const RenderTexture asSet({256, 128}, TextureFormat::R8G8B8A8_Unorm, single);
  ASSERT_FALSE(optimised.isEmpty());
  ASSERT_FALSE(asSet.isEmpty());
  const PixelShader& textured = TalvoEngine::GetShader()->getBuiltinPS(BuiltinPS::Textured);
  const Color white(255, 255, 255), tint(200, 150, 100), halfTint(200, 150, 100, 128);
  const SamplerState transparentBorder{0x10150444, 0x00FF0000}, opaqueBorder{0x10150444, 0xFF0000FF};
  for (int32 frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    const float dx = static_cast<float>(frame * 3);
    ASSERT_TRUE(env.graphics().clear());
    for (const RenderTexture* target : {&optimised, &asSet}) {
      target->clear(ColorF(0.1, 0.2, 0.3, 0.5));
      r.setRenderTarget(*target);
      if (target == &asSet) {
        ASSERT_TRUE(r.setCustomPS(textured));
      }
      // Texel for pixel from the first level (trilinear filtering there may take a 256th of the
      // second level, where the level of detail comes out a hair above 0).
      r.setSamplerState(1, 0, SamplerState::RepeatNearest);
      r.addTexturedRect(mipped, {dx, 0, dx + 32, 32}, {0, 0, 1, 1}, white);
      r.setSamplerState(1, 0, SamplerState::RepeatLinear);
      r.addTexturedRect(plain, {40 + dx, 0, 88 + dx, 48}, {0, 0, 1, 1}, white);      // scaled, filtered
      r.addTexturedRect(plain, {100 + dx, 0, 132 + dx, 32}, {0, 0, 1, 1}, tint);     // opaque tint
      r.addTexturedRect(plain, {140 + dx, 0, 172 + dx, 32}, {0, 0, 1, 1}, halfTint); // translucent tint
      r.addTexturedRect(translucent, {180 + dx, 0, 212 + dx, 32}, {0, 0, 1, 1}, white);
      if (target == &asSet) {
        r.resetPS();
        ASSERT_TRUE(r.setCustomPS(TalvoEngine::GetShader()->getBuiltinPS(BuiltinPS::Shape)));
      }
      r.addRect({dx, 60, 30 + dx, 90}, {tint, tint, tint, tint});
      r.addRect({40 + dx, 60, 70 + dx, 90}, {halfTint, halfTint, halfTint, halfTint});
      if (target == &asSet) {
        r.resetPS();
        ASSERT_TRUE(r.setCustomPS(textured));
      }
      r.setSamplerState(1, 0, transparentBorder);
      r.addTexturedRect(plain, {80 + dx, 60, 120 + dx, 100}, {-0.25f, -0.25f, 1.25f, 1.25f}, white);
      r.setSamplerState(1, 0, opaqueBorder);
      r.addTexturedRect(plain, {130 + dx, 60, 170 + dx, 100}, {-0.25f, -0.25f, 1.25f, 1.25f}, white);
      r.setSamplerState(1, 0, SamplerState::RepeatLinear);
      if (target == &asSet) r.resetPS();
    }
    // The optimised target's draws took the cheaper forms.
    bool unblended = false, whiteMode = false;
    for (const auto& c : r.commandList().commands()) {
      unblended = unblended || (c.type == Renderer2DCommandType::SetBlendState && c.as<BlendRecord>().opaque != 0);
      whiteMode = whiteMode || (c.type == Renderer2DCommandType::SetPSMode &&
                                c.as<PixelShaderMode2D>() == PixelShaderMode2D::TexturedWhite);
    }
    EXPECT_TRUE(unblended);
    EXPECT_TRUE(whiteMode);
    ASSERT_TRUE(env.graphics().flush());
    const std::vector<uint32> a = readTarget(env, optimised), b = readTarget(env, asSet);
    ASSERT_EQ(a.size(), size_t{256} * 128);
    ASSERT_EQ(b.size(), a.size());
    const auto channel = [](uint32 texel, int k) { return static_cast<int32>(texel >> (8 * k) & 0xFF); };
    size_t differing = 0, first = a.size();
    for (size_t i = 0; i < a.size(); ++i) {
      bool same = channel(a[i], 3) == channel(b[i], 3);
      for (int k = 0; k < 3; ++k) same = same && std::abs(channel(a[i], k) - channel(b[i], k)) <= 1;
      if (!same && differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << "first at (" << first % 256 << ", " << first / 256 << "): " << std::hex
                             << (first < a.size() ? a[first] : 0) << " against " << (first < b.size() ? b[first] : 0);
    // Texel for pixel, white: the texel itself, with the target's alpha, which Default keeps.
    const size_t at = size_t{10} * 256 + 10 + static_cast<size_t>(frame) * 3;
    const Color texel = picture[10][10];
    EXPECT_EQ(a[at], texel.r | texel.g << 8 | texel.b << 16 | 128u << 24);
    ASSERT_TRUE(env.graphics().present());
  }
}

} // namespace
} // namespace tlv::test
