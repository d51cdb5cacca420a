// Context hosts of the OpenGL back end: EGL without surfaces, and GLX on SDL windows.
#include <epoxy/egl.h>

#include <SDL.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "core/TextConversion.hpp"
#include "platform/gpu/gl/GLObjects.hpp"
#include "platform/window/sdl/XServer.hpp"

// Last: the X headers define macros such as None and Always.
#include <SDL_syswm.h>
#include <epoxy/glx.h>

namespace tlv::gpu::gl {

namespace {

// EGL displays are shared per device and stay initialised for the life of the process:
// terminating one would unload the driver, and the driver's own allocations with it.
std::mutex g_displayMutex;
std::map<EGLDisplay, int>& displayUsers() {
  static std::map<EGLDisplay, int> users;
  return users;
}

bool hasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0)) return true;
  return false;
}

bool clientExtension(const char* name) { return hasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), name); }

EGLDisplay acquireDisplay(void* eglDevice) {
  EGLDisplay display = EGL_NO_DISPLAY;
  if (eglDevice && clientExtension("EGL_EXT_platform_device"))
    display = eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, eglDevice, nullptr);
  else if (clientExtension("EGL_MESA_platform_surfaceless"))
    display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
  std::lock_guard lock(g_displayMutex);
  int& users = displayUsers()[display];
  if (users == 0) {
    // First use in this process.
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
      displayUsers().erase(display);
      return EGL_NO_DISPLAY;
    }
  }
  ++users;
  return display;
}

void releaseDisplay(EGLDisplay display) {
  std::lock_guard lock(g_displayMutex);
  auto it = displayUsers().find(display);
  if (it != displayUsers().end() && it->second > 1) --it->second;
}

bool softwareRenderer() {
  const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return r && (std::strstr(r, "llvmpipe") || std::strstr(r, "softpipe") || std::strstr(r, "swrast"));
}

