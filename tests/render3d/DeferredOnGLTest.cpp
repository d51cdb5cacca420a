// The deferred and shadow renderers on llvmpipe: frames through the graphics component's flush,
// the G-buffer, the light-accumulation target, the shadow map and the 3D composition target
// read back and held against the shading formulas computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "graphics/RenderTextureViews.hpp"
#include "image/Image.hpp"
#include "platform/gpu/Formats.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"
#include "render3d/CD3D11ShadowRenderer.hpp"
#include "render3d/Render3DFixture.hpp"

namespace tlv::test {
namespace {

// Draws small frames through the deferred and shadow renderers on a real GL backend and compares
// the texels with values worked out on the CPU. A test records its camera, lights and meshes on
// the renderers, calls frame() to clear the targets and replay the recording, then uses read() to
// copy a target into a Pixels. The two renderers are recorded separately, so a mesh that should be
// visible and also cast a shadow has to be drawn on both. Recorded draws last for one frame, while
// settings such as lights, fog and shadow parameters stay until they are set again.
constexpr Size Scene{160, 120};

double srgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double linearToSrgb(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }
// Colours passed to the renderer are made linear with this plain power, whereas sRGB texels follow
// the piecewise curve above; the two are close but not interchangeable: 0.5 gives 0.218 here and
// 0.214 there. A negative c gives NaN.
double linear(double c) { return std::pow(c, 2.2); }
double len(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vec3 unit(const Vec3& v) { return v * (1.0 / len(v)); }
double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Widens a 16-bit float by hand: 0xBC00 has the sign bit set, exponent 15 and mantissa 0, which
// gives -1.
float halfToFloat(uint16 h) {
  const int exponent = h >> 10 & 0x1F;
  const int mantissa = h & 0x3FF;
  const float sign = (h & 0x8000) ? -1.0f : 1.0f;
  // Exponent 0 has no implicit leading 1, so zero and the subnormals are plain multiples of 2^-24.
  if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
  return sign * std::ldexp(1.0f + static_cast<float>(mantissa) / 1024.0f, exponent - 15);
}

// Vectors are rows multiplied from the left, so the translation sits in the last row and is not
// scaled: placed(0.4, at) shrinks a mesh around its own origin and then moves that origin to at.
Mat4x4 placed(double scale, const Vec3& at) {
  Mat4x4 m;
  const float s = static_cast<float>(scale);
  m.r[0] = {s, 0, 0, 0};
  m.r[1] = {0, s, 0, 0};
  m.r[2] = {0, 0, s, 0};
  m.r[3] = {static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z), 1};
  return m;
}

// A texture's pixels copied through a staging texture, rows packed.
struct Pixels {
  // Stays empty when read() fails, which at() then reports as a test failure on the first access.
  std::vector<uint8> bytes;
  uint32 width = 0, bpp = 0;
  // The component index steps in units of T inside one pixel. In a 160-wide RGBA16F target (8
  // bytes per pixel), at<uint16>(80, 60, 3) reads at (60 * 160 + 80) * 8 + 3 * 2 = 77446.
  template <class T>
  T at(int32 x, int32 y, uint32 component = 0) const {
    T v{};
    const size_t offset = (static_cast<size_t>(y) * width + x) * bpp + component * sizeof(T);
    // Guards the end of the buffer, not the end of a row: an x beyond the width lands in the next
    // row unnoticed.
    if (offset + sizeof(T) > bytes.size()) {
      ADD_FAILURE() << "(" << x << ", " << y << ") past the " << bytes.size() << " bytes read back";
      return v;
    }
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
  }
  // RGBA16F.
  float half(int32 x, int32 y, uint32 c) const { return halfToFloat(at<uint16>(x, y, c)); }
  // An sRGB byte decoded.
  double srgb(int32 x, int32 y, uint32 c) const { return srgbToLinear(at<uint8>(x, y, c) / 255.0); }
};

// gtest builds a new fixture object for each test, so every test starts with its own engine and
// meshes; state carries over only between the frames of one test.
class DeferredOnGL : public ::testing::Test {
protected:
  // A fatal failure in SetUp keeps gtest from running the test body, so nothing is drawn on an
  // engine that did not come up.
  void SetUp() override { ASSERT_TRUE(env.ready); }
  CD3D11DeferredRenderer& deferred() {
    return *dynamic_cast<CD3D11DeferredRenderer*>(TalvoEngine::GetDeferredRenderer());
  }
  CD3D11ShadowRenderer& shadow() { return *dynamic_cast<CD3D11ShadowRenderer*>(TalvoEngine::GetShadowRenderer()); }
  // Copies the texture into a CPU-readable twin, maps that and packs its rows. A failure at any
  // step returns an empty Pixels instead of stopping the test.
  Pixels read(const Texture& texture) {
    Pixels p;
    const auto& srv = detail::textureSRV(texture.id());
    auto source = srv ? std::dynamic_pointer_cast<gpu::Texture2D>(srv->resource()) : nullptr;
    if (!source) return p;
    gpu::Texture2DDesc d = source->desc();
    // The copy needs a destination of the same size and format, so the source's description is
    // kept and only its usage changes; a staging texture cannot have bind flags.
    d.usage = gpu::Usage::Staging;
    d.bindFlags = 0;
    d.cpuAccessFlags = gpu::CpuAccess::Read;
    gpu::Ref<gpu::Texture2D> staging;
    EXPECT_EQ(env.device().createTexture2D(d, nullptr, &staging), gpu::Result::Ok);
    if (!staging) return p;
    env.context().copyResource(staging.get(), source.get());
    gpu::MappedSubresource m;
    const gpu::Result mapped = env.context().map(staging.get(), 0, gpu::MapType::Read, 0, &m);
    EXPECT_EQ(mapped, gpu::Result::Ok);
    // EXPECT_EQ does not leave the function, so this check is what keeps the loop from copying out
    // of a mapping that failed.
    if (mapped != gpu::Result::Ok) return p;
    p.width = d.width;
    p.bpp = gpu::BytesPerPixel(d.format);
    p.bytes.resize(static_cast<size_t>(d.width) * d.height * p.bpp);
    // The mapped rows may be padded to rowPitch, which is why they are copied one by one: at()
    // assumes rows of exactly width * bpp bytes.
    for (uint32 y = 0; y < d.height; ++y)
      std::memcpy(p.bytes.data() + static_cast<size_t>(y) * d.width * p.bpp,
                  static_cast<const uint8*>(m.data) + static_cast<size_t>(y) * m.rowPitch, d.width * p.bpp);
    env.context().unmap(staging.get(), 0);
    return p;
  }
  // One frame of the graphics component (targets cleared first); the deferred draw count.
  int32 frame() {
    // Clearing after the draws were recorded does not lose them, since they are executed by
    // flush(). It removes the previous frame's pixels, which the checks on undrawn pixels depend
    // on.
    EXPECT_TRUE(env.graphics().clear());
    EXPECT_TRUE(env.graphics().flush());
    return env.endFrame()[0];
  }
  // The scene pixel a world point falls on through the deferred camera.
  Point pixelOf(const Vec3& p) {
    // Uses the matrix held by the renderer, so the camera must have been set before. The point has
    // to lie in front of the eye, or the division by c[3] below is meaningless.
    const Mat4x4& m = deferred().getMatrices()[0];
    const float v[4] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 1.0f};
    float c[4] = {};
    for (int j = 0; j < 4; ++j) {
      // Despite the name, each pointer addresses a row of the matrix; c[j] sums v[i] times element
      // j of row i, the row-vector product.
      const float* col[4] = {&m.r[0].x, &m.r[1].x, &m.r[2].x, &m.r[3].x};
      for (int i = 0; i < 4; ++i) c[j] += v[i] * col[i][j];
    }
    const double x = c[0] / c[3], y = c[1] / c[3];
    // Maps -1..1 to pixels with y flipped, as row 0 is at the top: (0, 0) becomes pixel (80, 60).
    return {static_cast<int32>((x + 1) / 2 * Scene.width), static_cast<int32>((1 - y) / 2 * Scene.height)};
  }
  // The distance from the eye to the plane z = 0 through the centre of pixel (x, y).
  double distanceToFrontPlane(const Camera& c, int32 x, int32 y) {
    // p0 is the full vertical field of view in degrees, so pi / 360 turns it into half the angle
    // in radians: 60 gives tan(30°) = 0.577.
    const double t = std::tan(c.p0 * std::numbers::pi / 360);
    const double aspect = static_cast<double>(Scene.width) / Scene.height;
    const Vec3 ray{((x + 0.5) / Scene.width * 2 - 1) * t * aspect, (1 - (y + 0.5) / Scene.height * 2) * t, 1};
    // The ray has z = 1, so scaling it by the eye's depth ends it on the plane. This holds for a
    // camera on the z axis looking along +z, such as front. The result is a length along the ray,
    // not a depth, and so grows away from the centre.
    return -c.eye.z * len(ray);
  }

