/*
 * Finds faces by handing the image's pixels to a cascade detector. A cascade is loaded from its
 * engine data file on first use and stays with the detector for later calls; detect() turns the
 * rectangles found into engine types.
 */
#include "media/CObjectDetection.hpp"

#include "core/TextConversion.hpp"
#include "image/Image.hpp"
#include "io/EngineCache.hpp"
#include "platform/vision/Vision.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace {
constexpr MessageID CascadeLoadFailed = 60;
}

CObjectDetection::CObjectDetection() : detector_(std::make_unique<platform::CascadeDetector>(CascadeCount)) {}

CObjectDetection::~CObjectDetection() = default;

Array<Rect> CObjectDetection::detect(const Image& image, int32 cascade, int32 minNeighbors, Size minSize,
                                     Size maxSize) {
  Array<Rect> faces;
  if (image.isEmpty()) return faces;
  detector_->setPicture(reinterpret_cast<const uint8*>(image.data()), image.width(), image.height());
  if (cascade < 0 || cascade >= CascadeCount || loadFailed_[cascade]) return faces;
  if (!detector_->loaded(cascade)) {
    const FilePath path = detail::getEngineDataFilePath(CascadeDataFiles[cascade]);
    // An empty path skips the load and counts as a failed one.
    if (path.empty() || !detector_->load(cascade, ToUTF8(path))) {
      Logger::WriteMessage(LogLevel::Fail, CascadeLoadFailed, path);
      // Remembered so that later calls return early, without another load or log entry. The index
      // was range checked above.
      loadFailed_[cascade] = true;
      return faces;
    }
  }
  for (const auto& r :
       detector_->detect(cascade, minNeighbors, minSize.width, minSize.height, maxSize.width, maxSize.height)) {
    faces.push_back({r.x, r.y, r.width, r.height});
  }
  return faces;
}

} // namespace tlv
