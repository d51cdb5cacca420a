/*
 * Checks the splash from its arithmetic up to the real window: premultiplied pixels, the embedded
 * picture, centring, the fade steps, then starting and stopping the thread. The lifecycle tests
 * vary what the thread meets: no display, a thread that cannot be created, or a live X server.
 * With a server, the test opens its own connection and searches the root's children by class and
 * process id. Where the log matters, the recorder is created before the splash, so it also
 * outlives it.
 */
#include "app/CSplash.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "ScopedEnv.hpp"
#include "image/Image.hpp"
#include "services/Logger.hpp"

using namespace tlv;

namespace {

using test::ScopedEnv;

struct Geometry {
  int x, y, width, height;
};

// The owning process of a window, from its _NET_WM_PID.
long windowPid(Display* display, Window window) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  // Stays -1 when the property is missing or of another type, and so matches no process.
  long pid = -1;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
          Success &&
      data && items == 1) {
    // Xlib hands back 32-bit items as an array of longs, whatever the size of long, hence the read
    // through unsigned long.
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

// Windows of other processes may go while they are looked at.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The mapped splash window of this process, found by its class.
std::optional<Geometry> findSplash(Display* display) {
  // Errors of earlier requests still go to the old handler; the lenient one sees only those of
  // this search.
  XSync(display, False);
  const auto previous = XSetErrorHandler(ignoreErrors);
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  std::optional<Geometry> found;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    XSetErrorHandler(previous);
    return found;
  }
  for (unsigned i = 0; i < count && !found; ++i) {
    XClassHint hint{};
    if (!XGetClassHint(display, children[i], &hint)) continue;
    const bool match = hint.res_class && std::string(hint.res_class) == detail::SplashClassName &&
                       windowPid(display, children[i]) == static_cast<long>(::getpid());
    XFree(hint.res_name);
    XFree(hint.res_class);
    XWindowAttributes attributes{};
    // A window that exists but is not mapped yet does not count, so the caller keeps looking.
    if (match && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
      // The window is a direct child of the root, so its x and y are screen coordinates.
      found = Geometry{attributes.x, attributes.y, attributes.width, attributes.height};
    }
  }
  if (children) XFree(children);
  // X errors arrive late. This round trip brings in the last ones while ignoreErrors is still
  // installed; Xlib's default handler would end the process.
  XSync(display, False);
  XSetErrorHandler(previous);
  return found;
}

} // namespace

TEST(SplashPicture, PremultipliesByTruncation) {
  // Results are cut, not rounded: 1 at alpha 254 is 0.996 and becomes 0.
  const struct {
    uint8 colour, alpha, expected;
  } cases[] = {
      {85, 147, 48}, // 85 * (147 / 255.0) falls just short of 49
      {255, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}, {200, 255, 200}, {1, 254, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::PremultiplyChannel(c.colour, c.alpha), c.expected)
        << int(c.colour) << " at alpha " << int(c.alpha);
  }

  Image picture(2, 1);
  picture[0][0] = Color(255, 10, 20, 0);
  // Red 255 at alpha 128 becomes 128; blue 64 becomes 64 * 128 / 255 = 32.1, cut to 32.
  picture[0][1] = Color(255, 0, 64, 128);
  const std::vector<uint8> bytes = detail::PremultipliedBGRA(picture);
  // Blue, green, red, alpha: a transparent pixel is four zero bytes.
  EXPECT_EQ(bytes, (std::vector<uint8>{0, 0, 0, 0, 32, 0, 128, 128}));
}

TEST(SplashPicture, TheEmbeddedPictureIs600By150WithAlpha) {
  const Image picture(FilePath(u"/101"));
  ASSERT_EQ(picture.width(), 600);
  ASSERT_EQ(picture.height(), 150);
  bool transparent = false, opaque = false;
  for (std::size_t i = 0; i < picture.numPixels(); ++i) {
    transparent |= picture.data()[i].a == 0;
    opaque |= picture.data()[i].a == 255;
  }
  EXPECT_TRUE(transparent);
  EXPECT_TRUE(opaque);
}

