// tlv_windowicon OUTPUT.png
// Draws the window icon: a round badge with a radial gradient, a light rim and a white wave,
// 64 x 64 with straight alpha, edges smoothed by supersampling.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Samples a shape defined in the unit square on a 4 x 4 grid in each pixel, averages the samples
// into an RGBA buffer, and hands that buffer to libpng row by row. The shape code knows nothing of
// pixels, so Size can change without touching its numbers. Drawing ends before the output file is
// opened.
constexpr int Size = 64;
constexpr int Samples = 4;

struct RGBA {
  float r = 0, g = 0, b = 0, a = 0;
};

// Source-over blending on straight colours: each colour is weighted by its share of the result's
// alpha. The early return avoids dividing by zero when both are clear.
RGBA over(const RGBA& top, const RGBA& under) {
  const float a = top.a + under.a * (1 - top.a);
  if (a <= 0) return {};
  auto mix = [&](float t, float u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

// The colour of one sample point, in the unit square.
RGBA shade(float x, float y) {
  const float cx = x - 0.5f, cy = y - 0.5f;
  const float d = std::sqrt(cx * cx + cy * cy);
  RGBA c;
  if (d < 0.47f) {
    const float t = std::clamp(std::sqrt((cx + 0.15f) * (cx + 0.15f) + (cy + 0.18f) * (cy + 0.18f)) / 0.7f, 0.0f, 1.0f);
    c = {0.35f + 0.25f * (1 - t), 0.55f + 0.3f * (1 - t), 0.95f - 0.25f * t, 1};
    if (d > 0.43f) c = over({1, 1, 1, 0.55f}, c);
    // A wave across the middle.
    const float wave = 0.52f + 0.06f * std::sin((x - 0.1f) * 9.0f);
    // The limit of 0.40 ends the wave before the rim, which starts at 0.43.
    if (std::fabs(y - wave) < 0.045f && d < 0.40f) c = over({1, 1, 1, 0.95f}, c);
  } else if (d < 0.5f) {
    // Fades the outer ring: alpha is 0.35 at d = 0.47, 0.175 at 0.485 and 0 at 0.5.
    c = {0.1f, 0.15f, 0.3f, 0.35f * (0.5f - d) / 0.03f};
  }
  return c;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tlv_windowicon OUTPUT.png\n");
    return 2;
  }
  std::vector<unsigned char> pixels(static_cast<size_t>(Size) * Size * 4);
  for (int y = 0; y < Size; ++y)
    for (int x = 0; x < Size; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < Samples; ++sy)
        for (int sx = 0; sx < Samples; ++sx) {
          const RGBA c = shade((x + (sx + 0.5f) / Samples) / Size, (y + (sy + 0.5f) / Samples) / Size);
          // Colours are summed weighted by alpha, so clear samples don't darken the edges.
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      unsigned char* p = &pixels[(static_cast<size_t>(y) * Size + x) * 4];
      const float n = Samples * Samples;
      p[0] = a > 0 ? static_cast<unsigned char>(std::lround(255 * r / a)) : 0;
      p[1] = a > 0 ? static_cast<unsigned char>(std::lround(255 * g / a)) : 0;
      p[2] = a > 0 ? static_cast<unsigned char>(std::lround(255 * b / a)) : 0;
      // Colour is divided by the alpha sum, but alpha by the sample count: with 8 of 16 samples
      // opaque and the rest clear, alpha becomes 128 and the colour keeps its full strength.
      p[3] = static_cast<unsigned char>(std::lround(255 * a / n));
    }

  FILE* volatile file = std::fopen(argv[1], "wb"); // read again after a longjmp
  if (!file) return 1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors in the calls below by jumping back here, so this one branch cleans up
  // for them too. The tests run left to right, so setjmp needs no null check.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return 1;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, Size, Size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < Size; ++y) png_write_row(png, &pixels[static_cast<size_t>(y) * Size * 4]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 ? 0 : 1;
}
