// tlv_splashart OUTPUT.png
// Draws the engine's splash picture: a rounded panel with a vertical gradient, a soft shadow,
// a band of light and a row of rising bubbles, 600 x 150 with straight (not premultiplied) alpha.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int Width = 600;
constexpr int Height = 150;
constexpr int Samples = 4; // per axis, for smooth edges

struct RGBA {
  float r = 0, g = 0, b = 0, a = 0;
};

// Porter-Duff "over" on straight colours.
RGBA over(const RGBA& top, const RGBA& under) {
  const float a = top.a + under.a * (1 - top.a);
  if (a <= 0) return {};
  auto mix = [&](float t, float u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

// Signed distance to a rounded rectangle (negative inside).
float roundedBox(float x, float y, float left, float top, float right, float bottom, float radius) {
  const float cx = (left + right) / 2, cy = (top + bottom) / 2;
  const float hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
  const float dx = std::max(std::fabs(x - cx) - hx, 0.0f), dy = std::max(std::fabs(y - cy) - hy, 0.0f);
  const float outside = std::sqrt(dx * dx + dy * dy);
  const float inside = std::min(std::max(std::fabs(x - cx) - hx, std::fabs(y - cy) - hy), 0.0f);
  return outside + inside - radius;
}

RGBA lerp(const RGBA& a, const RGBA& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

RGBA shade(float x, float y) {
  RGBA colour;
  // Soft shadow below the panel.
  const float shadow = roundedBox(x, y, 14, 18, 590, 146, 26);
  if (shadow < 10) colour = over({0, 0, 0, 0.35f * std::clamp(1 - (shadow + 2) / 12, 0.0f, 1.0f)}, colour);

  const float panel = roundedBox(x, y, 8, 8, 584, 138, 24);
  if (panel < 0) {
    const float t = (y - 8) / 130;
    RGBA body = lerp({0.10f, 0.42f, 0.55f, 1}, {0.16f, 0.13f, 0.36f, 1}, t);
    // A diagonal band of light.
    const float band = std::fabs((x - 170) - (y - 75) * 0.6f);
    if (band < 60) body = over({1, 1, 1, 0.10f * (1 - band / 60)}, body);
    // A thin bright rim.
    if (panel > -3) body = over({0.85f, 0.95f, 1, 0.45f * (1 + panel / 3)}, body);
    // Rising bubbles, larger to the right.
    const float bubbles[][3] = {{392, 98, 10}, {430, 78, 15}, {478, 60, 21}, {536, 52, 27}};
    for (const auto& b : bubbles) {
      const float d = std::hypot(x - b[0], y - b[1]) - b[2];
      if (d < 0) {
        const float core = std::clamp(-d / b[2], 0.0f, 1.0f);
        body = over({0.80f, 0.93f, 1, 0.25f + 0.35f * (1 - core)}, body);
      }
    }
    // Three bars on the left, a quiet mark of the engine.
    for (int i = 0; i < 3; ++i) {
      const float left = 52 + i * 26.0f, top = 46 + i * 12.0f;
      if (roundedBox(x, y, left, top, left + 16, 104, 6) < 0) body = over({1, 1, 1, 0.85f - i * 0.2f}, body);
    }
    colour = over(body, colour);
  }
  return colour;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(Width) * Height * 4);
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < Samples; ++sy) {
        for (int sx = 0; sx < Samples; ++sx) {
          const RGBA c = shade(x + (sx + 0.5f) / Samples, y + (sy + 0.5f) / Samples);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * Width + x) * 4];
      const float n = Samples * Samples;
      p[3] = static_cast<std::uint8_t>(std::lround(a / n * 255));
      if (a > 0) {
        p[0] = static_cast<std::uint8_t>(std::lround(std::clamp(r / a, 0.0f, 1.0f) * 255));
        p[1] = static_cast<std::uint8_t>(std::lround(std::clamp(g / a, 0.0f, 1.0f) * 255));
        p[2] = static_cast<std::uint8_t>(std::lround(std::clamp(b / a, 0.0f, 1.0f) * 255));
      }
    }
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = Width;
  image.height = Height;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, argv[1], 0, pixels.data(), Width * 4, nullptr)) {
    std::fprintf(stderr, "tlv_splashart: %s\n", image.message);
    return 1;
  }
  return 0;
}
