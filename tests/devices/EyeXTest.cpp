/*
 * Drives the eye-tracker component against a fake client library loaded at run time. The fixture
 * builds an engine with a fake window and points the backend at that library. Tests then queue
 * connection, presence and data events through Steering, drain the library's thread so the
 * handlers have run, and call update() before getData() to see the resulting snapshot. Without the
 * drain a check could run ahead of the event it depends on. The failure and shutdown tests read
 * the log, the recorded call list and the count of live objects instead.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>

#include "ScopedEnv.hpp"
#include "app/CWindow.hpp"
#include "app/EngineFactories.hpp"
#include "devices/CTobiiEyeX.hpp"
#include "platform/devices/eyetracker/Backend.hpp"
#include "platform/window/fake/FakeWindowBackend.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {
namespace {

namespace et = platform::eyetracker;

// The test's own handle on the fake client library, for steering it.
struct Steering {
  // Opening a file that is already loaded yields the same library instance, so calls made here act
  // on the state that other users of this file see. RTLD_LOCAL keeps its symbols out of global
  // lookup, which is why each one is fetched by name.
  void* handle = dlopen(FAKE_EYEX_CLIENT, RTLD_NOW | RTLD_LOCAL);
  template <class F>
  F* get(const char* name) const {
    // dlsym carries no type, so F has to match the exported function's signature exactly.
    return reinterpret_cast<F*>(dlsym(handle, name));
  }
  void fail(const char* name, bool on = true) const { get<void(const char*, int)>("fakeEyeXFail")(name, on); }
  // Reading also empties the list, so a second call returns only what was recorded since the
  // first.
  std::string takeCalls() const {
    char buf[4096];
    get<void(char*, int)>("fakeEyeXTakeCalls")(buf, sizeof buf);
    return buf;
  }
  void trackerState(bool display, double w, double h, bool bounds, double bw, double bh) const {
    get<void(int, double, double, int, double, double)>("fakeEyeXSetTrackerState")(display, w, h, bounds, bw, bh);
  }
  void connection(int state) const { get<void(int)>("fakeEyeXConnectionState")(state); }
  void presence(int v) const { get<void(int)>("fakeEyeXPresence")(v); }
  void event(int behavior, const void* p) const { get<void(int, const void*)>("fakeEyeXEvent")(behavior, p); }
  void flood(bool on) const { get<void(int)>("fakeEyeXFlood")(on); }
  void drain() const { get<void()>("fakeEyeXDrain")(); }
  int live() const { return get<int()>("fakeEyeXLiveObjects")(); }
  bool running() const { return get<int()>("fakeEyeXRunning")() != 0; }
  void reset() const { get<void()>("fakeEyeXReset")(); }
  ~Steering() {
    if (handle) dlclose(handle);
  }
};

TX_GAZEPOINTDATAEVENTPARAMS Gaze(double t, double x, double y) { return {1, t, x, y}; }

// Zero for v means no eyes: both flags are false and the coordinates are zero. Otherwise the
// twelve doubles count up from v, so v = 3 gives 3 to 14 and each field can be told apart by its
// value.
TX_EYEPOSITIONDATAEVENTPARAMS Eyes(double t, double v) {
  TX_EYEPOSITIONDATAEVENTPARAMS p{};
  p.Timestamp = t;
  p.HasLeftEyePosition = p.HasRightEyePosition = v != 0;
  // Walks the coordinates through one pointer, which relies on the twelve doubles lying next to
  // each other from LeftEyeX on.
  double* d = &p.LeftEyeX;
  for (int i = 0; i < 12; ++i) d[i] = v == 0 ? 0 : v + i;
  return p;
}

// The fake client library named through the seam, a window whose display scaling is 1.25 and
// whose client area starts at (100, 50) on the screen.
class EyeTracker : public ::testing::Test {
protected:
  // The library's state and the component's process-wide state are cleared first, so that nothing
  // carries over from an earlier test. The engine must exist before window_ is used, because the
  // factory is what fills it in.
  void SetUp() override {
    ASSERT_NE(steer_.handle, nullptr) << dlerror();
    steer_.reset();
    CTobiiEyeX::ResetProcessState();
    TalvoEngine::Factories f = EngineFactories();
    f.set<ITalvoWindow>([this]() -> ITalvoWindow* {
      // Local to the factory, so the environment variable is set only while the window is being
      // constructed.
      test::ScopedEnv fake("TLV_WINDOW_BACKEND", "fake");
      auto* window = new CWindow();
      window_ = dynamic_cast<platform::window::FakeWindowBackend*>(window->backend());
      return window;
    });
    engine_ = std::make_unique<TalvoEngine>(f);
    platform::window::WindowSnapshot s;
    s.exists = true;
    s.client = {100, 50, 640, 480};
    s.display = {0, 0, 1920, 1080};
    // 120 over the usual 96 dpi is the 1.25 asserted below, and it is why the gaze test multiplies
    // by 0.8.
    s.dpi = 120.0;
    window_->setState(s);
    TalvoEngine::GetWindow()->init();
    window_->setState(s); // where the window is now
    ASSERT_DOUBLE_EQ(Window::GetState().dpiScale, 1.25);
    et::SetClientLibraryFile(FAKE_EYEX_CLIENT);
    // Setting up may log too; tests look at entries from this point on.
    log_.clear();
  }
  // The component goes first, while the engine, its window and the library it talks to are still
  // there.
  void TearDown() override {
    eyes_.reset();
    et::SetClientLibraryFile("");
    engine_.reset();
  }

  // Connected, with the data stream started by the library's connection report.
  void connectAndStream() {
    eyes_ = std::make_unique<CTobiiEyeX>();
    ASSERT_TRUE(eyes_->connect());
    // Queues the report on the library's thread. The handler asks for the tracker state in turn,
    // which queues another task, and the drain waits for that one as well.
    steer_.connection(1);
    steer_.drain();
  }

  Steering steer_;
  detail::LogRecorder log_;
  std::unique_ptr<TalvoEngine> engine_;
  platform::window::FakeWindowBackend* window_ = nullptr;
  std::unique_ptr<CTobiiEyeX> eyes_;
};

TEST_F(EyeTracker, WithoutTheLibraryItIsUnavailableAndSilent) {
  et::SetClientLibraryFile("");
  CTobiiEyeX eyes;
  EXPECT_FALSE(eyes.isAvailable());
  EXPECT_FALSE(eyes.connect());
  // update() still succeeds with no tracker, so a missing device does not count as an error for
  // the caller.
  EXPECT_TRUE(eyes.update());
  EyeXData d;
  EXPECT_FALSE(eyes.getData(d));
  // A path that can't be opened gets the same silent treatment, and the log check at the end
  // covers both components.
  et::SetClientLibraryFile("/nonexistent/libclient.so");
  CTobiiEyeX missing;
  EXPECT_FALSE(missing.isAvailable());
  EXPECT_TRUE(log_.entries().empty());
}

TEST_F(EyeTracker, ALibraryWithoutOneEntryLogsItsFailText) {
  et::SetClientLibraryFile(FAKE_EYEX_CLIENT_INCOMPLETE);
  CTobiiEyeX eyes;
  EXPECT_FALSE(eyes.isAvailable());
  EXPECT_FALSE(eyes.connect());
  // The whole list is compared, so an extra message or a changed order fails the test too.
  std::vector<String> texts;
  for (const auto& e : log_.entries()) texts.push_back(e.text);
  EXPECT_EQ(texts, (std::vector<String>{u"Tobii.EyeX.Client.dll が見つかりました。",
                                        u"Tobii.EyeX.Client.dll 関数のロードに失敗しました。"}));
  EXPECT_EQ(log_.entries()[1].level, LogLevel::Fail);
}

TEST_F(EyeTracker, BeforeConnectThereIsNoData) {
  CTobiiEyeX eyes;
  EXPECT_TRUE(eyes.isAvailable());
  EXPECT_TRUE(log_.hasText(u"Tobii.EyeX.Client.dll をロードしました。"));
  EXPECT_EQ(eyes.getContext(), nullptr);
  EyeXData d;
  EXPECT_FALSE(eyes.getData(d));
  const auto gaze = Gaze(5.0, 10, 10);
  // A timestamp of 5.0 would be newer than anything held, yet without a connection it must not
  // turn into a snapshot.
  eyes.setGazePointData(&gaze); // as a handler would
  EXPECT_TRUE(eyes.update());
  EXPECT_FALSE(eyes.hasNewData());
  EXPECT_FALSE(eyes.getData(d));
}

TEST_F(EyeTracker, EachContextStepFailingGivesItsText) {
  // Four of the calls share one text because they all belong to building the global snapshot.
  const struct {
    const char* call;
    const char16_t* text;
  } cases[] = {
      {"txInitializeEyeX", u"failed: txInitializeEyeX()"},
      {"txCreateContext", u"failed: txCreateContext()"},
      {"txCreateGlobalInteractorSnapshot", u"failed: initGlobalInteractorSnapshot()"},
      {"txCreateInteractorBehavior", u"failed: initGlobalInteractorSnapshot()"},
      {"txCreateGazePointDataBehavior", u"failed: initGlobalInteractorSnapshot()"},
      {"txCreateFixationDataBehavior", u"failed: initGlobalInteractorSnapshot()"},
      {"txRegisterConnectionStateChangedHandler", u"failed: txRegisterConnectionStateChangedHandler()"},
      {"txRegisterEventHandler", u"failed: txRegisterEventHandler()"},
      {"txRegisterStateChangedHandler", u"failed: txRegisterStateChangedHandler()"},
      {"txEnableConnection", u"failed: txEnableConnection()"},
  };
  for (const auto& c : cases) {
    log_.clear();
    steer_.fail(c.call);
    {
      // The inner scope destroys the component before the checks on the thread and the live
      // objects below.
      CTobiiEyeX eyes;
      EXPECT_FALSE(eyes.connect()) << c.call;
      EXPECT_TRUE(log_.hasText(c.text)) << c.call;
      // The success text is logged before the connection is enabled, so only a failure in that
      // last step leaves both texts in the log.
      EXPECT_EQ(log_.hasText(u"Tobii EyeX デバイスを初期化しました。"), std::string(c.call) == "txEnableConnection");
      EyeXData d;
      EXPECT_FALSE(eyes.getData(d));
    }
    // Whatever was made is released, and the library's thread is stopped with the component.
    EXPECT_FALSE(steer_.running()) << c.call;
    EXPECT_EQ(steer_.live(), 0) << c.call;
    steer_.fail(c.call, false);
    CTobiiEyeX::ResetProcessState();
  }
}

TEST_F(EyeTracker, GazeIsScaledToPixelsAndConvertedToClientCoordinates) {
  // Has to come before connecting: the library copies its state at the moment it is asked, which
  // happens during the connection report.
  steer_.trackerState(true, 531.0, 299.0, true, 1920.7, 1080.2);
  connectAndStream();
  EXPECT_TRUE(log_.hasText(u"Tobii EyeX デバイスを初期化しました。"));
  // The snapshot is committed first and the state query follows directly after it.
  EXPECT_EQ(steer_.takeCalls().find("txCommitSnapshotAsync;txGetStateAsync;") != std::string::npos, true);

  const std::pair<double, double> gazes[] = {{1000, 500}, {1001, 499}, {250, 125}};
  double t = 1.0;
  for (auto [x, y] : gazes) {
    const auto g = Gaze(t, x, y);
    steer_.event(1, &g);
    TX_FIXATIONDATAEVENTPARAMS fix{1, t, x / 2, y / 2};
    steer_.event(6, &fix);
    steer_.drain();
    ASSERT_TRUE(eyes_->update());
    EXPECT_TRUE(eyes_->hasNewData());
    EyeXData d;
    ASSERT_TRUE(eyes_->getData(d));
    EXPECT_FALSE(eyes_->hasNewData());
    // Scaling truncates toward zero, and the client origin is subtracted afterwards. 1001 gives
    // 800.8, then 800 on the screen and 700 in the client area; 499 gives 399.2, then 399 and 349.
    const Point expected{static_cast<int32>(x * 0.8), static_cast<int32>(y * 0.8)};
    EXPECT_EQ(d.gazePoint, expected);
    EXPECT_EQ(d.gazePointClient, Vec2(expected.x - 100, expected.y - 50));
    EXPECT_EQ(d.fixationPoint, Point(static_cast<int32>(x / 2 * 0.8), static_cast<int32>(y / 2 * 0.8)));
    EXPECT_EQ(d.displaySize, Vec2(531.0, 299.0));
    EXPECT_EQ(d.screenBounds, Point(1920, 1080));
    eyes_->update(); // nothing newer: no new snapshot
    EXPECT_FALSE(eyes_->hasNewData());
    t += 1.0;
  }
  // An older timestamp does not make a new snapshot.
  const auto old = Gaze(0.5, 10, 10);
  // The last accepted timestamp was 3.0, so 0.5 counts as stale.
  steer_.event(1, &old);
  steer_.drain();
  eyes_->update();
  EXPECT_FALSE(eyes_->hasNewData());
}

TEST_F(EyeTracker, DisplaySizeAndBoundsAreReadOnlyFromTheFirstReportThatCarriesThem) {
  steer_.trackerState(true, 400.0, 200.0, false, 0, 0);
  connectAndStream();
  // The first report carried only a display size, so this one supplies the bounds but leaves the
  // 400 by 200 in place. The third report then changes neither.
  steer_.trackerState(true, 999.0, 999.0, true, 1280.0, 720.0);
  steer_.connection(1); // a second report
  steer_.drain();
  steer_.trackerState(true, 1.0, 1.0, true, 2.0, 2.0);
  steer_.connection(1);
  steer_.drain();
  const auto g = Gaze(1.0, 0, 0);
  steer_.event(1, &g);
  steer_.drain();
  eyes_->update();
  EyeXData d;
  ASSERT_TRUE(eyes_->getData(d));
  EXPECT_EQ(d.displaySize, Vec2(400.0, 200.0));
  EXPECT_EQ(d.screenBounds, Point(1280, 720));
}

TEST_F(EyeTracker, PresenceFollowsReportsUnlessTheEyesAreSeen) {
  connectAndStream();
  // Visible eyes override a report of 0, as in the fourth frame. In the third frame nothing is
  // reported, so the earlier 0 still holds.
  const struct {
    int report;  // -1: none this frame
    double eyes; // 0: no eye coordinates
    bool present;
  } frames[] = {
      {1, 0, true}, {0, 0, false}, {-1, 0, false}, {0, 3.0, true}, {0, 0, false}, {2, 7.0, true},
  };
  double t = 1.0;
  for (const auto& f : frames) {
    if (f.report >= 0) steer_.presence(f.report);
    steer_.drain();
    const auto e = Eyes(t, f.eyes);
    steer_.event(2, &e);
    steer_.drain();
    eyes_->update();
    EyeXData d;
    ASSERT_TRUE(eyes_->getData(d));
    EXPECT_EQ(d.userPresent, f.present) << "frame " << t;
    if (f.eyes != 0) {
      // The right eye's normalized position is the last three of the twelve values, so v = 3 gives
      // 12, 13 and 14.
      EXPECT_EQ(d.rightEyeNormalized, Vec3(f.eyes + 9, f.eyes + 10, f.eyes + 11));
    }
    t += 1.0;
  }
}

TEST_F(EyeTracker, DestructionShutsTheLibraryDownInOrder) {
  connectAndStream();
  // Drops the calls made while connecting, so that the comparison below sees shutdown alone.
  steer_.takeCalls();
  // A failing shutdown must not stop the steps after it: the context is still released and the
  // library uninitialized. The fake records a call before failing it, so it still appears in the
  // list.
  steer_.fail("txShutdownContext");
  eyes_.reset();
  EXPECT_EQ(steer_.takeCalls(), "txDisableConnection;txShutdownContext;txReleaseContext;txUninitializeEyeX;");
  EXPECT_TRUE(log_.hasText(u"failed: txShutdownContext() : 1"));
  EXPECT_FALSE(steer_.running());
  EXPECT_EQ(steer_.live(), 0);
}

TEST_F(EyeTracker, EverySnapshotIsOneConsistentBlockWhileTheLibraryFloods) {
  connectAndStream();
  steer_.flood(true);
  int snapshots = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (snapshots < 300 && std::chrono::steady_clock::now() < until) {
    eyes_->update();
    EyeXData d;
    // Polling can outrun the library, and rounds without a newer snapshot are not counted.
    if (!eyes_->hasNewData() || !eyes_->getData(d)) continue;
    ++snapshots;
    const double v = d.leftEye.x;
    ASSERT_GT(v, 0.0);
    for (double x :
         {d.leftEye.y, d.leftEye.z, d.leftEyeNormalized.x, d.leftEyeNormalized.y, d.leftEyeNormalized.z, d.rightEye.x,
          d.rightEye.y, d.rightEye.z, d.rightEyeNormalized.x, d.rightEyeNormalized.y, d.rightEyeNormalized.z})
      ASSERT_EQ(x, v) << "a torn eye block";
    // Both coordinates were sent equal and are scaled alike, so they must still match. The eye and
    // gaze blocks are not compared with each other.
    ASSERT_EQ(d.gazePoint.x, d.gazePoint.y) << "a torn gaze block";
    ASSERT_TRUE(d.userPresent);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  steer_.flood(false);
  // Keeps the loop from passing by having checked next to nothing before the deadline.
  EXPECT_GT(snapshots, 10);
  eyes_.reset();
  EXPECT_FALSE(steer_.running());
}

} // namespace
} // namespace tlv
