/*
 * Makes repeatable pictures, moves them through byte buffers or a temporary folder, and measures
 * how far the result is from the original. A typical test saves or encodes a picture, reads it
 * back and calls SamePixels for exact formats or a difference function for lossy ones. The two
 * difference functions loop over the first picture and index the second unchecked, so sizes must
 * be compared before; SamePixels compares them itself.
 */
#pragma once
// Pictures, byte buffers and temporary folders shared by the image tests.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/TextConversion.hpp"
#include "image/Image.hpp"
#include "io/ByteArray.hpp"
#include "io/MemoryWriter.hpp"

namespace tlv::test {

// A picture with smooth gradients, a sharp edge and varying alpha: compresses like a photo.
inline Image MakePattern(int32 width, int32 height, bool opaque = false) {
  Image image(width, height);
  for (int32 y = 0; y < height; ++y) {
    for (int32 x = 0; x < width; ++x) {
      // The last column reaches 255: with width 64, x = 1 gives 4 and x = 63 gives 255. The max
      // keeps a picture one pixel wide from dividing by zero.
      const auto r = static_cast<uint8>(x * 255 / std::max(1, width - 1));
      const auto g = static_cast<uint8>(y * 255 / std::max(1, height - 1));
      const auto b = static_cast<uint8>(x < width / 2 ? 40 : 220);
      // Runs from 128 to 255 along x + y, then starts again at 128, so no pixel is more than half
      // transparent.
      const auto a = opaque ? uint8{255} : static_cast<uint8>(128 + (x + y) % 128);
      image[y][x] = Color(r, g, b, a);
    }
  }
  return image;
}

// A picture of pseudo-random pixels: every resampling mode gives a different result.
inline Image MakeNoise(int32 width, int32 height, uint32 seed = 1) {
  // The colours depend on the seed and the pixel's index alone, so 2 x 3 and 3 x 2 hold the same
  // sequence.
  Image image(width, height);
  uint32 state = seed;
  for (std::size_t i = 0; i < image.numPixels(); ++i) {
    // Unsigned overflow wraps, which the generator relies on. Seed 1 gives 0x3C88596C first, hence
    // the colour (60, 136, 89, 108).
    state = state * 1664525u + 1013904223u;
    image.data()[i] = Color(static_cast<uint8>(state >> 24), static_cast<uint8>(state >> 16),
                            static_cast<uint8>(state >> 8), static_cast<uint8>(state));
  }
  return image;
}

// An unopened or empty array gives an empty vector.
inline std::vector<unsigned char> ToBytes(ByteArray bytes) {
  if (!bytes.isOpened() || bytes.size() == 0) return {};
  return std::vector<unsigned char>(bytes.data(), bytes.data() + bytes.size());
}

inline ByteArray Reader(const std::vector<unsigned char>& bytes) { return ByteArray(bytes.data(), bytes.size()); }

// A file that cannot be opened reads as an empty vector.
inline std::vector<unsigned char> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces an existing file; the folder must exist already.
inline void WriteFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Largest difference of any channel between two images of the same size.
inline int MaxDifference(const Image& a, const Image& b, bool withAlpha = true) {
  int worst = 0;
  for (std::size_t i = 0; i < a.numPixels(); ++i) {
    const Color& p = a.data()[i];
    const Color& q = b.data()[i];
    worst = std::max(
        {worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), withAlpha ? std::abs(p.a - q.a) : 0});
  }
  return worst;
}

// Mean absolute difference over all channels compared.
inline double MeanDifference(const Image& a, const Image& b, bool withAlpha = true) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.numPixels(); ++i) {
    const Color& p = a.data()[i];
    const Color& q = b.data()[i];
    sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) + (withAlpha ? std::abs(p.a - q.a) : 0);
  }
  // Two pixels whose differences add up to 24 give 24 / (2 * 4) = 3 with alpha. An empty picture
  // gives 0.
  return a.numPixels() ? sum / (static_cast<double>(a.numPixels()) * (withAlpha ? 4 : 3)) : 0.0;
}

// The sides are compared because 2 x 6 and 3 x 4 have equal pixel counts.
inline bool SamePixels(const Image& a, const Image& b) {
  return a.width() == b.width() && a.height() == b.height() && a.numPixels() == b.numPixels() &&
         std::equal(a.data(), a.data() + a.numPixels(), b.data());
}

// The image with every alpha 255.
inline Image Opaque(Image image) {
  for (std::size_t i = 0; i < image.numPixels(); ++i) image.data()[i].a = 255;
  return image;
}

// A private folder, removed with everything in it.
class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tlv-image-XXXXXX").string();
    // mkdtemp writes the unique name into the pattern's own buffer and creates the folder.
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which matters in a destructor.
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would delete the folder while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(const std::string& name) const { return path_ / name; }
  String string(const std::string& name) const { return FromUTF8((path_ / name).string()); }

private:
  std::filesystem::path path_;
};

} // namespace tlv::test
