#pragma once
// A generated set of QR pictures, each with the texts it holds: every version, level and mode,
// drawn at 3 to 8 pixels a module, turned, tilted, blurred, noisy, faint or several at once.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Geometry.hpp"
#include "image/Image.hpp"

namespace tlv {
class CQR;
}

namespace tlv::qrset {

enum class Distortion { Clean, Rotated, Perspective, Blur, Noise, LowContrast, Several, Combined };
constexpr int DistortionCount = 8;
const char* DistortionName(Distortion d);

struct SampleSpec {
  Distortion kind = Distortion::Clean;
  int version = 1;
  // The encoders' level: 0 L, 1 M, 2 Q, 3 H.
  int level = 0;
  // 0 digits, 1 the 45-character set, 2 bytes, 3 Kanji.
  int mode = 2;
  // Pixels a module; a whole number for clean pictures.
  double modulePixels = 4;
  std::uint32_t seed = 1;
};

struct Sample {
  SampleSpec spec;
  int width = 0;
  int height = 0;
  // One byte a pixel, row by row.
  std::vector<std::uint8_t> grey;
  // UTF-8, one per symbol in the picture, the first the one of `spec`.
  std::vector<std::string> texts;
  // Where each symbol's top-left, top-right, bottom-right and bottom-left corners are.
  std::vector<std::array<Vec2, 4>> corners;
};

// The specs of a set of `count` pictures (the full set: 1280, every kind at every version four
// times, the levels and modes taking turns).
std::vector<SampleSpec> SetSpecs(int count = 1280);

// Draws one picture; empty (no pixels) when the encoder is missing.
Sample MakeSample(CQR& qr, const SampleSpec& spec);

Image ToImage(const Sample& sample);
// An 8-bit grey PNG; false when it could not be written.
bool WriteGreyPNG(const std::string& path, const Sample& sample);
// "version 12, level Q, Kanji, 4.0 px, noise"
std::string Describe(const SampleSpec& spec);

} // namespace tlv::qrset
