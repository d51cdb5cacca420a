// HLSL programs compiled at run time drawing through the 2D renderer on OpenGL (llvmpipe, EGL
// surfaceless), frame after frame, beside the built-in programs they stand in for.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/TextConversion.hpp"
#include "graphics/Renderer2DFixture.hpp"
#include "graphics/Shader.hpp"
#include "image/Image.hpp"
#include "services/Logger.hpp"

namespace tlv::test {
namespace {

namespace fs = std::filesystem;

// The sprite transform of the renderer at b0, an offset of its own at b1; the inputs declared in
// another order than the renderer's vertices hold them.
constexpr const char* kVertexSource = R"(
cbuffer vscbSprite : register(b0) { float4 g_transform[2]; };
cbuffer Offset : register(b1) { float4 g_offset; };
struct VSInput { float4 color : COLOR; float2 uv : TEXCOORD; float2 position : POSITION; };
struct VSOutput { float4 position : SV_Position; float2 uv : TEXCOORD0; float4 color : COLOR0; };
VSOutput VS(VSInput input) {
  const float2 p = input.position + g_offset.xy;
  VSOutput output;
  output.position = float4(p.x * g_transform[0].xy + p.y * g_transform[1].xy + g_transform[0].zw, g_transform[1].zw);
  output.uv = input.uv;
  output.color = input.color;
  return output;
}
)";

// The register b1 here and the b1 of Offset in the vertex program do not collide, because each
// shader stage has its own constant buffer slots. The test fills them separately, stage 0 for the
// offset and stage 1 for the tint.
constexpr const char* kTintHeader = "cbuffer Tint : register(b1) { float4 g_tint; };\n";

// The include is looked up by name when the program is compiled, so the header has to be written
// as tint.hlsli in the same folder before that.
constexpr const char* kPixelSource = R"(
#include "tint.hlsli"
Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);
struct PSInput { float4 position : SV_Position; float2 uv : TEXCOORD0; float4 color : COLOR0; };
float4 PS(PSInput input) : SV_Target { return texture0.Sample(sampler0, input.uv) * input.color * g_tint; }
)";

class HlslProgramsOnGL : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(env.ready);
    // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/tlv-hlsl-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    // Set only once the directory exists. TearDown() takes an empty path to mean that there is
    // nothing to delete.
    folder_ = pattern;
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  // Writes the files and compiles the pair from the first two.
  void compile(std::initializer_list<std::pair<const char*, const char*>> files) {
    // Every file is on disk before the first compilation, since a program may include a later
    // entry of the list. The temporary stream closes at the end of each statement, which flushes
    // the text.
    for (const auto& [name, text] : files) std::ofstream(folder_ / name) << text;
    // The order of the list matters: entry 0 is the vertex program, entry 1 the pixel program, and
    // what follows is only written. The list needs at least two entries.
    vs = VertexShader(FromUTF8((folder_ / files.begin()[0].first).string()));
    ps = PixelShader(FromUTF8((folder_ / files.begin()[1].first).string()));
    // A fatal assertion returns from this helper alone, so callers have to test HasFatalFailure()
    // before they draw.
    ASSERT_FALSE(vs.isEmpty());
    ASSERT_FALSE(ps.isEmpty());
  }
  // The frame as the window shows it.
  const Image& shown() {
    // Drawing is only queued until flush(), and the capture comes after present(), so the three
    // calls keep this order. They use EXPECT because the fatal ASSERT macros cannot stand in a
    // function that returns a value.
    EXPECT_TRUE(env.graphics().flush());
    EXPECT_TRUE(env.graphics().present());
    EXPECT_TRUE(env.graphics().getSwapChain()->captureScreen());
    return env.graphics().getSwapChain()->capturedImage();
  }

  // Declared ahead of the other members because r is bound to it, and because members are
  // destroyed in reverse order: both shaders go while the engine still exists.
  Renderer2DEngine env{Renderer2DEngine::Backend::GL};
  CD3D11Renderer2D& r = env.renderer();
  VertexShader vs;
  PixelShader ps;
  fs::path folder_;
};

