#pragma once
// OpenCV's QR-code locator and cascade classifier behind plain types.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tlv::platform {

struct Point2 {
  double x = 0.0;
  double y = 0.0;
};
using Quad = std::array<Point2, 4>;

// Finds a QR symbol's four corners in an 8-bit grey picture (row-major, `width` bytes a row), in
// the locator's order; the first symbol it reports when there are several.
class QRLocator {
public:
  QRLocator();
  ~QRLocator();
  QRLocator(const QRLocator&) = delete;
  QRLocator& operator=(const QRLocator&) = delete;

  std::optional<Quad> locate(const std::uint8_t* grey, int width, int height);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct DetectedRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Cascade classifiers (empty until loaded) sharing a three-channel work picture that is kept
// between calls.
class CascadeDetector {
public:
  explicit CascadeDetector(int cascadeCount);
  ~CascadeDetector();
  CascadeDetector(const CascadeDetector&) = delete;
  CascadeDetector& operator=(const CascadeDetector&) = delete;

  // Copies bytes 0, 1 and 2 of each 4-byte pixel into the work picture, re-created only when
  // the size changes.
  void setPicture(const std::uint8_t* rgba, int width, int height);
  int pictureWidth() const;
  int pictureHeight() const;
  // Loads a cascade file (UTF-8 path); false when it cannot be read.
  bool load(int cascade, const std::string& utf8Path);
  bool loaded(int cascade) const;
  // Scale factor 1.1, the picture scaled rather than the cascade.
  std::vector<DetectedRect> detect(int cascade, int minNeighbors, int minWidth, int minHeight, int maxWidth,
                                   int maxHeight);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace tlv::platform
