#pragma once
// The Kinect v2 runtime where none exists: nothing loads, no sensor.
#include "platform/devices/kinect2/Backend.hpp"

namespace tlv::platform::kinect2 {

class UnavailableKinectV2 : public Runtime {
public:
  LoadResult load() override { return LoadResult::NoLibrary; }
  Result getDefaultSensor(std::unique_ptr<Sensor>&) override { return Fail; }
};

} // namespace tlv::platform::kinect2
