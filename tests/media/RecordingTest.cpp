// Screen recording in present: Ctrl+PrintScreen toggles an MP4 file under "Screenshot/", every
// presented frame becomes one video frame at the recording's size, release finalises the file,
// and the animated GIF takes frames at least 60 ms apart. The files are decoded back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "app/EngineFactories.hpp"
#include "core/TextConversion.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "media/MediaFixtures.hpp"
#include "media/VideoDecode.hpp"
#include "platform/FakeGpu.hpp"
#include "platform/imaging/GifStream.hpp"
#include "platform/os/Clock.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::test {
namespace {

namespace fs = std::filesystem;

// The engine's graphics component on the fake or on OpenGL, with a started media component.
class RecordingEngine {
public:
  enum class Backend { Fake, GL };

  // The backend is chosen before the engine is built, because the graphics component picks its
  // device during init.
  explicit RecordingEngine(Backend backend) {
    if (backend == Backend::Fake) {
      fake_ = std::make_unique<ScopedFakeGpu>();
    } else {
      gl_ = std::make_unique<ScopedEnv>("TLV_GPU_BACKEND", "gl");
      unsetenv("DISPLAY");
    }
    TalvoEngine::Factories factories = EngineFactories();
    // Replaces the media factory so that the engine receives a component that has already been
    // initialised, which recording needs.
    factories.set<ITalvoMF>([]() -> ITalvoMF* {
      auto* mf = new CMF;
      mf->init();
      return mf;
    });
    engine_ = std::make_unique<TalvoEngine>(factories);
    // A constructor cannot use ASSERT, so the result is kept and each test checks ready before
    // anything else.
    ready = graphics().init(D3D11Device::Settings{});
  }
  ~RecordingEngine() {
    // The key source is static and may hold references to a test's local variables, so it is
    // cleared before the engine goes. The engine then goes while the chosen backend still stands.
    D3D11SwapChain::SetCaptureKeySource(nullptr);
    engine_.reset();
  }

  // These accessors go through the engine's static getters, so they reach whichever engine is
  // current; the tests keep one RecordingEngine alive at a time.
  CD3D11& graphics() { return *static_cast<CD3D11*>(TalvoEngine::GetGraphics()); }
  D3D11SwapChain& swapChain() { return *graphics().getSwapChain(); }
  CD3D11Renderer2D& renderer() { return *static_cast<CD3D11Renderer2D*>(TalvoEngine::GetRenderer2D()); }
  // Clears, flushes and presents one empty frame, stopping at the first step that fails.
  bool frame() { return graphics().clear() && graphics().flush() && graphics().present(); }

  bool ready = false;

private:
  std::unique_ptr<ScopedFakeGpu> fake_;
  std::unique_ptr<ScopedEnv> gl_;
  std::unique_ptr<TalvoEngine> engine_;
};

// A missing folder gives an empty set, so this can be called before the first recording has
// created it.
std::set<fs::path> filesIn(const fs::path& folder, const std::string& extension) {
  std::set<fs::path> out;
  if (fs::exists(folder))
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == extension) out.insert(e.path());
  return out;
}

TEST(Recording, CtrlPrintScreenTwiceWritesOneMP4UnderScreenshotWithAFramePerPresent) {
  RecordingEngine env(RecordingEngine::Backend::Fake);
  ASSERT_TRUE(env.ready);
  const fs::path folder = fs::path(ToUTF8(FileSystem::InitialPath())) / "Screenshot";
  // The folder is not a temporary one, so files already there are noted and left out of the count
  // later.
  const auto before = filesIn(folder, ".mp4");
  // Ctrl held throughout, PrintScreen clicked in the first and the seventh present.
  int32 presents = 0;
  D3D11SwapChain::SetCaptureKeySource([&] {
    // n counts queries, so this relies on one query per present: the click at n = 0 starts the
    // recording and the one at n = 6 stops it.
    const int32 n = presents++;
    return CaptureKeys{n == 0 || n == 6, true};
  });
  for (int32 i = 0; i < 6; ++i) {
    ASSERT_TRUE(env.frame());
    EXPECT_TRUE(env.swapChain().recording()) << "present " << i;
  }
  ASSERT_TRUE(env.frame());
  EXPECT_FALSE(env.swapChain().recording());
  // One more present after the stop, with Ctrl still held but no click, must neither start a
  // second file nor add a frame.
  ASSERT_TRUE(env.frame());

  std::set<fs::path> added;
  for (const fs::path& p : filesIn(folder, ".mp4"))
    if (!before.count(p)) added.insert(p);
  // The set must hold exactly one file before its first element is used.
  ASSERT_EQ(added.size(), 1u);
  const fs::path file = *added.begin();
  // 8 digits, a dash, 6 digits, a dash and 3 digits make 19 characters.
  EXPECT_EQ(file.stem().string().size(), 19u) << "yyyyMMdd-HHmmss-SSS";
  int w = 0, h = 0;
  // The starting present is recorded, the stopping one is not.
  EXPECT_EQ(decodeFrames(file.string(), w, h).size(), 6u);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // Removed by hand because no temporary folder cleans up after this test.
  fs::remove(file);
}

