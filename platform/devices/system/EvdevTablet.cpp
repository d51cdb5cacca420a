/*
 * Turns the kernel events of a pen tablet into reports of pressure, azimuth and altitude. Opening
 * scans the input directory, keeps the first node with a pen tool and seeds the assembler with the
 * values the device already holds. Reading then drains the waiting events through the assembler
 * and hands out the newest finished report. An inotify watch on the same directory tells the
 * caller when nodes came, went or changed, so that it can open again. Only the default directory
 * is shared between instances and guarded by a mutex; an instance itself has no lock.
 */
#include "platform/devices/system/EvdevTablet.hpp"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

namespace tlv::platform::devices {

namespace {

std::mutex g_directoryMutex;
std::string g_directory = "/dev/input";

// Owns one descriptor, with -1 for none. A move leaves -1 behind, so each descriptor is closed
// once.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct EvdevFree {
  void operator()(libevdev* d) const { libevdev_free(d); }
};
using EvdevPtr = std::unique_ptr<libevdev, EvdevFree>;

double degreesOf(std::int32_t value, const TiltAxes& tilt) {
  if (tilt.resolution > 0) return value / tilt.resolution * 180.0 / std::numbers::pi;
  return value;
}

} // namespace

TabletReport OrientationOfTilt(double tiltXDegrees, double tiltYDegrees) {
  const double rad = std::numbers::pi / 180.0;
  // The clamp to 89 degrees keeps the tangent finite and its sign right; at 90 it would blow up.
  const double tx = std::tan(std::clamp(tiltXDegrees, -89.0, 89.0) * rad);
  const double ty = std::tan(std::clamp(tiltYDegrees, -89.0, 89.0) * rad);
  // An upright pen points nowhere, so its azimuth keeps the default of the report.
  TabletReport r;
  // The pen's top leans towards (tx, ty) with y down the screen; azimuth counts from up.
  if (tx != 0.0 || ty != 0.0) {
    double azimuth = std::atan2(tx, -ty) / rad;
    if (azimuth < 0) azimuth += 360.0;
    // Rounding can reach a full turn: 359.97 degrees gives 3600, which the modulo brings back to
    // 0. A tilt of 45 degrees to the right alone gives 900.
    r.azimuth = std::clamp(static_cast<std::int32_t>(std::lround(azimuth * 10.0)) % 3600, 0, 3599);
  }
  // The two tangents are the legs of one slope. With 45 degrees on both axes the slope is sqrt(2),
  // 54.7 degrees from upright, so the altitude is 353.
  const double fromUpright = std::atan(std::sqrt(tx * tx + ty * ty)) / rad;
  r.altitude = std::clamp(static_cast<std::int32_t>(std::lround((90.0 - fromUpright) * 10.0)), 0, 900);
  return r;
}

void TabletAssembler::seed(std::int32_t pressure, std::int32_t tiltX, std::int32_t tiltY) {
  pressure_ = pressure;
  tiltX_ = tiltX;
  tiltY_ = tiltY;
}

void TabletAssembler::feed(const input_event& e) {
  if (e.type == EV_SYN) {
    if (e.code == SYN_DROPPED) {
      dropped_ = true;
    } else if (e.code == SYN_REPORT) {
      // Axis values are still stored while events count as dropped. The SYN_REPORT that ends this
      // state completes no report; the next one carries the values.
      if (!dropped_) {
        last_ = OrientationOfTilt(degreesOf(tiltX_, tilt_), degreesOf(tiltY_, tilt_));
        last_.pressure = static_cast<std::uint32_t>(std::max(0, pressure_));
        complete_ = true;
      }
      dropped_ = false;
    }
    return;
  }
  if (e.type != EV_ABS) return;
  if (e.code == ABS_PRESSURE)
    pressure_ = e.value;
  else if (e.code == ABS_TILT_X)
    tiltX_ = e.value;
  else if (e.code == ABS_TILT_Y)
    tiltY_ = e.value;
}

// Reports that complete between two takes replace each other, so only the newest is seen.
bool TabletAssembler::take(TabletReport& report) {
  if (!complete_) return false;
  report = last_;
  complete_ = false;
  return true;
}

struct EvdevTablet::Impl {
  std::string directory;
  Fd watch;
  Fd device;
  EvdevPtr evdev;
  TabletAssembler assembler;

