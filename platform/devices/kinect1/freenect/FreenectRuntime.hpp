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

// The library's 640 x 480 RGB frame as BGRX at `res`: every 1st, 2nd or 8th pixel of every 1st,
// 2nd or 8th row. `bgrx` holds Width(res) x Height(res) x 4 bytes.
void ToBgrx(const std::uint8_t* rgb, Resolution res, std::uint8_t* bgrx);
// The library's 640 x 480 millimetres as the packed mm << 3 at `res`, picked as ToBgrx picks;
// a depth past 8191 mm cannot be packed and reads 0 (unknown).
void ToPackedDepth(const std::uint16_t* mm, Resolution res, std::uint16_t* packed);

} // namespace tlv::platform::kinect1
