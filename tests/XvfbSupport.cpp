/*
 * Drives a real X server for window tests. Input goes out through XTestInput on its own X
 * connection, and comes back as window events that PumpWindowEvents polls and dispatches on the
 * calling thread. WindowPointer joins the two: it sends a warp or a button, then pumps through
 * FramesUntil until the window's snapshot shows the result. FramesIntoWindow instead draws from a
 * second thread and reports to the test through atomics.
 */
#include "XvfbSupport.hpp"

#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "core/TextConversion.hpp"
#include "platform/gpu/Backend.hpp"
#include "platform/window/Backend.hpp"
#include "platform/window/Events.hpp"

// Last: the X headers define macros such as None and Status.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tlv::test {

int Xdotool(const std::string& arguments) {
  int status = -1;
  // The initial -1 lets the first attempt run, and a zero status ends the loop early. std::system
  // hands the text to a shell, so the arguments need shell quoting.
  for (int attempt = 0; attempt < 5 && status != 0; ++attempt) status = std::system(("xdotool " + arguments).c_str());
  return status;
}

FramesIntoWindow::FramesIntoWindow(CWindow& window) {
  // Read on the constructing thread; the drawing thread gets only the resulting pointer.
  void* output = window.getOutputWindow();
  thread_ = std::thread([this, output] {
    gpu::Backend* gl = gpu::BackendNamed("gl");
    // The references are locals of the drawing thread, so the device, chain and views are released
    // there when the loop ends, before join() returns.
    gpu::Ref<gpu::Device> device;
    gpu::SwapChainDesc desc;
    desc.width = 640;
    desc.height = 480;
    desc.outputWindow = output;
    gpu::Ref<gpu::SwapChain> chain;
    gpu::Ref<gpu::Texture2D> back;
    gpu::Ref<gpu::RenderTargetView> target;
    // The chain stops at the first step that fails, since each one uses what the step before it
    // made.
    started_ =
        gl && gl->createDevice(nullptr, gpu::DriverType::Warp, 0, nullptr, 0, &device, nullptr) == gpu::Result::Ok &&
        gl->createSwapChain(device, desc, &chain) == gpu::Result::Ok && chain->getBuffer(0, &back) == gpu::Result::Ok &&
        device->createRenderTargetView(back, nullptr, &target) == gpu::Result::Ok;
    // Set after started_, because failedToStart() reads ready_ first: the other order could report
    // a failure while the device is still being made.
    ready_ = true;
    for (int frame = 0; started_ && !stop_; ++frame) {
      // Even frames clear to (0, 0.5, 1) and odd ones to (1, 0.5, 0).
      const float shade = static_cast<float>(frame % 2);
      const float colour[4] = {shade, 0.5f, 1 - shade, 1};
      device->immediateContext().clearRenderTargetView(target, colour);
      // The conditional chooses which counter is incremented, so each frame counts exactly once.
      ++(chain->present(0, 0) == gpu::Result::Ok ? presented_ : refused_);
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  });
}

FramesIntoWindow::~FramesIntoWindow() {
  // The flag must come before the join, or the loop would go on and join() would never return.
  stop_ = true;
  thread_.join();
}

void PumpWindowEvents() {
  platform::window::Event e;
  while (platform::window::Events().poll(e)) platform::window::Dispatch(e);
}

std::string ShowUnderOwnTitle(CWindow& window, const std::string& prefix) {
  window.show();
  const std::string title = prefix + "-" + std::to_string(getpid());
  window.setTitle(FromUTF8(title));
  return title;
}

namespace {
Display* xdisplay(void* d) { return static_cast<Display*>(d); }
} // namespace

XTestInput::XTestInput() {
  if (!std::getenv("DISPLAY")) return;
  Display* d = XOpenDisplay(nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  if (d && !XTestQueryExtension(d, &event, &error, &major, &minor)) {
    XCloseDisplay(d);
    d = nullptr;
  }
  // Stays null without a display or the XTest extension, and every input method then returns at
  // once.
  display_ = d;
}

XTestInput::~XTestInput() {
  if (display_) XCloseDisplay(xdisplay(display_));
}

void XTestInput::moveTo(const Point& screen) {
  if (!display_) return;
  // Screen -1 means the screen the pointer is on.
  XTestFakeMotionEvent(xdisplay(display_), -1, screen.x, screen.y, CurrentTime);
  // XSync waits until the server has processed the request; False keeps events already queued.
  XSync(xdisplay(display_), False);
}

void XTestInput::warpTo(const Point& screen) {
  if (!display_) return;
  Display* d = xdisplay(display_);
  // With no source window the warp is unconditional, and the root window as destination makes the
  // coordinates absolute.
  XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, screen.x, screen.y);
  XSync(d, False);
}

void XTestInput::button(int32 button, bool down) {
  if (!display_) return;
  XTestFakeButtonEvent(xdisplay(display_), static_cast<unsigned>(button), down ? True : False, CurrentTime);
  XSync(xdisplay(display_), False);
}

void XTestInput::key(const char* name, bool down, unsigned delayMs) {
  if (!display_) return;
  const KeyCode code = XKeysymToKeycode(xdisplay(display_), XStringToKeysym(name));
  XTestFakeKeyEvent(xdisplay(display_), code, down ? True : False, delayMs);
  XSync(xdisplay(display_), False);
}

void XTestInput::focus(void* sdlWindow) {
  SDL_SysWMinfo info;
  // SDL checks this version before it fills the structure, so it has to be set first.
  SDL_VERSION(&info.version);
  if (!display_ || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info) || info.subsystem != SDL_SYSWM_X11)
    return;
  XSetInputFocus(xdisplay(display_), info.info.x11.window, RevertToParent, CurrentTime);
  XSync(xdisplay(display_), False);
}

namespace {
// Pumps the window's events until `done` holds; false after three seconds.
bool pumpUntil(const std::function<bool()>& done) {
  return FramesUntil(
      [] {
        PumpWindowEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      done);
}
} // namespace

bool WindowPointer::focus() {
  if (!input_.available()) return false;
  if (!pumpUntil([&] { return window_.inputSnapshot().visible; })) return false;
  // Shown is not yet mapped on the server, where the focus cannot go: asked again until it holds.
  int pumps = 0;
  return pumpUntil([&] {
    // Asked on pumps 0, 50, 100 and so on; with a sleep of 1 ms per pump that is at most about
    // every 50 ms.
    if (pumps++ % 50 == 0) input_.focus(window_.getHandle());
    return window_.inputSnapshot().focused;
  });
}

bool WindowPointer::waitFor(const Point& screen) {
  return pumpUntil([&] { return window_.inputSnapshot().cursor == screen; });
}

bool WindowPointer::set(const Point& client, bool leftDown) {
  if (!window_.inputSnapshot().focused && !focus()) return false;
  const Rect area = window_.inputSnapshot().client;
  // A client area at (100, 50) turns client point (10, 20) into screen point (110, 70).
  const Point screen{area.x + client.x, area.y + client.y};
  input_.warpTo(screen);
  // The button is sent only on a change, so moving with the button held sends no second press.
  if (leftDown != leftDown_) input_.button(1, leftDown);
  leftDown_ = leftDown;
  return pumpUntil([&] {
    const platform::window::WindowSnapshot s = window_.inputSnapshot();
    return s.cursor == screen && ((s.mouseButtons & 1u) != 0) == leftDown;
  });
}

bool FramesUntil(const std::function<void()>& frame, const std::function<bool()>& done,
                 std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    frame();
    if (done()) return true;
  }
  // With a limit of zero no frame runs, and the answer is the condition as it stands.
  return done();
}

} // namespace tlv::test