  // Leaves the current device alone unless the node opens, is an evdev device and has a pen tool;
  // on an early return the local owners free what was opened. The axes are written only for a pen.
  bool openPen(const std::string& path, TabletAxes& axes) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0) return false;
    libevdev* raw = nullptr;
    if (libevdev_new_from_fd(fd.fd, &raw) != 0) return false;
    EvdevPtr d(raw);
    if (!libevdev_has_event_code(d.get(), EV_KEY, BTN_TOOL_PEN)) return false;
    axes = {};
    TiltAxes tilt;
    if (const input_absinfo* p = libevdev_get_abs_info(d.get(), ABS_PRESSURE)) {
      axes.hasPressure = true;
      axes.maxPressure = p->maximum;
    }
    const input_absinfo* tx = libevdev_get_abs_info(d.get(), ABS_TILT_X);
    const input_absinfo* ty = libevdev_get_abs_info(d.get(), ABS_TILT_Y);
    if (tx && ty) {
      axes.hasOrientation = true;
      axes.azimuthMax = 3599.0;
      axes.altitudeMax = 900.0;
      // The resolution of the X axis serves for both tilt axes.
      tilt.resolution = tx->resolution;
    }
    assembler = TabletAssembler(tilt);
    // The kernel sends an axis only when it changes, so without the seed a pen already held at a
    // tilt would read 0. An axis the device lacks seeds 0.
    assembler.seed(libevdev_get_event_value(d.get(), EV_ABS, ABS_PRESSURE),
                   libevdev_get_event_value(d.get(), EV_ABS, ABS_TILT_X),
                   libevdev_get_event_value(d.get(), EV_ABS, ABS_TILT_Y));
    device = std::move(fd);
    evdev = std::move(d);
    return true;
  }
};

EvdevTablet::EvdevTablet(std::string directory) : impl_(std::make_unique<Impl>()) {
  impl_->directory = std::move(directory);
}

EvdevTablet::~EvdevTablet() = default;

TabletOpen EvdevTablet::open(TabletAxes& axes) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(impl_->directory, ec)) return TabletOpen::NoLibrary;
  // The watch is made before the scan, so a node that appears during the scan is still noticed,
  // and it is kept across later opens.
  if (impl_->watch.fd < 0) {
    impl_->watch = Fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // IN_ATTRIB matters because a new node may become readable only when its permissions are set,
    // after IN_CREATE.
    if (impl_->watch.fd >= 0)
      inotify_add_watch(impl_->watch.fd, impl_->directory.c_str(), IN_CREATE | IN_DELETE | IN_ATTRIB);
  }
  // libevdev uses the descriptor but does not own it, so it is freed before the descriptor closes.
  impl_->evdev.reset();
  impl_->device.reset();
  std::vector<std::string> nodes;
  for (const fs::directory_entry& entry : fs::directory_iterator(impl_->directory, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("event", 0) == 0) nodes.push_back(entry.path().string());
  }
  // event2 before event10.
  std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  for (const std::string& node : nodes)
    if (impl_->openPen(node, axes)) return TabletOpen::Opened;
  return TabletOpen::NoDevice;
}

bool EvdevTablet::read(TabletReport& report) {
  libevdev* d = impl_->evdev.get();
  if (!d) return false;
  unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
  for (;;) {
    input_event e{};
    const int rc = libevdev_next_event(d, flags, &e);
    if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
      impl_->assembler.feed(e);
    } else if (rc == LIBEVDEV_READ_STATUS_SYNC) {
      // Events were lost (the first of these is the SYN_DROPPED): the device's state follows.
      flags = LIBEVDEV_READ_FLAG_SYNC;
      impl_->assembler.feed(e);
    } else if (rc == -EAGAIN && flags == LIBEVDEV_READ_FLAG_SYNC) {
      // In sync mode -EAGAIN means that the lost state has been replayed, not that the queue is
      // empty, so normal reading goes on.
      flags = LIBEVDEV_READ_FLAG_NORMAL;
    } else {
      // The device is gone: later reads return false until the next open. A report completed
      // before that is still handed out below.
      if (rc == -ENODEV) {
        impl_->evdev.reset();
        impl_->device.reset();
      }
      break;
    }
  }
  return impl_->assembler.take(report);
}

bool EvdevTablet::takeNodeChange() {
  if (impl_->watch.fd < 0) return false;
  // The events are only drained, not parsed. The loop ends because the watch is non-blocking and
  // read fails once the queue is empty.
  alignas(inotify_event) char buffer[4096];
  bool changed = false;
  while (::read(impl_->watch.fd, buffer, sizeof buffer) > 0) changed = true;
  return changed;
}

void EvdevTablet::SetDirectory(std::string directory) {
  std::lock_guard lock(g_directoryMutex);
  g_directory = std::move(directory);
}

std::string EvdevTablet::Directory() {
  std::lock_guard lock(g_directoryMutex);
  return g_directory;
}

} // namespace tlv::platform::devices
