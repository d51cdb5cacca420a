/*
 * Runs OpenCV's QR and cascade searches on raw pixel buffers and hands back plain corners and
 * rectangles; OpenCV errors while searching or loading become an empty result or false. For
 * cascades, `load` and `setPicture` must both come before `detect`, which can then run repeatedly
 * on the one stored picture.
 */
#include "platform/vision/Vision.hpp"

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

namespace tlv::platform {

struct QRLocator::Impl {
  cv::QRCodeDetector detector;
};

QRLocator::QRLocator() : impl_(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr needs the complete Impl to destroy it.
QRLocator::~QRLocator() = default;

std::optional<Quad> QRLocator::locate(const std::uint8_t* grey, int width, int height) {
  if (!grey || width <= 0 || height <= 0) return std::nullopt;
  // Wraps the caller's pixels without copying them; the cast is needed because cv::Mat takes a
  // non-const pointer.
  const cv::Mat picture(height, width, CV_8UC1, const_cast<std::uint8_t*>(grey));
  std::vector<cv::Point2f> points;
  // The locator draws random numbers: a fixed seed makes one picture give one answer.
  const cv::RNG saved = cv::theRNG();
  cv::theRNG() = cv::RNG(0x5eed);
  // Puts the generator's state back on each way out, the early returns and the catch included, so
  // other users of it see no change.
  struct Restore {
    cv::RNG state;
    ~Restore() { cv::theRNG() = state; }
  } restore{saved};
  try {
    if (!impl_->detector.detect(picture, points) || points.size() < 4) {
      // The search for several symbols is the fallback. It gives four points a symbol, so of 8
      // points for two symbols the first four are used.
      points.clear();
      if (!impl_->detector.detectMulti(picture, points) || points.size() < 4) return std::nullopt;
    }
  } catch (const cv::Exception&) {
    return std::nullopt;
  }
  Quad quad;
  for (int i = 0; i < 4; ++i) quad[i] = {points[i].x, points[i].y};
  return quad;
}

struct CascadeDetector::Impl {
  std::vector<cv::CascadeClassifier> classifiers;
  cv::Mat picture;
};

CascadeDetector::CascadeDetector(int cascadeCount) : impl_(std::make_unique<Impl>()) {
  impl_->classifiers.resize(cascadeCount);
}
CascadeDetector::~CascadeDetector() = default;

void CascadeDetector::setPicture(const std::uint8_t* rgba, int width, int height) {
  cv::Mat& m = impl_->picture;
  // The rows are overwritten in full below, so the old contents need no clearing.
  if (m.cols != width || m.rows != height) m.create(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = rgba + static_cast<std::size_t>(y) * width * 4;
    std::uint8_t* dst = m.ptr<std::uint8_t>(y);
    for (int x = 0; x < width; ++x) {
      // The channel order is kept: pixel 2 goes from bytes 8 to 10 to bytes 6 to 8.
      dst[x * 3] = src[x * 4];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 2];
    }
  }
}

int CascadeDetector::pictureWidth() const { return impl_->picture.cols; }
int CascadeDetector::pictureHeight() const { return impl_->picture.rows; }

bool CascadeDetector::load(int cascade, const std::string& utf8Path) {
  if (utf8Path.empty()) return false;
  try {
    // An index outside the constructor's count throws std::out_of_range, which the catch below
    // does not take.
    return impl_->classifiers.at(cascade).load(utf8Path);
  } catch (const cv::Exception&) {
    return false;
  }
}

bool CascadeDetector::loaded(int cascade) const { return !impl_->classifiers.at(cascade).empty(); }

std::vector<DetectedRect> CascadeDetector::detect(int cascade, int minNeighbors, int minWidth, int minHeight,
                                                  int maxWidth, int maxHeight) {
  std::vector<DetectedRect> result;
  cv::CascadeClassifier& classifier = impl_->classifiers.at(cascade);
  // The result is also empty when nothing was found; ask `loaded` to tell the cases apart.
  if (classifier.empty() || impl_->picture.empty()) return result;
  std::vector<cv::Rect> found;
  try {
    classifier.detectMultiScale(impl_->picture, found, 1.1, minNeighbors, cv::CASCADE_SCALE_IMAGE,
                                cv::Size(minWidth, minHeight), cv::Size(maxWidth, maxHeight));
  } catch (const cv::Exception&) {
    return result;
  }
  result.reserve(found.size());
  for (const cv::Rect& r : found) result.push_back({r.x, r.y, r.width, r.height});
  return result;
}

} // namespace tlv::platform