TEST(SplashWindowPlacement, CentresOnThePrimaryScreen) {
  // An odd remainder is dropped: (1281 - 600) / 2 = 340.5 gives 340, the same as for a width of
  // 1280.
  const struct {
    int32 screenWidth, screenHeight, x, y;
  } cases[] = {{1920, 1080, 660, 465}, {1280, 1024, 340, 437}, {1281, 1025, 340, 437}, {600, 150, 0, 0}};
  for (const auto& c : cases) {
    const auto at = detail::CentreOnScreen(c.screenWidth, c.screenHeight, 600, 150);
    EXPECT_EQ(at.x, c.x) << c.screenWidth;
    EXPECT_EQ(at.y, c.y) << c.screenHeight;
  }
}

TEST(SplashFade, RisesBy20FromFifteenToExactly255) {
  // Twelve steps of 20 lead from 15 to 255 exactly. The limit of 100 entries ends the loop should
  // the alpha ever stop rising.
  std::vector<int32> steps = {detail::SplashFirstAlpha};
  while (steps.back() < 255 && steps.size() < 100) steps.push_back(detail::NextSplashAlpha(steps.back()));
  EXPECT_EQ(steps, (std::vector<int32>{15, 35, 55, 75, 95, 115, 135, 155, 175, 195, 215, 235, 255}));
  EXPECT_EQ(detail::NextSplashAlpha(255), 255);
}

TEST(SplashLifecycle, StopIsHarmlessBeforeStartEarlyAndTwice) {
  {
    CSplash idle;
    idle.stop();
    idle.stop();
  }
  for (int i = 0; i < 3; ++i) {
    CSplash splash;
    splash.start();
    splash.stop(); // before the first fade step may have run
    splash.stop();
  }
}

TEST(SplashLifecycle, NoDisplayMeansNoSplashAndNoLog) {
  ScopedEnv display("DISPLAY", nullptr);
  detail::LogRecorder log;
  CSplash splash;
  splash.start();
  // The thread ends by itself; stop only joins it, and again does nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  splash.stop();
  splash.stop();
  EXPECT_TRUE(log.entries().empty());
}

// Threads cannot start while the default stack is far larger than the address space.
class NoThreadsCanStart {
public:
  NoThreadsCanStart() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, std::size_t{1} << 46);
    // The defaults are process-wide and apply to threads created without attributes of their own,
    // so they are changed only for the life of this object.
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~NoThreadsCanStart() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }

private:
  pthread_attr_t saved_;
};

TEST(SplashLifecycle, AThreadThatCannotStartIsLoggedAndStartUpGoesOn) {
  detail::LogRecorder log;
  CSplash splash;
  {
    // The block limits the guard to this one start; threads can be created again before the later
    // splash needs one.
    NoThreadsCanStart noThreads;
    EXPECT_NO_THROW(splash.start());
  }
  EXPECT_TRUE(log.hasText(u"スプラッシュスレッドの開始に失敗しました。"));
  splash.stop();
  splash.stop();
  // With threads back, a later splash starts as usual.
  ScopedEnv display("DISPLAY", nullptr);
  CSplash next;
  next.start();
  next.stop();
}

TEST(SplashLifecycle, ShowsTheCentredWindowUntilStopped) {
  const char* name = std::getenv("DISPLAY");
  Display* display = name && *name ? XOpenDisplay(name) : nullptr;
  if (!display) GTEST_SKIP() << "no display";
  const int screenWidth = DisplayWidth(display, DefaultScreen(display));
  const int screenHeight = DisplayHeight(display, DefaultScreen(display));

  detail::LogRecorder log;
  CSplash splash;
  splash.start();
  std::optional<Geometry> shown;
  // The thread opens the window in its own time: up to 500 looks, 10 ms apart, give it about five
  // seconds.
  for (int i = 0; i < 500 && !shown; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shown = findSplash(display);
  }
  ASSERT_TRUE(shown.has_value());
  const auto centre = detail::CentreOnScreen(screenWidth, screenHeight, 600, 150);
  EXPECT_EQ(shown->x, centre.x);
  EXPECT_EQ(shown->y, centre.y);
  EXPECT_EQ(shown->width, 600);
  EXPECT_EQ(shown->height, 150);

  // stop joins the thread, so the window must be gone at the first look afterwards, without
  // another waiting loop.
  splash.stop();
  XSync(display, False);
  EXPECT_FALSE(findSplash(display).has_value());
  EXPECT_TRUE(log.entries().empty());
  XCloseDisplay(display);
}