  // Declared ahead of the meshes because members are built in order and destroyed in reverse: the
  // engine exists before the first mesh and outlives the last.
  Render3DEngine env{Render3DEngine::Backend::GL, {.size = Scene, .window = true}};
  const Mesh plane{MeshData::Plane(2.0, {1, 1}, {0, 0}, 1)};  // facing -z, side 2
  const Mesh floor{MeshData::Plane(40.0, {1, 1}, {0, 0}, 0)}; // facing +y
  const Mesh cube{MeshData::Box(2.0, false)};
  // From 5 units away half the view height is 5 * 0.577 = 2.89, so the plane's half side of 1
  // covers 60 / 2.89 = 20.8 pixels each way, about x 59 to 101 and y 39 to 81. The sampled points
  // lie inside that, the corner pixels well outside.
  const Camera front = Camera::Perspective({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000);
};

TEST_F(DeferredOnGL, APlanesGBufferFrameAfterFrame) {
  deferred().setCamera(front);
  // The second colour differs in every channel, so a value left over from the first frame would be
  // noticed.
  const ColorF colours[] = {ColorF(0.5, 0.25, 1.0, 0.2), ColorF(0.9, 0.6, 0.1, 1.0)};
  for (const ColorF& colour : colours) {
    SCOPED_TRACE(colour.r);
    deferred().drawMesh(plane, 0, 6, none, Mat4x4::Identity(), colour);
    EXPECT_EQ(frame(), 1);
    const Pixels albedo = read(env.targets().gbuffer0());
    const Pixels distance = read(env.targets().gbuffer1());
    const Pixels normal = read(env.targets().gbuffer2());
    for (const Point p : {Point{80, 60}, Point{72, 55}, Point{90, 66}}) {
      SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
      EXPECT_NEAR(albedo.srgb(p.x, p.y, 0), linear(colour.r), 0.01);
      EXPECT_NEAR(albedo.srgb(p.x, p.y, 1), linear(colour.g), 0.01);
      EXPECT_NEAR(albedo.srgb(p.x, p.y, 2), linear(colour.b), 0.01);
      EXPECT_EQ(albedo.at<uint8>(p.x, p.y, 3), 255) << "alpha 1 whatever the caller's";
      EXPECT_NEAR(distance.at<float>(p.x, p.y), distanceToFrontPlane(front, p.x, p.y), 1e-3);
      EXPECT_FLOAT_EQ(normal.half(p.x, p.y, 0), 0.0f);
      EXPECT_FLOAT_EQ(normal.half(p.x, p.y, 2), -1.0f);
      EXPECT_FLOAT_EQ(normal.half(p.x, p.y, 3), 1.0f);
    }
    // Outside the plane nothing was drawn.
    EXPECT_EQ(albedo.at<uint32>(5, 5), 0u);
    // A distance of 0 is the cleared value, which distinguishes an undrawn pixel from a drawn one.
    EXPECT_EQ(distance.at<float>(5, 5), 0.0f);
  }
}

TEST_F(DeferredOnGL, TexelsBelowHalfAlphaLeaveNoTrace) {
  deferred().setCamera(front);
  struct Case {
    uint8 alpha;
    bool kept;
  };
  // The two alphas lie on either side of one half: 128 / 255 = 0.502 is kept, 125 / 255 = 0.490 is
  // dropped.
  for (const Case c : {Case{128, true}, Case{125, false}}) {
    SCOPED_TRACE(int{c.alpha});
    // All four texels are equal, so filtering between them cannot shift the alpha across the
    // threshold.
    const Texture texel(Array<Image>{Image(2, 2, Color(255, 128, 0, c.alpha))}, TextureDesc::Unmipped);
    deferred().drawMesh(plane, 0, 6, texel, Mat4x4::Identity(), ColorF(1, 0.5, 1, 1));
    frame();
    const Pixels albedo = read(env.targets().gbuffer0());
    if (c.kept) {
      EXPECT_NEAR(albedo.srgb(80, 60, 0), 1.0, 0.01);
      // The texel is used as stored while the draw colour goes through the power: 0.502 * 0.218 =
      // 0.109.
      EXPECT_NEAR(albedo.srgb(80, 60, 1), 128 / 255.0 * linear(0.5), 0.01) << "the texel times the linear colour";
      EXPECT_NEAR(albedo.at<uint8>(80, 60, 3), c.alpha, 1);
    } else {
      EXPECT_EQ(albedo.at<uint32>(80, 60), 0u);
      // A dropped texel must be missing from the distance target too, or later passes would take
      // the pixel for drawn.
      EXPECT_EQ(read(env.targets().gbuffer1()).at<float>(80, 60), 0.0f);
    }
  }
}

TEST_F(DeferredOnGL, ComposedPixelsUnderLightsAndFog) {
  // No ambient colour is set in this test; the expected values rely on the renderer's default of
  // 0.1 per channel.
  const double ambient = linear(0.1);
  const Vec3 d = unit({0.1, 0.5, -0.9});
  const ColorF colour(0.6, 0.8, 0.4, 1);
  struct Case {
    const char* what;
    Light light; // slot 0
    Fog fog;
    Camera camera;
    // The cosine at the plane's normal (0, 0, -1) times the attenuation. The directional light
    // gives 0.9 / sqrt(1.07) = 0.870; the point lights shine straight on from distance 2, so
    // attenuation (0, 0, 1) leaves 1 / 2² = 0.25.
    double direct; // the light reaching the plane's centre
    double fogFactor;
  };
  // The narrow 2 degree view keeps the plane about 34 pixels wide on each side of the centre at
  // distance 100, where the fog factor is exp(-0.01 * 100) = 0.368.
  const Camera far = Camera::Perspective({0, 0, -100}, {0, 0, 0}, {0, 1, 0}, 2, 0.1, 1000);
  Fog exponential;
  exponential.mode = 2;
  exponential.params[0] = 0.01;
  exponential.color = ColorF(1, 1, 1, 1);
  const Case cases[] = {
      {"the default directional light", {ColorF(1, 1, 1, 1), {}, {0.1, 0.5, -0.9}, {}, 1}, Fog{}, front, -d.z, 1.0},
      {"a point light at distance 2, attenuation (1, 0, 0)",
       {ColorF(1, 1, 1, 1), {1, 0, 0}, {}, {0, 0, -2}, 2},
       Fog{},
       front,
       1.0,
       1.0},
      {"a point light at distance 2, attenuation (0, 0, 1)",
       {ColorF(1, 1, 1, 1), {0, 0, 1}, {}, {0, 0, -2}, 2},
       Fog{},
       front,
       0.25,
       1.0},
      {"exponential fog 0.01 at distance 100",
       {ColorF(1, 1, 1, 1), {}, {0.1, 0.5, -0.9}, {}, 1},
       exponential,
       far,
       -d.z,
       std::exp(-1.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    deferred().setCamera(c.camera);
    deferred().setLight(0, c.light);
    deferred().setFog(c.fog);
    deferred().drawMesh(plane, 0, 6, none, Mat4x4::Identity(), colour);
    frame();
    const Pixels light = read(env.targets().lightTexture());
    EXPECT_NEAR(light.half(80, 60, 0), c.direct + ambient, 0.01);
    // The light target's alpha carries the fog factor to the composition pass.
    EXPECT_NEAR(light.half(80, 60, 3), c.fogFactor, 0.003);
    const Pixels composed = read(env.targets().composition3D());
    // Red alone is enough: the exponential case has white fog, and with a factor of 1 the fog
    // colour cancels out of the formula below.
    const double fogLinear = linear(c.fog.color.r);
    const double channels[3] = {colour.r, colour.g, colour.b};
    for (uint32 k = 0; k < 3; ++k) {
      const double lit = (c.direct + ambient) * linear(channels[k]);
      // Blends from the fog colour to the lit colour. Red in the fog case: lit is 0.876 * 0.325 =
      // 0.285, so the result is 1 + 0.368 * (0.285 - 1) = 0.737.
      EXPECT_NEAR(composed.srgb(80, 60, k), fogLinear + c.fogFactor * (lit - fogLinear), 0.012) << k;
    }
    // Where nothing was drawn the target keeps its clear colour (the background, made linear).
    const ColorF& bg = D3D11RenderTarget::BackgroundColor;
    EXPECT_NEAR(composed.at<uint8>(3, 3, 0), std::lround(255 * linearToSrgb(linear(bg.r))), 1);
    EXPECT_NEAR(composed.at<uint8>(3, 3, 2), std::lround(255 * linearToSrgb(linear(bg.b))), 1);
  }
}

TEST_F(DeferredOnGL, NegativeColourComponentsDarkenFrameAfterFrame) {
  const Vec3 d = unit({0.1, 0.5, -0.9});
  const ColorF colour(0.6, 0.8, 0.4, 1);
  // What the power cannot take counts as 0.
  const auto power = [](double c) { return c > 0 ? linear(c) : 0.0; };
  const struct {
    const char* what;
    ColorF light, ambient;
  } cases[] = {
      {"a light of red -1", ColorF(-1, 1, 0.5, 1), ColorF(0.1, 0.1, 0.1, 1)},
      {"an ambient colour of red -0.5", ColorF(1, 1, 1, 1), ColorF(-0.5, 0.1, 0.3, 1)},
      {"a light and an ambient colour below 0 in every channel", ColorF(-2, -1, -0.5, 1), ColorF(-1, -1, -1, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    deferred().setCamera(front);
    deferred().setLight(0, {c.light, {}, {0.1, 0.5, -0.9}, {}, 1});
    deferred().setAmbientColor(c.ambient);
    const double light[3] = {power(c.light.r), power(c.light.g), power(c.light.b)};
    const double ambient[3] = {power(c.ambient.r), power(c.ambient.g), power(c.ambient.b)};
    const double channels[3] = {colour.r, colour.g, colour.b};
    // Repeats the same frame so that a bad value surviving in a target or buffer would show up in
    // a later round.
    for (int f = 0; f < 3; ++f) {
      SCOPED_TRACE(f);
      deferred().drawMesh(plane, 0, 6, none, Mat4x4::Identity(), colour);
      EXPECT_EQ(frame(), 1);
      const Pixels accumulated = read(env.targets().lightTexture());
      const Pixels composed = read(env.targets().composition3D());
      for (uint32 k = 0; k < 3; ++k) {
        // Light and ambient drop out independently: with a light of red -1, red keeps just the
        // ambient 0.006, while an ambient red of -0.5 leaves the direct 0.870.
        const double lit = -d.z * light[k] + ambient[k];
        EXPECT_NEAR(accumulated.half(80, 60, k), lit, 0.01) << k;
        EXPECT_NEAR(composed.srgb(80, 60, k), lit * linear(channels[k]), 0.012) << k;
      }
      // The background is untouched.
      const ColorF& bg = D3D11RenderTarget::BackgroundColor;
      EXPECT_NEAR(composed.at<uint8>(3, 3, 0), std::lround(255 * linearToSrgb(linear(bg.r))), 1);
    }
  }
}

TEST_F(DeferredOnGL, ACubeShadowsTheFloor) {
  // Aims at (0, 0, 3), the floor point checked for shadow below, which therefore falls at the
  // centre of the scene.
  const Camera above = Camera::Perspective({0, 20, -5}, {0, 0, 3}, {0, 1, 0}, 60, 0.1, 1000);
  const Mat4x4 cubeAt = placed(1.0, {0, 1, 0});
  // Has to run before every shadowed frame, since a flush uses up the draws of both renderers. The
  // floor is not given to the shadow renderer: it receives the shadow but casts none.
  const auto record = [&] {
    deferred().setCamera(above);
    deferred().drawMesh(floor, 0, 6, none, Mat4x4::Identity(), ColorF(1, 1, 1, 1));
    deferred().drawMesh(cube, 0, cube.indexCount(), none, cubeAt, ColorF(1, 1, 1, 1));
    shadow().drawMesh(cube, 0, cube.indexCount(), none, cubeAt);
  };
  const ShadowParameters defaults;
  const Vec3 shadowNormal = unit(defaults.focus - defaults.eye);
  const double k = dot(shadowNormal, {0, 1, 0});
  // The lit share fades when the light grazes the surface. The default light runs along (-5, -25,
  // 45), so k = -25 / 51.7 = -0.483 and k² = 0.234, below 0.25; f is then 0.935 and an open floor
  // point keeps 0.5 + 0.935 / 2 = 0.967 of its direct light.
  const double f = k * k < 0.25 ? 4 * k * k : 1.0;
  const double direct = dot(unit({0.1, 0.5, -0.9}), {0, 1, 0});
  const double ambient = linear(0.1);
  record();
  frame();

  // The shadow map under the cube's top centre holds its depth through the light's matrix.
  const Mat4x4 light = defaults.camera().shadowViewProjectionMatrix(1.0);
  const auto project = [&](const Vec3& p) {
    float c[4] = {};
    const float v[4] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 1};
    const float* rows[4] = {&light.r[0].x, &light.r[1].x, &light.r[2].x, &light.r[3].x};
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) c[j] += v[i] * rows[i][j];
    return std::array<double, 3>{c[0] / c[3], c[1] / c[3], c[2] / c[3]};
  };
  const auto top = project({0, 2, 0});
  const Pixels map = read(env.targets().shadowTexture());
  // Takes -1..1 to the texels of the 1024 square map, with y flipped as in pixelOf.
  const auto tx = static_cast<int32>((0.5 * top[0] + 0.5) * 1024),
             ty = static_cast<int32>((1 - (0.5 * top[1] + 0.5)) * 1024);
  // The low 24 bits hold the depth as a fraction of 2^24 - 1; the mask removes the 8 bits above
  // it.
  EXPECT_NEAR((map.at<uint32>(tx, ty) & 0xFFFFFF) / 16777215.0, top[2], 2e-4);
  EXPECT_EQ(map.at<uint32>(2, 2) & 0xFFFFFF, 0xFFFFFFu) << "a corner of the map sees no caster";

  // A floor point in the cube's shadow keeps half of its direct light; one in the open the
  // lit share (0.5 + f / 2).
  const Pixels lit = read(env.targets().lightTexture());
  const Point shaded = pixelOf({0, 0, 3});
  const Point open = pixelOf({-6, 0, -2});
  EXPECT_NEAR(lit.half(shaded.x, shaded.y, 1), direct * 0.5 + ambient, 0.01);
  EXPECT_NEAR(lit.half(open.x, open.y, 1), direct * (0.5 + f / 2) + ambient, 0.01);

  // A narrow light: that open point falls outside the map, whose white border reads as lit.
  ShadowParameters narrow;
  narrow.fieldOfView = 5;
  // Both renderers need the same parameters: one draws the map through the light's matrix and the
  // other looks it up through its own copy.
  deferred().setShadowParameters(narrow);
  shadow().setShadowParameters(narrow);
  record();
  frame();
  const Pixels narrowLit = read(env.targets().lightTexture());
  EXPECT_NEAR(narrowLit.half(open.x, open.y, 1), direct * (0.5 + f / 2) + ambient, 0.01);
  // Without the shadow caster the shadowed point is lit again.
  deferred().setCamera(above);
  // Nothing is recorded on the shadow renderer, so shadowing is off for this frame and the point
  // gets its full direct light, not the 0.967 share of a lit point under shadowing.
  deferred().drawMesh(floor, 0, 6, none, Mat4x4::Identity(), ColorF(1, 1, 1, 1));
  frame();
  EXPECT_NEAR(read(env.targets().lightTexture()).half(shaded.x, shaded.y, 1), direct + ambient, 0.01);
}

// The shadowed lighting pass lights the background apart from the drawn pixels, by the G-buffer's
// depth; its light texture must be the one-draw pass's, byte for byte, frame after frame as the
// cube moves, and still where a mesh that writes no depth lies in a shadow (its pixels are not
// background).
TEST_F(DeferredOnGL, ShadowedLightingApartFromTheBackgroundKeepsEveryPixel) {
  const Camera above = Camera::Perspective({0, 12, -14}, {0, 0, 3}, {0, 1, 0}, 60, 0.1, 1000);
  DepthStencilState noDepthWrite = DepthStencilState::Default3D;
  noDepthWrite.depth = DepthStencilState::DepthTest;
  // Records the same scene for either setting, so the background switch is the one difference
  // between two calls with equal step and depthless.
  const auto lightOf = [&](bool apart, int step, bool depthless) {
    deferred().allowBackgroundApart(apart);
    const Mat4x4 cubeAt = placed(1.0, {-3.0 + 2.0 * step, 1, 0});
    deferred().setCamera(above);
    deferred().drawMesh(floor, 0, 6, none, Mat4x4::Identity(), ColorF(1, 1, 1, 1));
    deferred().drawMesh(cube, 0, cube.indexCount(), none, cubeAt, ColorF(1, 1, 1, 1));
    shadow().drawMesh(cube, 0, cube.indexCount(), none, cubeAt);
    if (depthless) {
      // Seen against the background, inside a larger caster: in its shadow.
      shadow().drawMesh(cube, 0, cube.indexCount(), none, placed(1.5, {0, 8, 10}));
      deferred().setDepthStencilState(noDepthWrite);
      deferred().drawMesh(cube, 0, cube.indexCount(), none, placed(1.0, {0, 8, 10}), ColorF(1, 1, 1, 1));
      // The state applies to later draws as well; without the reset the next frame's floor and
      // cube would not write depth.
      deferred().setDepthStencilState(DepthStencilState::Default3D);
    }
    frame();
    return read(env.targets().lightTexture()).bytes;
  };
  for (const bool depthless : {false, true}) {
    for (int step = 0; step < 4; ++step) {
      SCOPED_TRACE(::testing::Message() << "depthless " << depthless << ", frame " << step);
      const std::vector<uint8> one = lightOf(false, step, depthless);
      const std::vector<uint8> apart = lightOf(true, step, depthless);
      ASSERT_EQ(one.size(), apart.size());
      // Two failed reads would compare as equal, so empty data has to be ruled out.
      ASSERT_FALSE(one.empty());
      size_t differing = 0;
      for (size_t i = 0; i < one.size(); ++i) differing += one[i] != apart[i];
      EXPECT_EQ(differing, 0u);
    }
  }
  deferred().allowBackgroundApart(true);
}

// The 3D image's pass runs only inside the tiles that the deferred draws' bounding boxes reach (the
// composition leaves the rest at the image's clear): frame after frame, in each mode, with
// shadows, the back buffer holds the bytes of the pass over every pixel. A
// floor reaching behind the eye cannot be bounded: its frames take the whole pass.
TEST_F(DeferredOnGL, SmoothingInsideTheDrawsAreasGivesTheBackBufferOfTheWholePass) {
  CFullScreenTriangle& fst = env.triangle();
  ASSERT_TRUE(fst.backgroundReady());
  const Camera above = Camera::Perspective({0, 6, -9}, {0, 0, 2}, {0, 1, 0}, 60, 0.1, 1000);
  for (const int32 mode : {0, 1, 2})
    for (const bool withFloor : {false, true})
      for (int32 step = 0; step < 3; ++step) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode << ", floor " << withFloor << ", frame " << step);
        fst.overrideAntiAliasingMode(mode);
        std::vector<uint8> shown[2];
        // Draws each scene twice in a row, first with the areas allowed and then without, so
        // shown[0] is the restricted pass and shown[1] the reference.
        for (const bool areas : {true, false}) {
          fst.allowAreas(areas);
          deferred().setCamera(above);
          // The floor reaches back to z = -20 while the eye is at z = -9, so part of it lies
          // behind the camera.
          if (withFloor) deferred().drawMesh(floor, 0, 6, none, Mat4x4::Identity(), ColorF(0.9, 0.9, 0.8, 1));
          for (int32 i = 0; i < 3; ++i) {
            // Size, position and colour vary with i, and step slides the row sideways: i = 2 at
            // step 1 gives scale 0.8 at (1.8, 1, 3). The areas therefore change from frame to
            // frame.
            const Mat4x4 at = placed(0.4 + 0.2 * i, {-2.5 + 2.0 * i + 0.3 * step, 0.5 * i, 1.5 * i});
            deferred().drawMesh(cube, 0, cube.indexCount(), none, at, ColorF(0.3 * i, 0.6, 0.9 - 0.3 * i, 1));
            shadow().drawMesh(cube, 0, cube.indexCount(), none, at);
          }
          frame();
          EXPECT_EQ(fst.drewInAreas(), areas && !withFloor);
          // Read before present(), while the buffer still holds the frame just drawn.
          shown[areas ? 0 : 1] = read(env.targets().backBuffer()).bytes;
          EXPECT_TRUE(env.graphics().present());
        }
        ASSERT_FALSE(shown[0].empty());
        ASSERT_EQ(shown[0].size(), shown[1].size());
        size_t differing = 0, drawn = 0;
        for (size_t i = 0; i < shown[0].size(); i += 4) {
          differing += std::memcmp(&shown[0][i], &shown[1][i], 4) != 0;
          // Counts pixels that differ from the top left one in the reference image, which shows
          // that the match was not between two blank pictures.
          drawn += std::memcmp(&shown[1][i], &shown[1][0], 4) != 0;
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(drawn, 300u) << "the cubes are in view";
      }
  fst.allowAreas(true);
  fst.overrideAntiAliasingMode(std::nullopt);
}

} // namespace
} // namespace tlv::test