TEST(Recording, ResizesAndReleaseKeepTheRecordingsSizeAndFinaliseTheFile) {
  struct Case {
    const char* what;
    Size recording;
    Size resizeTo; // after the second frame; (0, 0) for none
    bool byRelease;
  };
  const Case cases[] = {
      {"stopped", {640, 480}, {}, false},
      {"window grows mid-recording", {640, 480}, {800, 600}, false},
      {"window shrinks mid-recording", {320, 240}, {200, 150}, false},
      {"released while recording", {640, 480}, {}, true},
      {"released after a resize", {320, 240}, {800, 600}, true},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds its own engine, since a resized or released swap chain cannot serve the
    // next one.
    RecordingEngine env(RecordingEngine::Backend::Fake);
    ASSERT_TRUE(env.ready);
    const String path = dir / (std::string(c.what) + ".mp4");
    ASSERT_TRUE(env.swapChain().startRecording(path, c.recording));
    // The refusal must leave the running recording alone and create no file, which the last check
    // of the loop confirms.
    EXPECT_FALSE(env.swapChain().startRecording(dir / "second.mp4", c.recording)) << "already recording";
    for (int32 i = 0; i < 5; ++i) {
      // The resize comes before the third frame, so the file holds two frames from the old window
      // size and three from the new one. A width of 0 means that the case has no resize.
      if (i == 2 && c.resizeTo.width > 0) {
        ASSERT_TRUE(env.graphics().resizeBuffers(c.resizeTo));
      }
      ASSERT_TRUE(env.frame());
    }
    // Read before the stop, while the recorder is still at work: the window's new size must not
    // have reached it.
    EXPECT_EQ(env.swapChain().videoRecorder()->size(), c.recording);
    if (c.byRelease)
      env.swapChain().release();
    else
      env.swapChain().stopRecording();
    EXPECT_FALSE(env.swapChain().recording());
    int w = 0, h = 0;
    // All five frames must decode in the release cases too, which shows that release completes the
    // file as stopRecording does.
    EXPECT_EQ(decodeFrames(dir.native(std::string(c.what) + ".mp4"), w, h).size(), 5u);
    EXPECT_EQ(w, c.recording.width);
    EXPECT_EQ(h, c.recording.height);
    EXPECT_FALSE(fs::exists(dir.native("second.mp4")));
  }
}

TEST(Recording, AnEmptySizeStartsNothing) {
  RecordingEngine env(RecordingEngine::Backend::Fake);
  ASSERT_TRUE(env.ready);
  TempFolder dir;
  // The first two sizes have one zero side each, so both width and height have to be checked.
  for (const Size size : {Size{0, 480}, Size{640, 0}, Size{-1, -1}}) {
    EXPECT_FALSE(env.swapChain().startRecording(dir / "empty.mp4", size));
    EXPECT_FALSE(env.swapChain().recording());
  }
  // A present after the refused starts must still work and must not create the file late.
  ASSERT_TRUE(env.frame());
  EXPECT_FALSE(fs::exists(dir.native("empty.mp4")));
}