// Switches between compiled and built-in programs from frame to frame, in all but one of the
// combinations, and checks position, colour and leftovers in each captured frame. A program,
// constant or rectangle carried over from the frame before would show as a wrong colour or place.
TEST_F(HlslProgramsOnGL, ACompiledPairDrawsFrameAfterFrameAndStandsInForTheBuiltins) {
  compile({{"sprite.hlsl", kVertexSource}, {"tinted.hlsl", kPixelSource}, {"tint.hlsli", kTintHeader}});
  if (HasFatalFailure()) return;

  // Four quadrants of 4 x 4 texels, so the quarter points of the rectangle show single texels.
  const std::array<Color, 4> texels = {Color(200, 40, 40), Color(40, 200, 40), Color(40, 40, 200),
                                       Color(220, 220, 220)};
  Image picture(8, 8);
  // Integer division picks the quadrant: the texel at x = 5, y = 2 gives 0 * 2 + 1 = 1, the green
  // one.
  for (int32 y = 0; y < 8; ++y)
    for (int32 x = 0; x < 8; ++x) picture[y][x] = texels[(y / 4) * 2 + x / 4];
  const Texture texture(Array<Image>{picture}, TextureDesc::Unmipped);
  ASSERT_FALSE(texture.isEmpty());
  // Blue is halved while red and green pass unchanged, so a program that drops the vertex colour
  // shows in the blue channel.
  const Color vertexColour(255, 255, 128);
  ConstantBufferBase offsetBuffer, tintBuffer;
  // 16 bytes are one float4 register, the size of Offset and of Tint, and match the count of 1
  // passed to setConstantBuffer().
  ASSERT_TRUE(offsetBuffer.init(16));
  ASSERT_TRUE(tintBuffer.init(16));

  struct Frame {
    bool customVS, customPS;
    float offset; // pixels to the right, applied by the compiled vertex program
    std::array<float, 4> tint;
  };
  // The left edges come out at 100, 250, 100, 550 and 400, so each rectangle is clear of the one
  // before it and stays inside the 800 pixels of the frame.
  const Frame frames[] = {
      {true, true, 0, {1, 1, 1, 1}},           {true, true, 150, {0.5f, 1, 0.25f, 1}},
      {false, true, 300, {1, 0.5f, 1, 1}}, // the built-in vertex program ignores the offset
      {true, false, 450, {0, 0, 0, 1}},    // the built-in pixel program ignores the tint
      {true, true, 300, {0.25f, 0.75f, 1, 1}},
  };
  const Color background(11, 22, 33);
  // Negative until a frame has been drawn, which skips the check for leftovers in the first one.
  float lastLeft = -1;
  for (size_t f = 0; f < std::size(frames); ++f) {
    const Frame& frame = frames[f];
    SCOPED_TRACE(::testing::Message() << "frame " << f);
    ASSERT_TRUE(env.graphics().clear());
    if (frame.customVS) {
      ASSERT_TRUE(r.setCustomVS(vs));
    }
    if (frame.customPS) {
      ASSERT_TRUE(r.setCustomPS(ps));
    }
    // The renderer takes constants 16-byte aligned.
    alignas(16) const float offset[4] = {frame.offset, 0, 0, 0};
    alignas(16) const std::array<float, 4> tint = frame.tint;
    // Both buffers are filled in every frame, even when a built-in program will not read them.
    // This shows that a constant left at b1 does not disturb the built-in programs. The arguments
    // are stage, slot, buffer, data and the number of 16-byte registers.
    r.setConstantBuffer(0, 1, offsetBuffer, offset, 1);
    r.setConstantBuffer(1, 1, tintBuffer, tint.data(), 1);
    r.addTexturedRect(texture, {100, 100, 200, 200}, {0, 0, 1, 1}, vertexColour);
    // The programs are put back before shown() flushes, so the queued rectangle must keep the
    // programs that were set when it was added.
    if (frame.customVS) r.resetVS();
    if (frame.customPS) r.resetPS();
    const Image& shot = shown();
    // Fatal, because the pixel reads below index into the image by fixed coordinates.
    ASSERT_EQ(shot.size(), (Size{800, 600}));

    const float left = 100 + (frame.customVS ? frame.offset : 0);
    for (int32 q = 0; q < 4; ++q) {
      // The rectangle is 100 pixels wide and high, so each quadrant covers 50 and its middle lies
      // 25 in. One texel spans 12.5 pixels, which puts the sample among texels of a single colour
      // whichever way they are filtered.
      const int32 x = static_cast<int32>(left) + 25 + 50 * (q % 2), y = 125 + 50 * (q / 2);
      const Color c = shot[y][x];
      // Repeats the product of the pixel program on the CPU. In frame 1, quadrant 2 has blue 200 *
      // (128 / 255) * 0.25, about 25. Without the compiled pixel program the tint counts as 1.
      auto expected = [&](uint8 texel, uint8 colour, int channel) {
        const double tint = frame.customPS ? frame.tint[channel] : 1.0;
        return texel * (colour / 255.0) * tint;
      };
      SCOPED_TRACE(::testing::Message() << "quadrant " << q << " at " << x << "," << y);
      EXPECT_NEAR(c.r, expected(texels[q].r, vertexColour.r, 0), 2);
      EXPECT_NEAR(c.g, expected(texels[q].g, vertexColour.g, 1), 2);
      EXPECT_NEAR(c.b, expected(texels[q].b, vertexColour.b, 2), 2);
    }
    // Pixels a little outside the left and right edges must still be background, which pins the
    // width of the rectangle as well as its place.
    const Color before = shot[150][static_cast<int32>(left) - 3], after = shot[150][static_cast<int32>(left) + 103];
    for (const Color& c : {before, after}) {
      EXPECT_NEAR(c.r, background.r, 2);
      EXPECT_NEAR(c.b, background.b, 2);
    }
    // Frames that share a left edge are skipped, since the old centre would then lie inside the
    // new rectangle.
    if (lastLeft >= 0 && lastLeft != left) {
      const Color earlier = shot[150][static_cast<int32>(lastLeft) + 50];
      EXPECT_NEAR(earlier.g, background.g, 2) << "the last frame's rectangle is gone";
    }
    lastLeft = left;
  }
}