class EglHost final : public ContextHost {
public:
  EglHost(EGLDisplay display, EGLContext context, bool software)
      : display_(display), context_(context), software_(software) {}
  ~EglHost() override {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    releaseDisplay(display_);
  }
  bool makeCurrent() override {
    eglBindAPI(EGL_OPENGL_API);
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  void releaseCurrent() override { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
  bool swap() override {
    glFlush();
    return true;
  }
  void drawableSize(int& width, int& height) const override { width = height = 0; }
  bool softwareDevice() const override { return software_; }

private:
  EGLDisplay display_;
  EGLContext context_;
  bool software_;
};

// The context of an SDL window, made on the driver's own X connection (DriverConnectionOf): the
// driver's requests and their replies stay off the window's connection, on which the window
// thread waits for its events. Once the window's connection is lost the host sends nothing more
// (the server may have gone with it) and its context counts as lost. Mesa's software path asks
// the drawable's size at the first draw after a swap; the host asks it at once after each swap
// (a one-pixel read of the window), which measured faster than leaving it to the next frame.
class GlxHost final : public ContextHost {
public:
  // `depth`: the window's; only an X window of depth 32 composes its alpha with what lies behind it.
  GlxHost(SDL_Window* window, platform::window::XDriverWindow on, GLXContext context, bool software, int depth)
      : window_(window), on_(on), context_(context), software_(software), showsAlpha_(depth == 32) {
    lost = &platform::window::XWindowLoss::ConnectionLost;
    settle();
  }
  ~GlxHost() override {
    // Nothing goes to a server that may be gone: the context stays as it is.
    if (platform::window::XWindowLoss::ConnectionLost()) return;
    glXMakeCurrent(display(), None, nullptr);
    glXDestroyContext(display(), context_);
  }
  bool makeCurrent() override {
    if (platform::window::XWindowLoss::ConnectionLost() || !glXMakeCurrent(display(), drawable(), context_))
      return false;
    settle();
    return true;
  }
  void releaseCurrent() override {
    if (!platform::window::XWindowLoss::ConnectionLost()) glXMakeCurrent(display(), None, nullptr);
  }
  void* window() const override { return window_; }
  bool occluded() const override {
    const Uint32 flags = SDL_GetWindowFlags(window_);
    return !(flags & SDL_WINDOW_SHOWN) || (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
  }
  bool swap() override {
    if (platform::window::XWindowLoss::ConnectionLost()) return false;
    glXSwapBuffers(display(), drawable());
    settle();
    return true;
  }
  void drawableSize(int& width, int& height) const override { SDL_GL_GetDrawableSize(window_, &width, &height); }
  bool softwareDevice() const override { return software_; }
  bool windowShowsAlpha() const override { return showsAlpha_; }
  bool swapWaitsForDisplay() const override { return synced; }

  bool synced = false; // the swap interval took

private:
  Display* display() const { return on_.display; }
  GLXDrawable drawable() const { return on_.window; }
  // The context is current here: on the software path the driver learns the drawable's size now
  // (there is none to learn of a window another client destroyed).
  void settle() {
    if (!software_ || platform::window::XWindowLoss::Lost()) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    std::uint8_t pixel[4];
    glReadnPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, sizeof pixel, pixel);
  }

  SDL_Window* window_;
  platform::window::XDriverWindow on_;
  GLXContext context_;
  bool software_;
  bool showsAlpha_;
};

// The frame buffer configuration of the window's visual: SDL chose the visual by the attributes
// the window layer asked for.
GLXFBConfig windowConfig(Display* display, const XWindowAttributes& attributes) {
  if (!attributes.visual) return nullptr;
  const int wanted[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, XScreenNumberOfScreen(attributes.screen), wanted, &count);
  GLXFBConfig found = nullptr;
  for (int i = 0; i < count && !found; ++i) {
    int visual = 0;
    if (glXGetFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &visual) == Success &&
        static_cast<VisualID>(visual) == attributes.visual->visualid)
      found = configs[i];
  }
  if (configs) XFree(configs);
  return found;
}

// Swaps wait for the display's refresh where the driver offers it; whether that took.
bool syncSwaps(Display* display, GLXDrawable window) {
  const int screen = DefaultScreen(display);
  if (epoxy_has_glx_extension(display, screen, "GLX_EXT_swap_control")) {
    glXSwapIntervalEXT(display, window, 1);
    unsigned interval = 0;
    glXQueryDrawable(display, window, GLX_SWAP_INTERVAL_EXT, &interval);
    return interval != 0;
  }
  if (epoxy_has_glx_extension(display, screen, "GLX_MESA_swap_control"))
    return glXSwapIntervalMESA(1) == 0 && glXGetSwapIntervalMESA() != 0;
  if (epoxy_has_glx_extension(display, screen, "GLX_SGI_swap_control")) return glXSwapIntervalSGI(1) == 0;
  return false;
}

bool deviceIsSoftware(void* device) {
  return device && hasExtension(eglQueryDeviceStringEXT(static_cast<EGLDeviceEXT>(device), EGL_EXTENSIONS),
                                "EGL_MESA_device_software");
}

// PCI vendor id of a DRM device, read from sysfs; 0 when unknown.
uint32 drmVendor(void* device) {
  const char* ext = eglQueryDeviceStringEXT(static_cast<EGLDeviceEXT>(device), EGL_EXTENSIONS);
  const char* node = nullptr;
  if (hasExtension(ext, "EGL_EXT_device_drm_render_node"))
    node = eglQueryDeviceStringEXT(static_cast<EGLDeviceEXT>(device), 0x3377 /* render node file */);
  if (!node && hasExtension(ext, "EGL_EXT_device_drm"))
    node = eglQueryDeviceStringEXT(static_cast<EGLDeviceEXT>(device), EGL_DRM_DEVICE_FILE_EXT);
  struct stat st {};
  if (!node || stat(node, &st) != 0) return 0;
  char path[96];
  std::snprintf(path, sizeof path, "/sys/dev/char/%u:%u/device/vendor", major(st.st_rdev), minor(st.st_rdev));
  std::ifstream in(path);
  unsigned long vendor = 0;
  in >> std::hex >> vendor;
  return in ? static_cast<uint32>(vendor) : 0;
}

} // namespace

std::unique_ptr<ContextHost> CreateLostHost() {
  // A device whose context could not be remade: nothing is current, nothing draws.
  class LostHost final : public ContextHost {
  public:
    bool makeCurrent() override { return false; }
    void releaseCurrent() override {}
    bool swap() override { return false; }
    void drawableSize(int& width, int& height) const override { width = height = 0; }
  };
  return std::make_unique<LostHost>();
}

void PrepareDriver() {
  // The software rasteriser fills rectangles in a window with the arithmetic of its triangles and
  // of offscreen targets, not with its 8-bit shortcut, whose blends and gradients round apart:
  // a frame drawn straight into the window holds exactly what its buffer would.
  setenv("LP_PERF", "no_rast_linear", 0);
}

bool DisplayAvailable() { return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetNumVideoDisplays() > 0; }

bool LibraryLoads() { return eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS) != nullptr; }

