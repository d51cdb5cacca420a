// The real game on an X server (Xvfb): once the title has faded in, PrintScreen saves the frame,
// and the logo's and the background's pixels in it are those of their files.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "tlv.hpp"

namespace {

namespace fs = std::filesystem;

std::string describe(const tlv::Color& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

bool same(const tlv::Image& a, const tlv::Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a[y][x] != b[y][x]) return false;
  return true;
}

int run(const std::string& command) { return std::system(command.c_str()); }

bool near(const tlv::Color& a, const tlv::Color& b) {
  return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
}

TEST(NumoriOnXvfb, PrintScreenSavesTheTitleWithTheLogoAndBackgroundOfTheirFiles) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  std::string pattern = (fs::temp_directory_path() / "tlv-screen-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  fs::copy(TLV_GAME_DATA_DIR, dir / "Data", fs::copy_options::recursive);
  const std::string q = "'" + dir.string() + "'";
  ASSERT_EQ(run("cd " + q + " && (SDL_AUDIODRIVER=dummy exec '" TLV_NUMORI "' >out.txt 2>&1 & echo $! >pid.txt)"), 0);
  int pid = 0;
  std::ifstream(dir / "pid.txt") >> pid;
  ASSERT_GT(pid, 0);

  // Its window, then the focus.
  const std::string find =
      "timeout 60 xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " --name '^ヌモリ$' ";
  EXPECT_EQ(run(find), 0);
  // A window found while the game starts may be gone by the time it is focused (BadWindow):
  // search and focus again until the focus holds.
  int focused = -1;
  for (int attempt = 0; attempt < 10 && focused != 0; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt == 0 ? 1000 : 500));
    focused = run(find + "windowfocus --sync %1");
  }
  EXPECT_EQ(focused, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Print held across a few frames (the input reads the key state once per frame), again until
  // two screenshots in a row are the same: the title has faded in and stands still.
  std::set<fs::path> seen;
  std::optional<tlv::Image> previous, screen;
  for (int press = 0; press < 20 && !screen; ++press) {
    EXPECT_EQ(run("xdotool keydown Print"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(run("xdotool keyup Print"), 0);
    fs::path shot;
    for (int i = 0; i < 20 && shot.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(dir / "Screenshot", ec))
        if (e.path().extension() == ".png" && !seen.contains(e.path())) shot = e.path();
    }
    if (shot.empty()) {
      run(find + "windowfocus --sync %1"); // not focused yet
      continue;
    }
    seen.insert(shot);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tlv::Image image(tlv::FromUTF8(shot.string()));
    if (previous && same(*previous, image))
      screen = std::move(image);
    else
      previous = std::move(image);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::kill(pid, SIGINT);
  for (int i = 0; i < 300 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(::kill(pid, 0), 0) << "the game did not end";
  ASSERT_FALSE(seen.empty()) << "no screenshot saved";
  ASSERT_TRUE(screen) << "no two screenshots in a row were the same";
  const tlv::Image logo(tlv::FromUTF8((dir / "Data" / "Logo.png").string()));
  const tlv::Image background(tlv::FromUTF8((dir / "Data" / "Background.png").string()));
  ASSERT_EQ(screen->width(), 800);
  ASSERT_EQ(screen->height(), 600);
  ASSERT_EQ(logo.width() % 2, 0);
  ASSERT_EQ(logo.height() % 2, 0);
  // The logo, centred on (400, 300): every texel opaque with its neighbours.
  const int left = 400 - logo.width() / 2, top = 300 - logo.height() / 2;
  int compared = 0, differing = 0;
  for (int y = 1; y + 1 < logo.height(); ++y)
    for (int x = 1; x + 1 < logo.width(); ++x) {
      bool solid = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) solid = solid && logo[y + dy][x + dx].a == 255;
      if (!solid) continue;
      ++compared;
      if (!near((*screen)[top + y][left + x], logo[y][x]) && differing++ < 5)
        ADD_FAILURE() << "logo texel " << x << "," << y << ": " << describe((*screen)[top + y][left + x]) << " for "
                      << describe(logo[y][x]);
    }
  EXPECT_GT(compared, 1000);
  EXPECT_EQ(differing, 0);
  // The background's top-left corner, where nothing else is drawn.
  differing = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 390; ++x)
      if (!near((*screen)[y][x], background[y][x]) && differing++ < 5)
        ADD_FAILURE() << "background pixel " << x << "," << y << ": " << describe((*screen)[y][x]) << " for "
                      << describe(background[y][x]);
  EXPECT_EQ(differing, 0);
  if (!HasFailure()) fs::remove_all(dir);
}

} // namespace
