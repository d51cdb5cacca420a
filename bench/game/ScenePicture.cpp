#include <X11/Xlib.h>
#include <png.h>

#include "bench/game/SceneFrames.hpp"

namespace scenes {

Picture ReadPicture(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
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

HeldDisplay::HeldDisplay() : display_(XOpenDisplay(nullptr)) {}

HeldDisplay::~HeldDisplay() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

} // namespace scenes
