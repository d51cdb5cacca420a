/*
 * Drives a Kinect v1 through libfreenect functions that are looked up at run time, and presents
 * them as the Runtime and Sensor interfaces. load() fills one Api with the library, its function
 * pointers and its context; each sensor shares ownership of it, so both stay alive while a sensor
 * exists. A sensor's thread pumps the library's events, the callbacks convert each frame into a
 * Slot under that slot's mutex, and getNextFrame() takes it from there. Streams must be opened
 * after initialize(), because initialize() begins with shutdown(), which stops the open ones.
 */
#include "platform/devices/kinect1/freenect/FreenectRuntime.hpp"

#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include <libfreenect.h>

#include "platform/devices/Library.hpp"

namespace tlv::platform::kinect1 {

namespace {

// Guards libraryFile, which may be set on one thread while load() reads it on another.
std::mutex fileMutex;
std::string libraryFile = "libfreenect.so.0.5";

// The library reports acceleration in m/s²; dividing by this gives g.
constexpr double StandardGravity = 9.80665;
// The frame size asked of the library whatever resolution the caller wants. The index arithmetic
// in the converters depends on it.
constexpr int SourceWidth = 640, SourceHeight = 480;

} // namespace

// The one list of library functions in use: Api expands it once to declare the pointers and once
// to look them up. A function added here gets both, and its name must match the exported symbol
// exactly.
#define TLV_FREENECT_FUNCTIONS(X)                                                                                      \
  X(freenect_init)                                                                                                     \
  X(freenect_shutdown)                                                                                                 \
  X(freenect_process_events_timeout)                                                                                   \
  X(freenect_num_devices)                                                                                              \
  X(freenect_select_subdevices)                                                                                        \
  X(freenect_open_device)                                                                                              \
  X(freenect_close_device)                                                                                             \
  X(freenect_set_user)                                                                                                 \
  X(freenect_get_user)                                                                                                 \
  X(freenect_set_video_callback)                                                                                       \
  X(freenect_set_depth_callback)                                                                                       \
  X(freenect_find_video_mode)                                                                                          \
  X(freenect_find_depth_mode)                                                                                          \
  X(freenect_set_video_mode)                                                                                           \
  X(freenect_set_depth_mode)                                                                                           \
  X(freenect_start_video)                                                                                              \
  X(freenect_start_depth)                                                                                              \
  X(freenect_stop_video)                                                                                               \
  X(freenect_stop_depth)                                                                                               \
  X(freenect_update_tilt_state)                                                                                        \
  X(freenect_get_tilt_state)                                                                                           \
  X(freenect_get_tilt_degs)                                                                                            \
  X(freenect_set_tilt_degs)                                                                                            \
  X(freenect_get_mks_accel)

// The opened library, its entry points and its context, shared by the runtime and its sensors.
struct FreenectRuntime::Api {
  devices::Library library;
// The pointer type comes from the libfreenect header. decltype does not evaluate its operand, so
// this creates no link-time need for the library.
#define TLV_DECLARE(name) decltype(&::name) name = nullptr;
  TLV_FREENECT_FUNCTIONS(TLV_DECLARE)
#undef TLV_DECLARE
  freenect_context* context = nullptr;

  explicit Api(const std::string& file) : library(file) {}
  // The destructor body runs before the members are destroyed, so the context is shut down while
  // the library object still exists.
  ~Api() {
    if (context) freenect_shutdown(context);
  }
  bool resolve() {
    bool ok = true;
// The lookup stands before "&& ok" so that it still runs after an earlier miss; one missing name
// makes the result false.
#define TLV_FIND(name) ok = library.find(name, #name) && ok;
    TLV_FREENECT_FUNCTIONS(TLV_FIND)
#undef TLV_FIND
    return ok;
  }
};

namespace {

// One stream's latest frame, written by the event thread and taken by the component.
struct Slot {
  std::mutex mutex;
  // Borrowed from the caller of openImageStream() and null after shutdown(), hence the check
  // before each use.
  Signal* ready = nullptr;
  Resolution resolution = Resolution::R640x480;
  // Set by a callback and cleared when the frame is taken, so one frame is never handed out twice.
  bool fresh = false;
  std::vector<std::uint8_t> latest; // at the stream's resolution
  std::vector<std::uint8_t> taken;  // handed out until released
};

// Distance between the source pixels that are kept: width 640 gives 1, 320 gives 2 and 80 gives 8.
int Step(Resolution r) { return SourceWidth / Width(r); }

// The library's callbacks run inside the event loop of one sensor's thread, which sets this.
thread_local FreenectRuntime::Api* currentApi = nullptr;

// Owns one open device and the thread that runs its event loop. The two slots are the meeting
// point between that thread and the caller.
class FreenectSensor : public Sensor {
public:
  FreenectSensor(std::shared_ptr<FreenectRuntime::Api> api, freenect_device* device)
      : api_(std::move(api)), device_(device) {
    // The library keeps this pointer for the static callbacks, which get it back through Self();
    // the object must therefore stay at one address.
    api_->freenect_set_user(device_, this);
  }
  // The thread has to be joined and the streams stopped before the device they use is closed.
  ~FreenectSensor() override {
    shutdown();
    api_->freenect_close_device(device_);
  }

