#pragma once
// The face detection component (engine slot 8): OpenCV cascades over tlv::Image pixels.
#include <array>
#include <memory>

#include "core/Array.hpp"
#include "core/Geometry.hpp"
#include "core/Types.hpp"

namespace tlv {

class Image;

namespace platform {
class CascadeDetector;
}

class ITalvoObjectDetection {
public:
  virtual ~ITalvoObjectDetection() = default;
  // Faces found with cascade 0 (photographs) or 1 (anime drawings), in the classifier's order;
  // empty when nothing is found, for another index or when the cascade cannot be loaded.
  virtual Array<Rect> detect(const Image& image, int32 cascade, int32 minNeighbors, Size minSize, Size maxSize) = 0;
};

class CObjectDetection : public ITalvoObjectDetection {
public:
  static constexpr int32 CascadeCount = 2;
  // The engine data files holding the two cascades.
  static constexpr std::array<int32, CascadeCount> CascadeDataFiles = {40, 41};

  CObjectDetection();
  ~CObjectDetection() override;

  Array<Rect> detect(const Image& image, int32 cascade, int32 minNeighbors, Size minSize, Size maxSize) override;

private:
  std::unique_ptr<platform::CascadeDetector> detector_;
  std::array<bool, CascadeCount> loadFailed_{};
};

} // namespace tlv
