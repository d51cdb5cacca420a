#pragma once
// Kinect v1 over libfreenect 0.5, opened by soname at load(). A thread of each started sensor
// runs the library's event loop and copies every frame into its stream's slot.
#include <string>

#include "platform/devices/kinect1/Backend.hpp"

namespace tlv::platform::kinect1 {

class FreenectRuntime : public Runtime {
public:
  FreenectRuntime();
  ~FreenectRuntime() override;

  LoadResult load() override;
  Result sensorCount(int& count) override;
  Result createSensor(int index, std::unique_ptr<Sensor>& sensor) override;

  // The library file that load() opens ("libfreenect.so.0.5"); tests name another or a missing one.
  static void SetLibraryFile(const std::string& file);
  static std::string LibraryFile();

  struct Api;

private:
  std::shared_ptr<Api> api_;
};

} // namespace tlv::platform::kinect1
