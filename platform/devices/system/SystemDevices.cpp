// The real back end: SDL's joysticks and game controllers, the pen tablet over evdev.
#include "platform/devices/Backend.hpp"
#include "platform/devices/system/EvdevTablet.hpp"
#include "platform/devices/system/SdlPads.hpp"

namespace tlv::platform::devices {

namespace {

// Joins the pads and the tablet, which share no state: start concerns only the pads, and the
// tablet waits for openTablet. The tablet directory is read once at construction, so
// EvdevTablet::SetDirectory affects only back ends created after it.
class SystemDevices final : public Backend {
public:
  SystemDevices() : tablet_(EvdevTablet::Directory()) {}

  void start() override { pads_.start(); }
  DeviceSnapshot snapshot() const override { return pads_.snapshot(); }
  void setVibration(std::uint32_t index, std::uint16_t left, std::uint16_t right) override {
    pads_.setVibration(index, left, right);
  }
  TabletOpen openTablet(TabletAxes& axes) override { return tablet_.open(axes); }
  bool readTablet(TabletReport& report) override { return tablet_.read(report); }
  bool takeNodeChange() override { return tablet_.takeNodeChange(); }

private:
  SdlPads pads_;
  EvdevTablet tablet_;
};

} // namespace

// Creating the back end opens no device yet.
std::unique_ptr<Backend> CreateSystemDevices() { return std::make_unique<SystemDevices>(); }

} // namespace tlv::platform::devices
