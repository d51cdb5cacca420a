/*
 * Shows a borderless picture in its own X11 window over a private display connection. Opening does
 * the heavy work: it picks a visual, creates the window and uploads the picture to a pixmap set as
 * the window background, but leaves the window unmapped. Showing it sets opacity and position, and
 * maps it the first time. Pumping must then be called regularly to handle exposures. A failure
 * while opening returns null, and the connection object releases whatever had been created.
 */
#include "platform/splash/SplashWindow.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tlv::platform {

namespace {

// Stock background behind the picture where no compositor blends it (RGB 64, 64, 64).
constexpr std::uint32_t DarkGrey = 64;

struct DisplayCloser {
  void operator()(Display* display) const noexcept { XCloseDisplay(display); }
};

// A running compositor owns a selection named after its screen, such as "_NET_WM_CM_S0" for screen
// 0.
bool compositorRuns(Display* display, int screen) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  const Atom selection = XInternAtom(display, name.c_str(), False);
  return XGetSelectionOwner(display, selection) != None;
}

// The position of the lowest set bit and the number of bits of a colour mask.
void maskShape(unsigned long mask, int& shift, int& bits) {
  shift = 0;
  bits = 0;
  if (mask == 0) return;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++bits;
  }
}

// Fits an 8-bit channel into the bits of a colour mask, dropping low bits or padding with zeros.
// For mask 0xF800 the shift is 11 and the width 5, so 255 becomes 31 and lands as 0xF800. An empty
// mask gives 0.
unsigned long place(std::uint32_t value, unsigned long mask) {
  int shift, bits;
  maskShape(mask, shift, bits);
  if (bits == 0) return 0;
  const unsigned long scaled =
      bits >= 8 ? (static_cast<unsigned long>(value) << (bits - 8)) : (static_cast<unsigned long>(value) >> (8 - bits));
  return (scaled << shift) & mask;
}

} // namespace

// Holds the X resources of one splash. Zero or null marks what has not been created, which lets
// the destructor run after a partial setup.
class SplashWindow::Connection {
public:
  std::unique_ptr<Display, DisplayCloser> display;
  int screen = 0;
  Window window = 0;
  Colormap colormap = 0;
  bool ownColormap = false;
  Pixmap pixmap = 0;
  GC gc = nullptr;
  Atom opacity = None;
  bool translucent = false;
  bool mapped = false;

  // This body runs before the members are destroyed, so the resources are freed while the display
  // is still open. The default colormap belongs to the screen and is left alone.
  ~Connection() {
    if (!display) return;
    Display* d = display.get();
    if (gc) XFreeGC(d, gc);
    if (pixmap) XFreePixmap(d, pixmap);
    if (window) XDestroyWindow(d, window);
    if (ownColormap) XFreeColormap(d, colormap);
    XSync(d, False);
  }
};