  Result initialize(std::uint32_t) override {
    // Also makes a repeated initialize() work: assigning to a std::thread that is still joinable
    // would terminate the program.
    shutdown();
    // Must be true before the thread starts, or run() could see false and return at once.
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return Ok;
  }

  void shutdown() override {
    // The loop is ended first, so this sensor's thread is no longer processing events while the
    // streams are stopped. Calling this again, or before initialize(), finds nothing to join or
    // stop.
    if (thread_.joinable()) {
      running_ = false;
      thread_.join();
    }
    if (videoOn_) api_->freenect_stop_video(device_);
    if (depthOn_) api_->freenect_stop_depth(device_);
    videoOn_ = depthOn_ = false;
    // Forgets the caller's signals, so none is touched after shutdown, and drops frames not yet
    // taken.
    for (Slot* s : {&video_, &depth_}) {
      std::lock_guard lock(s->mutex);
      s->ready = nullptr;
      s->fresh = false;
    }
  }

  // The device is set to 640 x 480 in either case; `res` only decides how far the callbacks thin
  // the picture out. The slot is prepared before the stream starts, because the first callback may
  // arrive straight away.
  Result openImageStream(ImageType type, Resolution res, std::uint32_t, std::uint32_t, Signal* ready,
                         StreamHandle& stream) override {
    if (type == ImageType::DepthAndPlayerIndex) return Fail; // no player index without a tracker
    const bool color = type == ImageType::Color;
    Slot& slot = color ? video_ : depth_;
    {
      std::lock_guard lock(slot.mutex);
      slot.ready = ready;
      slot.resolution = res;
      slot.fresh = false;
      // Four bytes per colour pixel, two per depth pixel: at 640 x 480 that is 1,228,800 or
      // 614,400 bytes.
      slot.latest.assign(static_cast<std::size_t>(Width(res)) * Height(res) * (color ? 4 : 2), 0);
    }
    if (color) {
      const freenect_frame_mode mode = api_->freenect_find_video_mode(FREENECT_RESOLUTION_MEDIUM, FREENECT_VIDEO_RGB);
      if (!mode.is_valid || api_->freenect_set_video_mode(device_, mode) < 0) return Fail;
      api_->freenect_set_video_callback(device_, &OnVideo);
      if (api_->freenect_start_video(device_) < 0) return Fail;
      // Set only once the start has succeeded, so shutdown() stops just what is running.
      videoOn_ = true;
      // Handles are fixed numbers, 1 for colour and 2 for depth, which slotOf() turns back into
      // slots.
      stream = 1;
    } else {
      const freenect_frame_mode mode = api_->freenect_find_depth_mode(FREENECT_RESOLUTION_MEDIUM, FREENECT_DEPTH_MM);
      if (!mode.is_valid || api_->freenect_set_depth_mode(device_, mode) < 0) return Fail;
      api_->freenect_set_depth_callback(device_, &OnDepth);
      if (api_->freenect_start_depth(device_) < 0) return Fail;
      depthOn_ = true;
      stream = 2;
    }
    return Ok;
  }

  // Near mode is not offered.
  Result setImageFrameFlags(StreamHandle, std::uint32_t) override { return Fail; }

