#pragma once
// A Kinect v2 runtime in memory: tests post the next frame of each source, unplug the sensor,
// make calls fail by name ("Color.copyConvertedFrameDataToArray", "Body.getAndRefreshBodyData",
// "open", ...) and read the calls that were made. Its mapper is a fixed linear map.
#include <string>
#include <vector>

#include "platform/devices/kinect2/Backend.hpp"

namespace tlv::platform::kinect2 {

struct FakeBody {
  bool tracked = false;
  std::array<Joint, JointCount> joints{};
  std::int32_t leftState = 0, rightState = 0;
  std::int32_t leftConfidence = 0, rightConfidence = 0;
  PointF lean;
};

class FakeKinectV2 : public Runtime {
public:
  FakeKinectV2();
  ~FakeKinectV2() override;

  LoadResult load() override;
  Result getDefaultSensor(std::unique_ptr<Sensor>& sensor) override;

  void setLoadResult(LoadResult r);
  void setSensorPresent(bool present);
  void setAvailable(bool available);
  void failCall(const std::string& name, bool fail = true);

  // The next frame of a source (each is taken once).
  void postColor(std::int32_t width, std::int32_t height, std::vector<std::uint8_t> rgba);
  void postDepth(std::int32_t width, std::int32_t height, std::vector<std::uint16_t> mm);
  void postBodyIndex(std::int32_t width, std::int32_t height, std::vector<std::uint8_t> index);
  void postInfrared(std::int32_t width, std::int32_t height, std::vector<std::uint16_t> ir);
  void postBodies(const std::array<FakeBody, BodyCount>& bodies);
  void postBeam(float angle, float confidence);

  std::vector<std::string> calls() const;
  void clearCalls();
  bool paused(Source s) const;

  // The fake mapper.
  static ColorSpacePoint ToColor(const CameraSpacePoint& p) { return {960.0f + 500.0f * p.x, 540.0f - 500.0f * p.y}; }
  static DepthSpacePoint ToDepth(const CameraSpacePoint& p) { return {256.0f + 100.0f * p.x, 212.0f - 100.0f * p.y}; }

  struct State;

private:
  std::shared_ptr<State> state_;
};

} // namespace tlv::platform::kinect2
