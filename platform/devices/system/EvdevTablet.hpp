#pragma once
// The pen tablet over evdev: the first node under the input directory that has a pen tool,
// its pressure and tilt axes, and the device changes that inotify reports there.
#include <linux/input.h>

#include <memory>
#include <string>

#include "platform/devices/Backend.hpp"

namespace tlv::platform::devices {

// Tilt ranges of a pen device.
struct TiltAxes {
  double resolution = 0.0; // units per radian; 0: the values are degrees
};

// Azimuth 0..3599 (tenths of a degree, clockwise from up) and altitude 0..900 (900 upright) of a
// pen tilted by tiltX degrees to the right and tiltY degrees towards the user.
TabletReport OrientationOfTilt(double tiltXDegrees, double tiltYDegrees);

// Events of one device into complete reports: each SYN_REPORT completes the values seen so
// far; a SYN_DROPPED discards everything up to the next SYN_REPORT.
class TabletAssembler {
public:
  explicit TabletAssembler(const TiltAxes& tilt = {}) : tilt_(tilt) {}
  // The values the device holds before any event.
  void seed(std::int32_t pressure, std::int32_t tiltX, std::int32_t tiltY);
  void feed(const input_event& event);
  // The last report completed since the previous take; false when none.
  bool take(TabletReport& report);

private:
  TiltAxes tilt_;
  std::int32_t pressure_ = 0, tiltX_ = 0, tiltY_ = 0;
  bool dropped_ = false;
  bool complete_ = false;
  TabletReport last_;
};

class EvdevTablet {
public:
  explicit EvdevTablet(std::string directory = "/dev/input");
  ~EvdevTablet();
  EvdevTablet(const EvdevTablet&) = delete;
  EvdevTablet& operator=(const EvdevTablet&) = delete;

  TabletOpen open(TabletAxes& axes);
  bool read(TabletReport& report);
  bool takeNodeChange();

  // Test seam: the directory that later system back ends look in.
  static void SetDirectory(std::string directory);
  static std::string Directory();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace tlv::platform::devices