// Constant buffers as HLSL packs them, read in either stage. Word k of the buffer (4 bytes at
// 4k) holds (k + 1) * 5, as a float over 255 or as an integer; each layout writes three members
// as red, green and blue, and names the words HLSL puts them at. A layout no GLSL program can
// read as packed fails to compile instead.
struct PackedLayout {
  const char* name;
  const char* declaration; // the buffer "Values" at register b1, and what it needs
  const char* read;        // three floats over 0 to 1
  // Word indices, not byte offsets: word 6 is the third component of the second register. Left
  // empty for a layout that must fail, where no pixel is read.
  std::array<int, 3> words;
  bool integers = false;
  const char* error = nullptr; // in the compiler's messages, for a layout that must fail
};

// The expected words follow from 16-byte registers that a vector may not straddle and from array
// elements that each start a register. In float a[2]; float b; the element a[1] is word 4 and b
// fills the gap at word 5. A float3x3 is stored by columns, so m[2][1] is word 4 + 2 = 6 and f
// follows the last column at word 11. The row-major r ends at word 6, so p starts at 8, p[1].b is
// word 14 and z is 15.
const PackedLayout kPackedLayouts[] = {
    {"a layout a GLSL block shares",
     "cbuffer Values : register(b1) { float4 a; float b; float c; float2 d; };",
     "a.z, c, d.y",
     {2, 5, 7}},
    {"a vector packed after a scalar",
     "cbuffer Values : register(b1) { float4 a; float b; float2 c; float d; };",
     "b, c.y, d",
     {4, 6, 7}},
    {"a three-vector packed after a scalar",
     "cbuffer Values : register(b1) { float a; float3 b; };",
     "a, b.x, b.z",
     {0, 1, 3}},
    {"a scalar in the last register of a scalar array",
     "cbuffer Values : register(b1) { float a[2]; float b; };",
     "a[0], a[1], b",
     {0, 4, 5}},
    {"a vector in the last register of a vector array",
     "cbuffer Values : register(b1) { float2 h[2]; float2 k; };",
     "h[1].x, h[1].y, k.y",
     {4, 5, 7}},
    {"members in the last register of a structure",
     "struct Inner { float3 v; }; cbuffer Values : register(b1) { Inner s; float g; float2 t; };",
     "s.v.z, g, t.y",
     {2, 3, 5}},
    {"a scalar in the last column of a matrix",
     "cbuffer Values : register(b1) { float3x3 m; float f; };",
     "m[2][1], m[0][2], f",
     {6, 8, 11}},
    {"a row-major matrix, then an array of structures",
     "struct Pair { float2 a; float b; }; cbuffer Values : register(b1) { row_major float2x3 r; Pair p[2]; float z; "
     "};",
     "r[1][2], p[1].b, z",
     {6, 14, 15}},
    {"placements of packoffset out of order",
     "cbuffer Values : register(b1) { float a : packoffset(c1.z); float3 b : packoffset(c0.y); };",
     "a, b.x, b.z",
     {6, 1, 3}},
    {"integers after an integer array",
     "cbuffer Values : register(b1) { int a[2]; int2 b; };",
     "float(a[1]) / 255, float(b.x) / 255, float(b.y) / 255",
     {4, 5, 6},
     true},
    {"floats packed beside an integer",
     "cbuffer Values : register(b1) { float a[2]; int b; };",
     "a[1], float(b) / 255, 0",
     {},
     false,
     "constant buffer 'Values' is packed by HLSL"},
    {"an integer vector packed after a float",
     "cbuffer Values : register(b1) { float a; int3 b; };",
     "a, float(b.x) / 255, float(b.z) / 255",
     {},
     false,
     "cannot be expressed"},
};