std::unique_ptr<SplashWindow> SplashWindow::Open(const std::string& className, int width, int height,
                                                 std::span<const std::uint8_t> pixels) {
  // Four bytes are needed per pixel: 400 by 300 takes 480000. The cast widens the product so that
  // it is not computed in int.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height * 4) return nullptr;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  auto c = std::make_unique<Connection>();
  c->display.reset(XOpenDisplay(name));
  if (!c->display) return nullptr;
  Display* d = c->display.get();
  c->screen = DefaultScreen(d);
  const Window root = RootWindow(d, c->screen);

  XVisualInfo info{};
  // Transparency needs both a compositor and a 32-bit visual. The choice is made once, as it fixes
  // the window's depth and the pixel format.
  c->translucent = compositorRuns(d, c->screen) && XMatchVisualInfo(d, c->screen, 32, TrueColor, &info);
  Visual* visual = DefaultVisual(d, c->screen);
  int depth = DefaultDepth(d, c->screen);
  if (c->translucent) {
    visual = info.visual;
    depth = 32;
    c->colormap = XCreateColormap(d, root, visual, AllocNone);
    c->ownColormap = true;
  } else {
    c->colormap = DefaultColormap(d, c->screen);
  }
  // The pixels are built from colour masks, which palette-based visuals do not offer.
  if (visual->c_class != TrueColor) return nullptr;

  XSetWindowAttributes attributes{};
  // The window manager leaves such a window alone, so show() positions it directly.
  attributes.override_redirect = True;
  attributes.colormap = c->colormap;
  // A border pixel and colormap must be given explicitly when the depth differs from the root
  // window's; inheriting them would be a BadMatch error.
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;
  attributes.event_mask = ExposureMask | StructureNotifyMask;
  c->window =
      XCreateWindow(d, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, depth, InputOutput,
                    visual, CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
  if (!c->window) return nullptr;

  XClassHint hint{};
  std::string resName = "talvo-splash";
  std::string resClass = className;
  hint.res_name = resName.data();
  hint.res_class = resClass.data();
  XSetClassHint(d, c->window, &hint);
  const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  const Atom splash = XInternAtom(d, "_NET_WM_WINDOW_TYPE_SPLASH", False);
  // Xlib expects format 32 data as an array of longs, even where a long has 64 bits. Atom and the
  // unsigned long pid below fit that.
  XChangeProperty(d, c->window, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&splash), 1);
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  const unsigned long pid = static_cast<unsigned long>(::getpid());
  XChangeProperty(d, c->window, pidAtom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid),
                  1);
  c->opacity = XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False);

  // The picture, in the window's pixel format, kept in a pixmap the server repaints from.
  XImage* image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!image) return nullptr;
  // The buffer comes from calloc because XDestroyImage releases it with free. Row length is taken
  // from the image since rows are padded to 32 bits: 3 pixels of 16 bits take 8 bytes, not 6.
  image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), height));
  if (!image->data) {
    XDestroyImage(image);
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Source rows are packed without padding, with the bytes of a pixel in the order blue,
      // green, red, alpha.
      const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      std::uint32_t b = p[0], g = p[1], r = p[2];
      const std::uint32_t a = p[3];
      unsigned long pixel;
      if (c->translucent) {
        // The colours go in unchanged, as they are taken to be premultiplied by alpha; alpha fills
        // the top byte.
        pixel = place(r, visual->red_mask) | place(g, visual->green_mask) | place(b, visual->blue_mask) |
                (static_cast<unsigned long>(a) << 24);
      } else {
        // Adds the share of grey that shows through. With alpha 128 that is 64 * 127 / 255 = 31,
        // so a premultiplied red of 100 becomes 131; alpha 255 adds nothing.
        r += DarkGrey * (255 - a) / 255;
        g += DarkGrey * (255 - a) / 255;
        b += DarkGrey * (255 - a) / 255;
        pixel = place(r, visual->red_mask) | place(g, visual->green_mask) | place(b, visual->blue_mask);
      }
      XPutPixel(image, x, y, pixel);
    }
  }
  c->pixmap = XCreatePixmap(d, c->window, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            static_cast<unsigned>(depth));
  c->gc = XCreateGC(d, c->pixmap, 0, nullptr);
  XPutImage(d, c->pixmap, c->gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XDestroyImage(image);
  // As the background, the picture is painted by the server whenever the window is cleared. The
  // pixmap must have the window's depth.
  XSetWindowBackgroundPixmap(d, c->window, c->pixmap);
  XFlush(d);
  return std::make_unique<SplashWindow>(std::move(c));
}

SplashWindow::SplashWindow(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

SplashWindow::~SplashWindow() = default;

int SplashWindow::screenWidth() const { return DisplayWidth(connection_->display.get(), connection_->screen); }

int SplashWindow::screenHeight() const { return DisplayHeight(connection_->display.get(), connection_->screen); }

void SplashWindow::show(int x, int y, std::uint8_t alpha) {
  Display* d = connection_->display.get();
  // Repeating the byte spreads 0 to 255 over the full 32-bit range: 128 gives 0x80808080 and 255
  // gives 0xFFFFFFFF. A compositor has to honour the property for it to have an effect.
  const unsigned long opacity = static_cast<unsigned long>(alpha) * 0x01010101ul;
  XChangeProperty(d, connection_->window, connection_->opacity, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&opacity), 1);
  XMoveWindow(d, connection_->window, x, y);
  // Later calls just change opacity and position, so a fade can call this repeatedly without
  // raising the window again.
  if (!connection_->mapped) {
    XMapRaised(d, connection_->window);
    connection_->mapped = true;
  }
  XFlush(d);
}

void SplashWindow::pump() {
  Display* d = connection_->display.get();
  // XPending is checked first because XNextEvent would block on an empty queue. Events other than
  // Expose are read and dropped.
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == Expose) XClearWindow(d, connection_->window);
  }
}

} // namespace tlv::platform