  // Does not wait: without a fresh frame it returns Pending at once. The returned data points into
  // `taken`, which callbacks never write, and holds until the next successful call on the same
  // stream.
  Result getNextFrame(StreamHandle stream, std::uint32_t, LockedFrame& frame) override {
    Slot* slot = slotOf(stream);
    if (!slot) return Fail;
    std::lock_guard lock(slot->mutex);
    if (!slot->fresh) return Pending;
    slot->taken.swap(slot->latest);
    // The buffer swapped in is empty after the first take, so it is brought to the size of the
    // frame just handed out.
    slot->latest.resize(slot->taken.size());
    slot->fresh = false;
    // Done under the slot's mutex, as the callback's set() is, so a frame arriving now cannot have
    // its signal wiped.
    if (slot->ready) slot->ready->reset();
    frame = {slot->taken.data(), slot->taken.size()};
    return Ok;
  }

  // Only checks the handle; the buffer is reused by the next take and needs no return.
  Result releaseFrame(StreamHandle stream) override { return slotOf(stream) ? Ok : Fail; }

  Result setElevation(std::int32_t degrees) override {
    return api_->freenect_set_tilt_degs(device_, degrees) < 0 ? Fail : Ok;
  }

  Result getElevation(std::int32_t& degrees) override {
    freenect_raw_tilt_state* state = tiltState();
    if (!state) return Fail;
    // Rounds to the nearest degree with halves away from zero: 4.6 gives 5 and -2.5 gives -3.
    degrees = static_cast<std::int32_t>(std::lround(api_->freenect_get_tilt_degs(state)));
    return Ok;
  }

  // No free skeleton tracker exists.
  Result skeletonTrackingEnable(Signal*, std::uint32_t) override { return Fail; }
  Result setTrackedSkeletons(const std::uint32_t*) override { return Fail; }
  Result getNextSkeletonFrame(std::uint32_t, SkeletonFrame&) override { return Fail; }
  Result transformSmooth(SkeletonFrame&) override { return Fail; }

  // The library's axes, unchanged, in g.
  Result getAccelerometer(Vector4& reading) override {
    freenect_raw_tilt_state* state = tiltState();
    if (!state) return Fail;
    double x = 0, y = 0, z = 0;
    api_->freenect_get_mks_accel(state, &x, &y, &z);
    // A reading of 9.80665 on one axis becomes 1.0; the fourth component is unused and set to 0.
    reading = {static_cast<float>(x / StandardGravity), static_cast<float>(y / StandardGravity),
               static_cast<float>(z / StandardGravity), 0.0f};
    return Ok;
  }

private:
  Slot* slotOf(StreamHandle stream) { return stream == 1 ? &video_ : stream == 2 ? &depth_ : nullptr; }

  // The update reads the device and the getter returns the state it stored, so the order matters.
  // Null means the read failed, which both callers report as Fail.
  freenect_raw_tilt_state* tiltState() {
    if (api_->freenect_update_tilt_state(device_) < 0) return nullptr;
    return api_->freenect_get_tilt_state(device_);
  }

