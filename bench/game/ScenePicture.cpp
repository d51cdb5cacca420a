/*
 * Carries 8-bit pixels between a window, memory and PNG files, rows top first and without padding.
 * A window capture is packed RGB, the layout the PNG writer takes, while PNG files are read as
 * RGBA. Failed reads give empty pixels, a failed write gives false.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <epoxy/glx.h>
#include <png.h>

#include <memory>

#include "bench/game/SceneFrames.hpp"

namespace scenes {

std::vector<uint8_t> ReadWindowPixels(int width, int height) {
  // The current context's window, on the connection the GL driver presented through: the server
  // has the frame before this.
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable window = display ? glXGetCurrentDrawable() : 0;
  if (!window) return {};
  // The rectangle must lie inside a viewable window, or the server answers with a BadMatch error.
  XImage* image =
      XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return {};
  const auto destroy = [](XImage* i) { XDestroyImage(i); };
  const std::unique_ptr<XImage, decltype(destroy)> held(image, destroy);
  // Counts the zero bits below a channel's mask: 0xFF00 gives 8. The test for zero keeps an empty
  // mask from looping forever.
  const auto shift = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  const int shifts[3] = {shift(image->red_mask), shift(image->green_mask), shift(image->blue_mask)};
  const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      for (int c = 0; c < 3; ++c)
        rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>((pixel & masks[c]) >> shifts[c]);
    }
  return rgb;
}

Picture ReadPicture(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  // Must be set before PNG_IMAGE_SIZE, which derives the byte count from it; libpng then converts
  // whatever the file holds to four channels.
  image.format = PNG_FORMAT_RGBA;
  p.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    p.rgba.clear();
    return p;
  }
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  return p;
}

bool WritePicture(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
  // Keeps libpng from reading past the buffer, and turns an empty, failed capture into false.
  if (rgb.size() != static_cast<size_t>(width) * height * 3) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr) != 0;
}

HeldDisplay::HeldDisplay() : display_(XOpenDisplay(nullptr)) {}

HeldDisplay::~HeldDisplay() {
  // The connection is null when opening failed, and XCloseDisplay needs a real one.
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

} // namespace scenes