// Builds a pair of programs for each layout and stage, with the buffer declared only in the stage
// under test, and reads the three members back as the colour of one pixel.
TEST_F(HlslProgramsOnGL, ConstantBuffersReadWhereHLSLPacksThemOrFailToCompile) {
  // Prepended to each vertex program. It uses b0 only, which leaves b1 free for the layout under
  // test.
  constexpr const char* sprite = R"(
cbuffer vscbSprite : register(b0) { float4 g_transform[2]; };
float4 place(float2 p) {
  return float4(p.x * g_transform[0].xy + p.y * g_transform[1].xy + g_transform[0].zw, g_transform[1].zw);
}
)";
  ConstantBufferBase values;
  // Eight registers hold the 32 words of the arrays below, and the same 8 is passed as the count
  // when they are set.
  ASSERT_TRUE(values.init(8 * 16));
  int frame = 0;
  for (const PackedLayout& layout : kPackedLayouts) {
    alignas(16) std::array<float, 32> floats;
    alignas(16) std::array<int32, 32> ints;
    for (int32 k = 0; k < 32; ++k) {
      // The largest word gives 32 * 5 = 160, so each value fits a colour channel. Neighbouring
      // words differ by 5, more than the tolerance of 2, so reading the word next door fails.
      floats[k] = (k + 1) * 5 / 255.0f;
      ints[k] = (k + 1) * 5;
    }
    // The shader reads the raw bits, so a layout of integers needs integer data: float bits read
    // as int would give huge numbers.
    const void* data = layout.integers ? static_cast<const void*>(ints.data()) : floats.data();
    for (const bool vertexStage : {false, true}) {
      SCOPED_TRACE(::testing::Message() << layout.name << (vertexStage ? ", vertex stage" : ", pixel stage"));
      // In the vertex stage the values travel to the pixel program through TEXCOORD1. Every vertex
      // writes the same three, so interpolation leaves them unchanged.
      const std::string vsText =
          vertexStage ? std::string(sprite) + layout.declaration +
                            "\nstruct Out { float4 position : SV_Position; float3 values : TEXCOORD1; };\n"
                            "Out VS(float2 position : POSITION) { Out o; o.position = place(position); o.values = "
                            "float3(" +
                            layout.read + "); return o; }\n"
                      : std::string(sprite) + "float4 VS(float2 position : POSITION) : SV_Position { return "
                                              "place(position); }\n";
      const std::string psText =
          vertexStage ? "float4 PS(float4 position : SV_Position, float3 values : TEXCOORD1) : SV_Target { return "
                        "float4(values, 1); }\n"
                      : std::string(layout.declaration) + "\nfloat4 PS() : SV_Target { return float4(" + layout.read +
                            ", 1); }\n";
      // The counter runs across layouts and stages, so no path is used twice and each compilation
      // reads a file of its own.
      const std::string name = "packed" + std::to_string(frame++);
      std::ofstream(folder_ / (name + "_vs.hlsl")) << vsText;
      std::ofstream(folder_ / (name + "_ps.hlsl")) << psText;
      const String vsPath = FromUTF8((folder_ / (name + "_vs.hlsl")).string());
      const String psPath = FromUTF8((folder_ / (name + "_ps.hlsl")).string());
      // Created before the compilation so that the failure message it is searched for is recorded.
      // The compiler's own text is taken from stderr instead.
      detail::LogRecorder log;
      ::testing::internal::CaptureStderr();
      vs = VertexShader(vsPath);
      ps = PixelShader(psPath);
      const std::string told = ::testing::internal::GetCapturedStderr();
      if (layout.error) {
        // Only the program that declares the buffer is expected to fail, and the log must name its
        // path.
        const String failing = vertexStage ? vsPath : psPath;
        EXPECT_TRUE(vertexStage ? vs.isEmpty() : ps.isEmpty());
        EXPECT_NE(told.find(layout.error), std::string::npos) << told;
        EXPECT_TRUE(log.hasText(u"CompileShader() シェーダファイル \"" + failing + u"\" のコンパイルに失敗しました。"));
        continue;
      }
      if (vs.isEmpty() || ps.isEmpty()) {
        // Not fatal, so one layout that does not compile leaves the others to be tested.
        ADD_FAILURE() << "does not compile: " << told;
        continue;
      }
      ASSERT_TRUE(env.graphics().clear());
      ASSERT_TRUE(r.setCustomVS(vs));
      ASSERT_TRUE(r.setCustomPS(ps));
      // Stage 0 is the vertex program and 1 the pixel program. The slot is 1 in both, matching
      // register b1.
      r.setConstantBuffer(vertexStage ? 0 : 1, 1, values, data, 8);
      // The white is not visible in the result, since neither program reads a vertex colour.
      r.addRect({100, 100, 200, 200}, Color(255, 255, 255));
      r.resetVS();
      r.resetPS();
      const Image& shot = shown();
      const Color c = shot[150][150];
      const int32 got[3] = {c.r, c.g, c.b};
      // For words 2, 5 and 7 the channels must be 15, 30 and 40.
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], (layout.words[i] + 1) * 5, 2) << "channel " << i;
    }
  }
}

