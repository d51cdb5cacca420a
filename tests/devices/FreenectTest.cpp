/*
 * Exercises the Kinect v1 component on the freenect back end, from loading a library to reading
 * frames. The tests pick the back end through an environment variable, and three of them also
 * change the library file name held by the runtime class; scoped helpers put both settings back.
 * The conversion test skips the component and calls the two pixel functions on synthetic 640 x 480
 * frames. The playback test writes a recording, loads a library that replays it, and polls
 * update() until three frames have come through.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <libfreenect.h>

#include "ScopedEnv.hpp"
#include "devices/CKinectV1.hpp"
#include "platform/devices/kinect1/freenect/FreenectRuntime.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

namespace k1 = platform::kinect1;
namespace fs = std::filesystem;

// Names the runtime's library file for one test.
struct LibraryFile {
  // The initialiser reads the current name before the body replaces it. Tests declare this ahead
  // of the component, so the component is destroyed first and the name goes back after it.
  explicit LibraryFile(const std::string& file) : old(k1::FreenectRuntime::LibraryFile()) {
    k1::FreenectRuntime::SetLibraryFile(file);
  }
  ~LibraryFile() { k1::FreenectRuntime::SetLibraryFile(old); }
  std::string old;
};

// The variable is set only until this returns, and init() runs later, so the back end has to be
// chosen while CKinectV1 is constructed.
std::unique_ptr<CKinectV1> Freenect() {
  test::ScopedEnv pick("TLV_KINECT1_BACKEND", "freenect");
  return std::make_unique<CKinectV1>();
}

// init() succeeds with no Kinect attached, as loading and finding a sensor are separate results.
// update() after the refused start must still be harmless.
TEST(KinectV1Freenect, WithoutADeviceTheRuntimeLoadsButThereIsNoSensor) {
  detail::LogRecorder log;
  auto kinect = Freenect();
  EXPECT_TRUE(kinect->init());
  EXPECT_TRUE(log.hasText(u"Kinect v1 を使用できます。"));
  EXPECT_FALSE(kinect->hasSensor());
  EXPECT_FALSE(kinect->connect());
  EXPECT_FALSE(kinect->start(KinectV1Color640x480 | KinectV1Depth640x480));
  kinect->update();
  EXPECT_EQ(kinect->getAccelerometer(), Vec3());
}

TEST(KinectV1Freenect, AMissingLibraryMakesItUnavailable) {
  LibraryFile missing("libfreenect-missing.so.0.5");
  detail::LogRecorder log;
  auto kinect = Freenect();
  EXPECT_FALSE(kinect->init());
  std::vector<String> texts;
  for (const auto& e : log.entries()) texts.push_back(e.text);
  EXPECT_EQ(texts, std::vector<String>{u"Kinect v1 は使用できません。"});
  EXPECT_FALSE(kinect->hasSensor());
}

// The C library loads but has no freenect functions, so the failure comes from looking up the
// entry points, not from opening the file.
TEST(KinectV1Freenect, ALibraryWithoutTheEntryPointsIsRefused) {
  LibraryFile other("libc.so.6");
  detail::LogRecorder log;
  auto kinect = Freenect();
  EXPECT_FALSE(kinect->init());
  EXPECT_TRUE(log.hasText(u"Kinect v1: NuiGetSensorCount と NuiCreateSensorByIndex のロードに失敗しました。"));
}

TEST(KinectV1Freenect, DepthIsPackedAndBothStreamsAreDecimated) {
  std::vector<std::uint16_t> mm(640 * 480);
  std::vector<std::uint8_t> rgb(640 * 480 * 3);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // Runs up to 639 * 16 + 479 = 10703, past the 8191 limit of the packing, and still fits 16
      // bits.
      mm[y * 640 + x] = static_cast<std::uint16_t>(x * 16 + y);
      std::uint8_t* p = &rgb[(y * 640 + x) * 3];
      p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 9;
    }
  const struct {
    k1::Resolution res;
    int x, y;
  } picks[] = {{k1::Resolution::R640x480, 5, 3}, {k1::Resolution::R320x240, 5, 3}, {k1::Resolution::R80x60, 79, 59}};
  for (const auto& c : picks) {
    const int w = k1::Width(c.res), step = 640 / w;
    // The prefill differs from a packed 0, so a pixel that was never written cannot pass for one
    // out of range.
    std::vector<std::uint16_t> packed(w * k1::Height(c.res), 0xFFFF);
    std::vector<std::uint8_t> bgrx(packed.size() * 4, 0xFF);
    k1::ToPackedDepth(mm.data(), c.res, packed.data());
    k1::ToBgrx(rgb.data(), c.res, bgrx.data());
    const int sx = c.x * step, sy = c.y * step;
    // For 80x60 the step is 8, so pixel (79, 59) comes from (632, 472): 632 * 16 + 472 = 10584,
    // which packs to 0. At 320x240, (5, 3) comes from (10, 6): 166, packed as 1328.
    const std::uint16_t source = mm[sy * 640 + sx];
    EXPECT_EQ(packed[c.y * w + c.x], source > 8191 ? 0 : source << 3) << w;
    const std::uint8_t* px = &bgrx[(c.y * w + c.x) * 4];
    EXPECT_EQ((std::vector<std::uint8_t>(px, px + 4)),
              (std::vector<std::uint8_t>{9, std::uint8_t(sy), std::uint8_t(sx), 0}))
        << w;
  }
  // The packing at its edges.
  const std::pair<std::uint16_t, std::uint16_t> values[] = {{0, 0}, {1000, 8000}, {8191, 65528}, {8192, 0}, {10000, 0}};
  for (auto [in, out] : values) {
    std::vector<std::uint16_t> frame(640 * 480, in), packed(80 * 60, 1);
    k1::ToPackedDepth(frame.data(), k1::Resolution::R80x60, packed.data());
    EXPECT_EQ(packed[0], out) << in;
    EXPECT_EQ(packed.back(), out) << in;
  }
}

// A recording for the playback library: an accelerometer record, then colour frames 33 ms apart
// for about 20 s (the test stops long before the end: the playback library ends the process at
// the end of its index).
class Recording {
public:
  Recording() {
    char tmpl[] = "/tmp/tlv-fakenectXXXXXX";
    dir = mkdtemp(tmpl);
    std::ofstream index(dir / "INDEX.txt");
    freenect_raw_tilt_state tilt{};
    // 819 counts read back as 1.0. 4095 / 10 is an integer division giving 409, hence the 409 /
    // 819 expected for z.
    tilt.accelerometer_x = 819;
    tilt.accelerometer_y = -819;
    tilt.accelerometer_z = 4095 / 10;
    tilt.tilt_angle = 10;
    std::ofstream(dir / "a-0.000000-0-tilt.dump", std::ios::binary)
        .write(reinterpret_cast<const char*>(&tilt), sizeof tilt);
    index << "a-0.000000-0-tilt.dump\n";
    {
      std::ofstream ppm(dir / "frame.ppm", std::ios::binary);
      ppm << "P6 640 480 255\n";
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
          const char rgb[3] = {static_cast<char>(x & 0xFF), static_cast<char>(y & 0xFF), 7};
          ppm.write(rgb, 3);
        }
    }
    // One image serves all 600 frames through links. The first is named r-0.033000-33-rgb.ppm; the
    // last lies at 19.8 s.
    for (int i = 1; i <= 600; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "r-%.6f-%d-rgb.ppm", 0.033 * i, 33 * i);
      fs::create_symlink(dir / "frame.ppm", dir / name);
      index << name << "\n";
    }
  }
  ~Recording() { fs::remove_all(dir); }
  fs::path dir;
};

TEST(KinectV1Freenect, PlaybackFramesArriveThroughTheEventThread) {
  const char* playback = "/usr/lib/x86_64-linux-gnu/fakenect/libfreenect.so.0.5";
  if (!fs::exists(playback)) GTEST_SKIP() << "no playback library";
  Recording recording;
  test::ScopedEnv path("FAKENECT_PATH", recording.dir.c_str());
  LibraryFile file(playback);
  detail::LogRecorder log;
  auto kinect = Freenect();
  ASSERT_TRUE(kinect->init());
  ASSERT_TRUE(kinect->hasSensor());
  ASSERT_TRUE(kinect->start(KinectV1Color320x240)); // the playback library serves no depth in mm
  EXPECT_TRUE(log.hasText(u"Kinect v1 に接続しました。"));
  EXPECT_TRUE(log.hasText(u"Kinect を初期化しました。"));

  int frames = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Frames come from another thread, so this polls; the deadline ends the loop if too few arrive.
  while (frames < 3 && std::chrono::steady_clock::now() < until) {
    kinect->update();
    if (kinect->hasNewColorFrame()) {
      Image image;
      ASSERT_TRUE(kinect->getColorFrame(image));
      ASSERT_EQ(image.size(), Size(320, 240));
      // Every second pixel of every second row of the 640 x 480 frame.
      EXPECT_EQ(image[10][100], Color(200, 20, 7, 255));
      // Source pixel (638, 478), cut to bytes: 126 and 222.
      EXPECT_EQ(image[239][319], Color(638 & 0xFF, 478 & 0xFF, 7, 255));
      ++frames;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(frames, 3);
  const Vec3 g = kinect->getAccelerometer();
  EXPECT_NEAR(g.x, 1.0, 1e-6);
  EXPECT_NEAR(g.y, -1.0, 1e-6);
  EXPECT_NEAR(g.z, 409.0 / 819.0, 1e-6);
  kinect->stop(); // joins the event thread
  // After stop() the last frame is no longer readable, and update() brings none back.
  EXPECT_FALSE(kinect->hasNewColorFrame());
  kinect->update();
  Image image;
  EXPECT_FALSE(kinect->getColorFrame(image));
}

} // namespace
} // namespace tlv
