// tlv_enginetextures OUTPUT_FOLDER
// Draws the 2D renderer's engine textures as PNG files (white, the shape in the alpha):
//   circle128.png ... circle4.png         an anti-aliased disc filling the square
//   box-shadow256.png ... box-shadow8.png a blurred square: transparent at the rim, opaque from
//                                         the middle on, half-covered a quarter of the way in
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int Samples = 8; // per axis, for the disc's edge

using Alpha = std::vector<std::uint8_t>;

std::uint8_t toByte(double a) { return static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255.0)); }

// Coverage of the disc of radius size / 2 centred in the square, per pixel.
Alpha disc(int size) {
  Alpha alpha(static_cast<std::size_t>(size) * size);
  const double c = size / 2.0, r2 = c * c;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int inside = 0;
      for (int sy = 0; sy < Samples; ++sy)
        for (int sx = 0; sx < Samples; ++sx) {
          const double dx = x + (sx + 0.5) / Samples - c, dy = y + (sy + 0.5) / Samples - c;
          if (dx * dx + dy * dy <= r2) ++inside;
        }
      alpha[static_cast<std::size_t>(y) * size + x] = toByte(inside / double(Samples * Samples));
    }
  return alpha;
}

// The fall-off across one axis: d is 0 at the rim and 1 in the middle; a blurred edge (a
// Gaussian-filtered step at d = 0.5) rescaled to run exactly from 0 to 1.
double falloff(double d) {
  constexpr double Sigma = 0.2;
  const auto step = [](double t) { return 0.5 * (1.0 + std::erf((t - 0.5) / (Sigma * std::sqrt(2.0)))); };
  return std::clamp((step(d) - step(0.0)) / (step(1.0) - step(0.0)), 0.0, 1.0);
}

Alpha boxShadow(int size) {
  Alpha alpha(static_cast<std::size_t>(size) * size);
  const double half = size / 2.0;
  std::vector<double> axis(size);
  // The texels next to the middle reach d = 1, so the middle is opaque at every level.
  for (int i = 0; i < size; ++i) {
    const double centre = i + 0.5;
    axis[i] = falloff(std::min(centre, size - centre) / (half - 0.5));
  }
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) alpha[static_cast<std::size_t>(y) * size + x] = toByte(axis[x] * axis[y]);
  return alpha;
}

bool writePNG(const std::string& path, int size, const Alpha& alpha) {
  std::vector<std::uint8_t> pixels(alpha.size() * 4, 255);
  for (std::size_t i = 0; i < alpha.size(); ++i) pixels[i * 4 + 3] = alpha[i];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), size * 4, nullptr)) {
    std::fprintf(stderr, "tlv_enginetextures: %s: %s\n", path.c_str(), image.message);
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (int size = 128; size >= 4; size /= 2)
    if (!writePNG(folder + "/circle" + std::to_string(size) + ".png", size, disc(size))) return 1;
  for (int size = 256; size >= 8; size /= 2)
    if (!writePNG(folder + "/box-shadow" + std::to_string(size) + ".png", size, boxShadow(size))) return 1;
  return 0;
}