// Presents every 20 ms: the GIF takes the frames at 0, 60, 120 and 180 ms, scaled to its size.
TEST(Recording, TheAnimatedGIFTakesFramesAtLeastSixtyMillisecondsApart) {
  // The fake clock is in place before the engine is built, so time moves only through advance and
  // the frame spacing does not depend on the machine's speed.
  platform::FakeClock clock;
  RecordingEngine env(RecordingEngine::Backend::Fake);
  ASSERT_TRUE(env.ready);
  TempFolder dir;
  // The recorder is dereferenced on the next line, so a null one has to end the test here.
  ASSERT_NE(env.swapChain().gifRecorder(), nullptr);
  FrameRecorder& gif = *env.swapChain().gifRecorder();
  ASSERT_TRUE(gif.open(dir / "clip.gif", {64, 48}));
  for (int32 i = 0; i < 10; ++i) {
    ASSERT_TRUE(env.frame());
    // Time advances after each present, so the ten frames fall at 0, 20 and so on up to 180 ms.
    clock.advance(20);
  }
  ASSERT_TRUE(gif.close());
  // Closed, it takes nothing more, and a present captures nothing for it.
  ASSERT_TRUE(env.frame());
  const std::string bytes = fileBytes(dir.native("clip.gif"));
  const auto* data = reinterpret_cast<const uint8*>(bytes.data());
  EXPECT_EQ(platform::imaging::GifStream::CountFrames(data, bytes.size()), 4u);
  platform::imaging::GifStream stream;
  ASSERT_TRUE(stream.open(data, bytes.size()));
  EXPECT_EQ(stream.width(), 64);
  EXPECT_EQ(stream.height(), 48);
}

// On llvmpipe: each frame shows a band of its own colour across the top; the decoded frames
// hold those colours at the top and the background below.
TEST(RecordingOnGL, TheRecordedFramesHoldThePresentedPixels) {
  RecordingEngine env(RecordingEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  TempFolder dir;
  const Color background(11, 22, 33);
  // The colours lie far apart compared with the tolerance used below, so a repeated, missing or
  // swapped frame shows up as a wrong band.
  const Color bands[] = {Color(240, 20, 20), Color(20, 230, 40), Color(230, 230, 30), Color(30, 40, 220)};
  ASSERT_TRUE(env.swapChain().startRecording(dir / "gl.mp4", {640, 480}));
  for (const Color& band : bands) {
    // The steps are written out instead of calling frame(), because the rectangle has to be added
    // between clear and flush.
    ASSERT_TRUE(env.graphics().clear());
    env.renderer().addRect({0, 0, 640, 160}, band);
    ASSERT_TRUE(env.graphics().flush());
    ASSERT_TRUE(env.graphics().present());
  }
  // The file has to be finalised before it can be decoded.
  env.swapChain().stopRecording();
  int w = 0, h = 0;
  const auto frames = decodeFrames(dir.native("gl.mp4"), w, h);
  // The frame count and size must hold first: the loop below indexes bands by frame, and at()
  // assumes rows of 640 pixels.
  ASSERT_EQ(frames.size(), std::size(bands));
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  const auto at = [&](const std::vector<uint8>& rgb, int x, int y) {
    // Three bytes per pixel and no padding between rows: (320, 40) starts at 3 * (40 * 640 + 320)
    // = 77760.
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x));
    return Color(rgb[i], rgb[i + 1], rgb[i + 2]);
  };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "frame " << i);
    // The band covers rows 0 to 159, so the points at y = 40 and 120 lie in it and those at 360
    // and 440 on the background. An upside-down frame would fail all four.
    for (const auto& [x, y, expected] : {std::tuple{320, 40, bands[i]}, std::tuple{20, 120, bands[i]},
                                         std::tuple{320, 360, background}, std::tuple{600, 440, background}}) {
      const Color c = at(frames[i], x, y);
      // Video compression and the conversion between colour spaces shift values slightly, so 12
      // steps either way are allowed.
      EXPECT_NEAR(c.r, expected.r, 12) << x << "," << y;
      EXPECT_NEAR(c.g, expected.g, 12) << x << "," << y;
      EXPECT_NEAR(c.b, expected.b, 12) << x << "," << y;
    }
  }
}

} // namespace
} // namespace tlv::test
