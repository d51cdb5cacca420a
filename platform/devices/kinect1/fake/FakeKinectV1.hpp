#pragma once
// A Kinect v1 runtime in memory: tests queue frames and skeleton frames, make calls fail by name
// and read the calls that were made.
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/devices/kinect1/Backend.hpp"

namespace tlv::platform::kinect1 {

class FakeKinectV1 : public Runtime {
public:
  FakeKinectV1();
  ~FakeKinectV1() override;

  LoadResult load() override;
  Result sensorCount(int& count) override;
  Result createSensor(int index, std::unique_ptr<Sensor>& sensor) override;

  // Scripting.
  void setLoadResult(LoadResult r);
  void setSensorCount(int n);
  // Calls named here ("initialize", "openImageStream Color", "getNextFrame Depth", ...) fail.
  void failCall(const std::string& name, bool fail = true);
  // Queues a frame on the open stream of that kind and raises its signal; false when none is open.
  bool pushColorFrame(std::vector<std::uint8_t> bytes);
  bool pushDepthFrame(std::vector<std::uint8_t> bytes);
  // Queues a skeleton frame and raises the skeleton signal.
  void pushSkeletonFrame(const SkeletonFrame& frame);
  void setAccelerometer(const Vector4& v);

  // What the sensor was asked.
  std::vector<std::string> calls() const;
  void clearCalls();
  int elevation() const;
  std::array<std::uint32_t, 2> trackedIds() const;
  bool initialized() const;

  struct State;

private:
  std::shared_ptr<State> state_;
};

} // namespace tlv::platform::kinect1
