// The video's frame on the back buffer (OpenGL on llvmpipe, EGL surfaceless), frame after frame:
// the picture fills its region with black bars where the aspects differ, the game's pixels stay
// elsewhere, a new frame replaces the old one, and grabFrame gives the frame shown.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ScopedEnv.hpp"
#include "app/EngineFactories.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "io/TempFolder.hpp"
#include "media/PlayerFixtures.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {
namespace {

namespace pm = platform::media;

std::vector<std::uint8_t> solid(int32 w, int32 h, Color c) {
  std::vector<std::uint8_t> rgba;
  for (int32 i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
  return rgba;
}

class PresentationOnGL : public ::testing::Test {
protected:
  PresentationOnGL() {
    unsetenv("DISPLAY");
    media.setScript([](pm::FakePlayer& f) { f.onOpen = [](pm::FakePlayer& p) { p.ready(160, 90, false); }; });
    engine = std::make_unique<TalvoEngine>(EngineFactories());
    ready = graphics().init(D3D11Device::Settings{}) && graphics().resizeBuffers({800, 600});
  }
  ~PresentationOnGL() override {
    window.reset();
    engine.reset();
  }

  CD3D11& graphics() { return *static_cast<CD3D11*>(TalvoEngine::GetGraphics()); }
  ITalvoMediaPlayer& player() { return *TalvoEngine::GetMediaPlayer(); }

  // One frame as CSystem::update makes it: the game's green, the flush, the video, the present.
  const Image& frame() {
    EXPECT_TRUE(graphics().clear());
    TalvoEngine::GetRenderer2D()->addRect({0, 0, 800, 600}, Color(0, 255, 0));
    EXPECT_TRUE(graphics().flush());
    if (player().isActive()) player().showFrame();
    EXPECT_TRUE(graphics().present());
    EXPECT_TRUE(graphics().getSwapChain()->captureScreen());
    return graphics().getSwapChain()->capturedImage();
  }

  test::ScopedEnv gl{"TLV_GPU_BACKEND", "gl"};
  pm::FakeMedia media;
  platform::ScopedBackend<pm::Backend> installed{media};
  std::unique_ptr<TalvoEngine> engine;
  std::unique_ptr<test::WindowThreadStandIn> window;
  bool ready = false;
};

bool near(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

TEST_F(PresentationOnGL, TheFrameFillsItsRegionWithBarsAndTheGameShowsElsewhere) {
  ASSERT_TRUE(ready);
  window = std::make_unique<test::WindowThreadStandIn>(player());
  test::TempFolder folder;
  ASSERT_TRUE(player().open(folder.write("red.mp4", "x")));
  ASSERT_TRUE(player().isOpened());
  // A square region for a 16:9 picture: 400 x 225 from y = 187, bars above and below.
  ASSERT_TRUE(player().play(Rect{100, 100, 400, 400}));
  Image grabbed;
  ASSERT_TRUE(player().grabFrame(grabbed));
  EXPECT_TRUE(grabbed.isEmpty()) << "nothing shown yet";

  media.latest()->showFrame(160, 90, solid(160, 90, Color(255, 0, 0, 0)));
  const Color red(255, 0, 0), black(0, 0, 0), green(0, 255, 0), blue(0, 0, 255);
  struct Probe {
    const char* what;
    int32 x, y;
  };
  const Probe picture[] = {
      {"picture centre", 300, 300}, {"picture top-left", 101, 188}, {"picture bottom-right", 498, 410}};
  const Probe bars[] = {
      {"bar above", 300, 120}, {"bar above, at the region's corner", 100, 100}, {"bar below", 300, 480}};
  const Probe game[] = {{"left of the region", 99, 300}, {"below the region", 300, 501}, {"far corner", 790, 590}};
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    if (n == 1) media.latest()->showFrame(160, 90, solid(160, 90, Color(0, 0, 255, 255)));
    const Color shown = n == 0 ? red : blue;
    const Image& shot = frame();
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    for (const Probe& p : picture) EXPECT_PRED2(near, shot[p.y][p.x], shown) << p.what;
    for (const Probe& p : bars) EXPECT_PRED2(near, shot[p.y][p.x], black) << p.what;
    for (const Probe& p : game) EXPECT_PRED2(near, shot[p.y][p.x], green) << p.what;
    ASSERT_TRUE(player().grabFrame(grabbed));
    ASSERT_EQ(grabbed.size(), (Size{160, 90}));
    int32 differing = 0;
    for (int32 y = 0; y < 90; ++y)
      for (int32 x = 0; x < 160; ++x) differing += grabbed[y][x] != Color(shown.r, shown.g, shown.b, 255);
    EXPECT_EQ(differing, 0) << "the frame shown, alpha 255";
  }

  // A picture of the region's own aspect has no bars; the end gives the game the window back.
  media.latest()->showFrame(40, 40, solid(40, 40, Color(255, 0, 0, 255)));
  player().stop();
  ASSERT_TRUE(player().play(Rect{0, 0, 200, 200}));
  EXPECT_EQ(TalvoEngine::GetMediaPlayer()->videoSize(), (Size{160, 90}));
  const Image& square = frame();
  ASSERT_EQ(square.size(), (Size{800, 600}));
  EXPECT_PRED2(near, square[150][150], red);
  EXPECT_PRED2(near, square[300][300], green) << "the earlier region is the game's again";
  media.latest()->end();
  window->drain();
  EXPECT_FALSE(player().isActive());
  const Image& after = frame();
  ASSERT_EQ(after.size(), (Size{800, 600}));
  EXPECT_PRED2(near, after[150][150], green);
}

} // namespace
} // namespace tlv
