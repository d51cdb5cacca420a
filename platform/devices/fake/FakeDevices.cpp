/*
 * Plays the devices from memory: the test side sets slots, tablet and reports, and the back end
 * side reads them under the same mutex. Snapshots and vibration lists go out as copies, so later
 * changes do not touch them.
 */
#include "platform/devices/fake/FakeDevices.hpp"

namespace tlv::platform::devices {

DeviceSnapshot FakeDevices::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void FakeDevices::setVibration(std::uint32_t index, std::uint16_t left, std::uint16_t right) {
  std::lock_guard lock(mutex_);
  vibrations_.push_back({index, left, right});
}

TabletOpen FakeDevices::openTablet(TabletAxes& axes) {
  std::lock_guard lock(mutex_);
  ++openings_;
  // On any other result the caller's axes stay as they were.
  if (tablet_ == TabletOpen::Opened) axes = axes_;
  return tablet_;
}

bool FakeDevices::readTablet(TabletReport& report) {
  std::lock_guard lock(mutex_);
  if (tablet_ != TabletOpen::Opened || reports_.empty()) return false;
  // The newest report wins and the older ones are dropped: after pushing A, B and C, one read
  // gives C and the next gives false.
  report = reports_.back();
  reports_.clear();
  return true;
}

bool FakeDevices::takeNodeChange() {
  std::lock_guard lock(mutex_);
  const bool changed = nodeChanged_;
  // Reading clears the flag, so several changes between two calls count as one.
  nodeChanged_ = false;
  return changed;
}

void FakeDevices::setSubsystems(bool joysticks, bool pads) {
  std::lock_guard lock(mutex_);
  state_.joysticksAvailable = joysticks;
  state_.padsAvailable = pads;
}

void FakeDevices::setJoystick(std::size_t slot, const JoyInfoEx& info, const JoyCaps& caps) {
  std::lock_guard lock(mutex_);
  // at() throws for a slot outside the array.
  state_.joysticks.at(slot) = {true, info, caps};
}

void FakeDevices::removeJoystick(std::size_t slot) {
  std::lock_guard lock(mutex_);
  state_.joysticks.at(slot) = {};
}

void FakeDevices::setPad(std::size_t index, const XInputGamepad& pad) {
  std::lock_guard lock(mutex_);
  PadSlot& p = state_.pads.at(index);
  p.present = true;
  // A new number marks a new state, even when the pad values are the same.
  ++p.state.dwPacketNumber;
  p.state.Gamepad = pad;
}

void FakeDevices::removePad(std::size_t index) {
  std::lock_guard lock(mutex_);
  // Resets the packet number too, so a pad set again starts at 1.
  state_.pads.at(index) = {};
}

void FakeDevices::setTablet(TabletOpen result, const TabletAxes& axes) {
  std::lock_guard lock(mutex_);
  tablet_ = result;
  axes_ = axes;
}

void FakeDevices::pushReport(const TabletReport& report) {
  std::lock_guard lock(mutex_);
  reports_.push_back(report);
}

std::vector<FakeDevices::Vibration> FakeDevices::vibrations() const {
  std::lock_guard lock(mutex_);
  return vibrations_;
}

} // namespace tlv::platform::devices