// SV_Position in a pixel program as D3D gives it: the pixel's centre counted from the top left,
// and w the clip position's w (2 here), not its reciprocal.
TEST_F(HlslProgramsOnGL, APixelProgramReadsItsPositionAsD3DGivesIt) {
  // Doubling all four components leaves the rectangle in place, because the division by w cancels
  // it, but makes w equal 2. Blue is then 2 / 4 = 0.5, where a reciprocal would give 0.125.
  compile({{"doubled.hlsl", R"(
cbuffer vscbSprite : register(b0) { float4 g_transform[2]; };
float4 VS(float2 position : POSITION) : SV_Position {
  return 2 * float4(position.x * g_transform[0].xy + position.y * g_transform[1].xy + g_transform[0].zw,
                    g_transform[1].zw);
}
)"},
           {"position.hlsl", R"(
float4 PS(float4 position : SV_Position) : SV_Target { return float4(position.x / 800, position.y / 600, position.w / 4, 1); }
)"}});
  if (HasFatalFailure()) return;
  // The left and right halves of the frame in turn, so that a position counted from the rectangle
  // instead of the frame would fail in the second.
  for (const float left : {0.0f, 400.0f}) {
    SCOPED_TRACE(::testing::Message() << "rectangle at " << left);
    ASSERT_TRUE(env.graphics().clear());
    ASSERT_TRUE(r.setCustomVS(vs));
    ASSERT_TRUE(r.setCustomPS(ps));
    r.addRect({left, 0, left + 400, 600}, Color(255, 255, 255));
    r.resetVS();
    r.resetPS();
    const Image& shot = shown();
    // Two of the points lie far from the middle row, so a y counted from the bottom shows: row 20
    // gives a green of about 9, and counted from below about 246.
    for (const Point p : {Point{10, 20}, Point{200, 500}, Point{390, 300}}) {
      const int32 x = p.x + static_cast<int32>(left), y = p.y;
      SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
      // The 0.5 is the pixel centre. At x = 10 the red is 10.5 / 800 * 255, about 3.3.
      EXPECT_NEAR(shot[y][x].r, (x + 0.5) / 800 * 255, 1.5);
      EXPECT_NEAR(shot[y][x].g, (y + 0.5) / 600 * 255, 1.5);
      EXPECT_NEAR(shot[y][x].b, 0.5 * 255, 1.5);
    }
  }
}

} // namespace
} // namespace tlv::test