  void run() {
    // Must come before the loop: callbacks run inside it on this thread and reach the library
    // through this pointer.
    currentApi = api_.get();
    while (running_) {
      // 10,000 microseconds, so the loop looks at running_ about every 10 ms even when no events
      // arrive, and shutdown() is not held up for long.
      timeval timeout{0, 10000};
      // On an error the call may return immediately; the pause keeps the loop from spinning.
      if (api_->freenect_process_events_timeout(api_->context, &timeout) < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  static FreenectSensor* Self(freenect_device* dev);

  // RGB at 640 x 480 becomes BGRX at the stream's size, every step-th pixel of every step-th row.
  static void OnVideo(freenect_device* dev, void* rgb, std::uint32_t) {
    FreenectSensor* self = Self(dev);
    if (!self || !rgb) return;
    Slot& s = self->video_;
    std::lock_guard lock(s.mutex);
    // The buffer may have been swapped since the last frame, so its size is set again before the
    // converter writes through the raw pointer.
    s.latest.resize(static_cast<std::size_t>(Width(s.resolution)) * Height(s.resolution) * 4);
    ToBgrx(static_cast<const std::uint8_t*>(rgb), s.resolution, s.latest.data());
    s.fresh = true;
    if (s.ready) s.ready->set();
  }

  // Millimetres become the packed mm << 3; a depth past 8191 mm cannot be packed and reads 0.
  static void OnDepth(freenect_device* dev, void* mm, std::uint32_t) {
    FreenectSensor* self = Self(dev);
    if (!self || !mm) return;
    Slot& s = self->depth_;
    std::lock_guard lock(s.mutex);
    s.latest.resize(static_cast<std::size_t>(Width(s.resolution)) * Height(s.resolution) * 2);
    ToPackedDepth(static_cast<const std::uint16_t*>(mm), s.resolution,
                  reinterpret_cast<std::uint16_t*>(s.latest.data()));
    s.fresh = true;
    if (s.ready) s.ready->set();
  }

  std::shared_ptr<FreenectRuntime::Api> api_;
  freenect_device* device_;
  std::thread thread_;
  // Atomic because shutdown() writes it on the caller's thread while run() reads it.
  std::atomic<bool> running_{false};
  bool videoOn_ = false, depthOn_ = false;
  Slot video_, depth_;
};

// Gives null on a thread that has not entered run(); the callbacks then drop the frame.
FreenectSensor* FreenectSensor::Self(freenect_device* dev) {
  return currentApi ? static_cast<FreenectSensor*>(currentApi->freenect_get_user(dev)) : nullptr;
}

} // namespace

// Picks single pixels without averaging. With step 2, output pixel x = 3, y = 1 reads source pixel
// 2 * 640 + 6 = 1286, at byte 3858, and its three bytes are written in reverse order with a zero
// after them.
void ToBgrx(const std::uint8_t* rgb, Resolution res, std::uint8_t* bgrx) {
  const int step = Step(res), w = Width(res), h = Height(res);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, bgrx += 4) {
      const std::uint8_t* p = rgb + (static_cast<std::size_t>(y * step) * SourceWidth + x * step) * 3;
      bgrx[0] = p[2];
      bgrx[1] = p[1];
      bgrx[2] = p[0];
      bgrx[3] = 0;
    }
}

// 1000 mm becomes 8000, and the limit 8191 becomes 65528. 8192 would become 65536, which no longer
// fits in 16 bits. The low three bits stay 0.
void ToPackedDepth(const std::uint16_t* mm, Resolution res, std::uint16_t* packed) {
  const int step = Step(res), w = Width(res), h = Height(res);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint16_t v = mm[static_cast<std::size_t>(y * step) * SourceWidth + x * step];
      *packed++ = v > 8191 ? 0 : static_cast<std::uint16_t>(v << 3);
    }
}

FreenectRuntime::FreenectRuntime() = default;
FreenectRuntime::~FreenectRuntime() = default;

// Takes effect at the next load(); a library already open is not changed.
void FreenectRuntime::SetLibraryFile(const std::string& file) {
  std::lock_guard lock(fileMutex);
  libraryFile = file;
}

std::string FreenectRuntime::LibraryFile() {
  std::lock_guard lock(fileMutex);
  return libraryFile;
}

// api_ is dropped first and assigned only at the end, so after a failed load the other calls
// return Fail. Sensors created earlier keep their own share of the old Api.
LoadResult FreenectRuntime::load() {
  api_.reset();
  auto api = std::make_shared<Api>(LibraryFile());
  if (!api->library.isOpen()) return LoadResult::NoLibrary;
  if (!api->resolve()) return LoadResult::NoEntryPoints;
  // Without USB access the context stays null and no sensor is counted.
  if (api->freenect_init(&api->context, nullptr) < 0) api->context = nullptr;
  // The choice applies to devices opened later, so it is made before createSensor() can run. The
  // motor part serves tilt and accelerometer, the camera part the streams.
  if (api->context)
    api->freenect_select_subdevices(api->context,
                                    static_cast<freenect_device_flags>(FREENECT_DEVICE_MOTOR | FREENECT_DEVICE_CAMERA));
  api_ = std::move(api);
  return LoadResult::Loaded;
}

// A loaded library without a context is reported as Ok with 0 sensors; a negative count from the
// library also becomes 0.
Result FreenectRuntime::sensorCount(int& count) {
  count = 0;
  if (!api_) return Fail;
  if (api_->context) count = std::max(0, api_->freenect_num_devices(api_->context));
  return Ok;
}

Result FreenectRuntime::createSensor(int index, std::unique_ptr<Sensor>& sensor) {
  if (!api_ || !api_->context) return Fail;
  freenect_device* device = nullptr;
  if (api_->freenect_open_device(api_->context, &device, index) < 0 || !device) return Fail;
  // The sensor takes over the device and closes it, and its share of api_ lets it outlive this
  // runtime.
  sensor = std::make_unique<FreenectSensor>(api_, device);
  return Ok;
}

} // namespace tlv::platform::kinect1