std::unique_ptr<ContextHost> CreateEglHost(void* eglDevice, bool software, String* error) {
  if (software && !eglDevice) {
    // The software rasteriser: Mesa's software EGL device when there is one.
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (clientExtension("EGL_EXT_device_enumeration") && eglQueryDevicesEXT(16, devices, &count))
      for (EGLint i = 0; i < count && !eglDevice; ++i)
        if (deviceIsSoftware(devices[i])) eglDevice = devices[i];
    if (!eglDevice) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  }
  EGLDisplay display = acquireDisplay(eglDevice);
  if (display == EGL_NO_DISPLAY) {
    if (error) *error = u"no EGL display";
    return nullptr;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    releaseDisplay(display);
    return nullptr;
  }
  const EGLint attributes[] = {
      EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    if (error) *error = u"no OpenGL 4.5 core context";
    releaseDisplay(display);
    return nullptr;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    eglDestroyContext(display, context);
    releaseDisplay(display);
    return nullptr;
  }
  auto host = std::make_unique<EglHost>(display, context, deviceIsSoftware(eglDevice) || softwareRenderer());
  host->owner = std::this_thread::get_id();
  return host;
}

std::unique_ptr<ContextHost> CreateWindowHost(void* sdlWindow, bool software, String* error) {
  auto* window = static_cast<SDL_Window*>(sdlWindow);
  if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
    if (error) *error = u"the window was not made for OpenGL";
    return nullptr;
  }
  if (platform::window::XWindowLoss::ConnectionLost()) {
    if (error) *error = u"the window's display is lost";
    return nullptr;
  }
  const auto on = platform::window::DriverConnectionOf(window);
  if (!on) {
    if (error) *error = u"no X connection to the window's display";
    return nullptr;
  }
  if (software) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  Display* display = on->display;
  const GLXDrawable drawable = on->window;
  XWindowAttributes attributes{};
  const GLXFBConfig config =
      XGetWindowAttributes(display, drawable, &attributes) ? windowConfig(display, attributes) : nullptr;
  if (!config || !epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_ARB_create_context_profile")) {
    if (error) *error = u"no GLX frame buffer configuration for the window";
    return nullptr;
  }
  const int version[] = {
      GLX_CONTEXT_MAJOR_VERSION_ARB,    4,   GLX_CONTEXT_MINOR_VERSION_ARB, 5, GLX_CONTEXT_PROFILE_MASK_ARB,
      GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
  GLXContext context = glXCreateContextAttribsARB(display, config, nullptr, True, version);
  if (!context) {
    if (error) *error = u"no OpenGL 4.5 core context";
    return nullptr;
  }
  if (!glXMakeCurrent(display, drawable, context)) {
    glXDestroyContext(display, context);
    return nullptr;
  }
  const bool synced = syncSwaps(display, drawable);
  auto host = std::make_unique<GlxHost>(window, *on, context, softwareRenderer(), attributes.depth);
  host->synced = synced;
  host->owner = std::this_thread::get_id();
  return host;
}

std::vector<Ref<GLAdapter>> EnumerateEglAdapters() {
  std::vector<Ref<GLAdapter>> out;
  EGLDeviceEXT devices[16];
  EGLint count = 0;
  if (!clientExtension("EGL_EXT_device_enumeration") || !eglQueryDevicesEXT(16, devices, &count)) count = 0;
  std::vector<void*> list(devices, devices + count);
  if (list.empty()) list.push_back(nullptr);
  for (void* device : list) {
    auto host = CreateEglHost(device, false, nullptr);
    if (!host) continue;
    AdapterDesc desc;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    desc.description = FromUTF8(renderer ? renderer : "OpenGL");
    const bool software = host->softwareDevice();
    desc.vendorId = device && !software ? drmVendor(device) : 0;
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
      GLint kb = 0;
      glGetIntegerv(0x9047 /* dedicated video memory, KiB */, &kb);
      desc.dedicatedVideoMemory = static_cast<uint64>(kb) * 1024;
    }
    if (software) {
      // The software rasteriser draws in system memory.
      desc.sharedSystemMemory =
          static_cast<uint64>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64>(sysconf(_SC_PAGESIZE));
    }
    desc.luid = out.size() + 1;
    host.reset();
    out.push_back(std::make_shared<GLAdapter>(std::move(desc), device, software, false));
  }
  return out;
}

Result GLAdapter::getDesc(AdapterDesc* desc) const {
  if (!desc) return Result::InvalidArg;
  *desc = desc_;
  return Result::Ok;
}

namespace {
class GLOutput final : public Output {
public:
  String name() const override { return u"main window"; }
};
} // namespace

Result GLAdapter::enumOutputs(uint32 index, Ref<Output>* output) {
  if (!output) return Result::InvalidArg;
  if (!hasOutput || index > 0) return Result::NotFound;
  *output = std::make_shared<GLOutput>();
  return Result::Ok;
}

} // namespace tlv::gpu::gl
