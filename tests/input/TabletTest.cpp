/*
 * Tests the tablet at three levels: the input component's frame-by-frame state over fake devices,
 * the assembly of kernel input events into reports, and the directory watch that tells when
 * opening is worth another try. Reports carry pressure, azimuth and altitude, with angles in
 * tenths of a degree. The answer to the first opening decides what follows: a missing device
 * directory ends all attempts, while a missing device is tried again after a change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "InputFixture.hpp"
#include "platform/devices/system/EvdevTablet.hpp"

namespace tlv {
namespace {

using testing::InputFrames;
namespace dev = platform::devices;

std::size_t timesLogged(const detail::LogRecorder& log, MessageID id) {
  std::size_t n = 0;
  for (const auto& e : log.entries()) n += e.message == id;
  return n;
}

TEST_F(InputFrames, WithoutTheDeviceDirectoryTheTabletIsNeverTriedAgain) {
  EXPECT_EQ(timesLogged(log_, 96), 1u);
  // A pen is ready from here on, so a second attempt would succeed and show up in opened as well
  // as in the opening count.
  devices_->setTablet(dev::TabletOpen::Opened, {true, 1023, true, 3599, 900});
  for (int i = 0; i < 3; ++i) {
    input().onDeviceChange();
    frame();
  }
  EXPECT_EQ(timesLogged(log_, 96), 1u);
  EXPECT_EQ(devices_->tabletOpenings(), 1);
  EXPECT_FALSE(input().getTablet().opened);
}

// Answers the opening during init with NoDevice, the outcome that leaves later attempts possible.
class NoPen : public InputFrames {
protected:
  void beforeInit() override { devices_->setTablet(dev::TabletOpen::NoDevice); }
};

TEST_F(NoPen, APenThatAppearsOpensAfterTheNextDeviceChange) {
  EXPECT_EQ(timesLogged(log_, 97), 1u);
  devices_->setTablet(dev::TabletOpen::Opened, {true, 1023, true, 3599, 900});
  // Queued before the tablet is open; the frame that opens it also reads this report, hence the
  // full pressure below.
  devices_->pushReport({1023, 450, 600});
  frame();
  EXPECT_FALSE(input().getTablet().opened) << "no device change yet";
  devices_->changeNodes(); // a node came under the device directory
  frame();
  // A reference into the component, so the checks after later frames see the new values without
  // fetching it again.
  const TabletState& t = input().getTablet();
  EXPECT_TRUE(t.opened);
  EXPECT_TRUE(log_.hasMessage(100));
  // The logged number of levels is the maximum plus one, since zero counts as a level.
  EXPECT_TRUE(logged(101, {u"1024"}));
  EXPECT_EQ(t.pressure, 1.0);
  EXPECT_EQ(t.azimuth, 450);
  EXPECT_EQ(t.altitude, 600);

  // Frames without a report read zeros; the last of several reports wins.
  frame();
  EXPECT_EQ(t.pressure, 0.0);
  EXPECT_EQ(t.azimuth, 0);
  devices_->pushReport({100, 1, 2});
  devices_->pushReport({512, 3, 4});
  frame();
  EXPECT_NEAR(t.pressure, 512.0 / 1023.0, 1e-12);
  EXPECT_EQ(t.altitude, 4);
}

TEST_F(NoPen, APenWithoutPressureStillReportsOrientation) {
  devices_->setTablet(dev::TabletOpen::Opened, {false, 0, true, 3599, 900});
  input().onDeviceChange();
  frame();
  EXPECT_TRUE(log_.hasMessage(98));
  EXPECT_FALSE(log_.hasMessage(99));
  EXPECT_FALSE(log_.hasMessage(101));
  // The pressure of 800 has to be ignored because the tablet announced no pressure axis; the
  // azimuth still passes.
  devices_->pushReport({800, 900, 450});
  frame();
  EXPECT_EQ(input().getTablet().pressure, 0.0);
  EXPECT_EQ(input().getTablet().azimuth, 900);
}

TEST_F(NoPen, APressureAxisWithoutRangeReadsZero) {
  devices_->setTablet(dev::TabletOpen::Opened, {true, 0, false, 0, 0});
  input().onDeviceChange();
  frame();
  EXPECT_TRUE(log_.hasMessage(99));
  // A maximum of 0 cannot serve as a divisor, so any reported pressure has to read as 0.
  devices_->pushReport({5, 0, 0});
  frame();
  EXPECT_EQ(input().getTablet().pressure, 0.0);
}

input_event ev(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  input_event e{};
  e.type = type;
  e.code = code;
  e.value = value;
  return e;
}

TEST(TabletAssembly, ReportsCompleteAtSynAndDropsWhatWasLost) {
  dev::TabletAssembler a; // tilt in degrees
  dev::TabletReport r;
  // Seeding sets the starting values but completes no report; that takes a SYN_REPORT.
  a.seed(0, 0, 0);
  EXPECT_FALSE(a.take(r));
  // A pen pressing, upright, then tilting right by 30 degrees.
  for (const input_event& e : {ev(EV_KEY, BTN_TOOL_PEN, 1), ev(EV_ABS, ABS_PRESSURE, 300), ev(EV_SYN, SYN_REPORT, 0)})
    a.feed(e);
  ASSERT_TRUE(a.take(r));
  EXPECT_EQ(r.pressure, 300u);
  EXPECT_EQ(r.azimuth, 0);
  EXPECT_EQ(r.altitude, 900);
  EXPECT_FALSE(a.take(r)) << "taken once";

  for (const input_event& e : {ev(EV_ABS, ABS_TILT_X, 30), ev(EV_SYN, SYN_REPORT, 0), ev(EV_ABS, ABS_PRESSURE, 400)})
    a.feed(e);
  ASSERT_TRUE(a.take(r)) << "the pressure after the last report waits for its SYN";
  EXPECT_EQ(r.pressure, 300u);
  // Tilting right points the azimuth to 90 degrees, and 30 degrees away from upright leaves an
  // altitude of 60.
  EXPECT_EQ(r.azimuth, 900);
  EXPECT_EQ(r.altitude, 600);

  // Lost events: nothing completes until the report after the drop.
  for (const input_event& e : {ev(EV_SYN, SYN_DROPPED, 0), ev(EV_ABS, ABS_PRESSURE, 9), ev(EV_SYN, SYN_REPORT, 0)})
    a.feed(e);
  // The SYN_REPORT after SYN_DROPPED ends the gap without yielding a report. The pressure of 9
  // seen inside it is still remembered and appears in the next one.
  EXPECT_FALSE(a.take(r));
  for (const input_event& e : {ev(EV_ABS, ABS_TILT_X, 0), ev(EV_ABS, ABS_TILT_Y, 45), ev(EV_SYN, SYN_REPORT, 0)})
    a.feed(e);
  ASSERT_TRUE(a.take(r));
  EXPECT_EQ(r.pressure, 9u);
  EXPECT_EQ(r.azimuth, 1800) << "leaning towards the user";
  EXPECT_EQ(r.altitude, 450);
}

// Azimuth runs clockwise from the direction away from the user. Equal tilts of 45 degrees point to
// 135 degrees, and the altitude is atan(1 / sqrt(2)), about 35.3 degrees, hence 353.
TEST(TabletAssembly, OrientationOfTilt) {
  const struct {
    double x, y;
    std::int32_t azimuth, altitude;
  } cases[] = {
      {0, 0, 0, 900}, {0, -30, 0, 600}, {30, 0, 900, 600}, {-30, 0, 2700, 600}, {45, 45, 1350, 353},
  };
  for (const auto& c : cases) {
    const dev::TabletReport r = dev::OrientationOfTilt(c.x, c.y);
    EXPECT_EQ(r.azimuth, c.azimuth) << c.x << "," << c.y;
    EXPECT_EQ(r.altitude, c.altitude) << c.x << "," << c.y;
  }
}

TEST(EvdevTablet, TheDirectoryDecidesBetweenNoLibraryAndNoDevice) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running side by side out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("tlv-input-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  dev::TabletAxes axes;
  {
    dev::EvdevTablet missing(dir.string());
    EXPECT_EQ(missing.open(axes), dev::TabletOpen::NoLibrary);
    EXPECT_FALSE(missing.takeNodeChange());
  }
  fs::create_directories(dir);
  dev::EvdevTablet tablet(dir.string());
  std::ofstream(dir / "event3") << "not a device";
  EXPECT_EQ(tablet.open(axes), dev::TabletOpen::NoDevice);
  // event3 was there before open() looked, so it does not count as a change.
  EXPECT_FALSE(tablet.takeNodeChange());
  std::ofstream(dir / "event4").put('x');
  EXPECT_TRUE(tablet.takeNodeChange());
  // Asking consumes the change, so one new node leads to one new attempt.
  EXPECT_FALSE(tablet.takeNodeChange());
  fs::remove(dir / "event4");
  EXPECT_TRUE(tablet.takeNodeChange());
  dev::TabletReport r;
  EXPECT_FALSE(tablet.read(r));
  fs::remove_all(dir);
}

} // namespace
} // namespace tlv
