#pragma once
// Test back end of the devices layer: joystick, pad and tablet states that the test sets.
#include <deque>
#include <mutex>
#include <vector>

#include "platform/devices/Backend.hpp"

namespace tlv::platform::devices {

class FakeDevices final : public Backend {
public:
  // Both subsystems up, no device, no tablet directory.
  FakeDevices() = default;

  void start() override { ++starts_; }
  DeviceSnapshot snapshot() const override;
  void setVibration(std::uint32_t index, std::uint16_t left, std::uint16_t right) override;
  TabletOpen openTablet(TabletAxes& axes) override;
  bool readTablet(TabletReport& report) override;
  bool takeNodeChange() override;

  // Test side.
  struct Vibration {
    std::uint32_t index;
    std::uint16_t left, right;
  };
  void setSubsystems(bool joysticks, bool pads);
  void setJoystick(std::size_t slot, const JoyInfoEx& info, const JoyCaps& caps);
  void removeJoystick(std::size_t slot);
  void setPad(std::size_t index, const XInputGamepad& pad);
  void removePad(std::size_t index);
  // What the next tablet opening finds.
  void setTablet(TabletOpen result, const TabletAxes& axes = {});
  // Reports that arrive before the next read (the read takes the last one).
  void pushReport(const TabletReport& report);
  void changeNodes() {
    std::lock_guard lock(mutex_);
    nodeChanged_ = true;
  }
  std::vector<Vibration> vibrations() const;
  int starts() const { return starts_; }
  int tabletOpenings() const { return openings_; }

private:
  mutable std::mutex mutex_;
  DeviceSnapshot state_{true, true, {}, {}};
  std::vector<Vibration> vibrations_;
  TabletOpen tablet_ = TabletOpen::NoLibrary;
  TabletAxes axes_;
  std::deque<TabletReport> reports_;
  bool nodeChanged_ = false;
  int starts_ = 0;
  int openings_ = 0;
};

} // namespace tlv::platform::devices
