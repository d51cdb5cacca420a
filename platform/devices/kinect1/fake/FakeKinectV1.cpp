/*
 * Simulates the sensor runtime in memory: frames, skeletons and readings are put in from outside
 * and handed to the code that polls a sensor. The runtime and the sensors it creates hold the same
 * State through a shared_ptr, so a sensor stays usable after the runtime object is gone. Pushing
 * an item raises the matching signal, and taking the last one lowers it. A name added by failCall
 * makes the call of that name fail, and the calls that set things up are also logged as text.
 */
#include "platform/devices/kinect1/fake/FakeKinectV1.hpp"

#include <cstdio>
#include <mutex>

namespace tlv::platform::kinect1 {

namespace {

const char* TypeName(ImageType t) {
  switch (t) {
  case ImageType::Color: return "Color";
  case ImageType::Depth: return "Depth";
  case ImageType::DepthAndPlayerIndex: return "DepthAndPlayerIndex";
  }
  return "?";
}

std::string Hex(std::uint32_t v) {
  // The longest result, 0xFFFFFFFF, takes 10 characters and the terminator. UsesColor |
  // UsesSkeleton, 2 + 8, gives 0xA.
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

} // namespace

struct FakeKinectV1::State {
  struct Stream {
    ImageType type;
    Resolution resolution;
    // Not owned and may be null; it has to live until shutdown drops the stream.
    Signal* ready;
    std::deque<std::vector<std::uint8_t>> frames;
    // Backs the pointer given out in LockedFrame, so it must not change while the caller reads the
    // frame.
    std::vector<std::uint8_t> locked;
  };

  mutable std::mutex mutex;
  LoadResult loadResult = LoadResult::Loaded;
  int sensorCount = 1;
  // Matched in full against the name without its detail. For image streams the type is part of the
  // name, as in "openImageStream Color".
  std::set<std::string> failing;
  std::vector<std::string> calls;
  std::map<StreamHandle, Stream> streams;
  // Starts at 1 because 0 means no stream. It is not set back on shutdown, so a handle from before
  // finds nothing afterwards.
  StreamHandle nextHandle = 1;
  Signal* skeletonReady = nullptr;
  std::deque<SkeletonFrame> skeletons;
  std::int32_t elevation = 0;
  Vector4 accel{0, -1, 0, 0};
  std::array<std::uint32_t, 2> tracked{};
  bool initialized = false;

  // Logs the call; true when it is to fail.
  bool call(const std::string& name, const std::string& detail = {}) {
    // The caller holds the mutex. The detail goes into the log only: "setElevation 10" is logged,
    // but failing "setElevation" fails it for every angle.
    calls.push_back(detail.empty() ? name : name + " " + detail);
    return failing.count(name) != 0;
  }

  Stream* streamOf(bool color) {
    // Whatever is not Color counts as depth, with or without the player index. The map is ordered,
    // so of two streams of one kind the lower handle is found. The caller holds the mutex.
    for (auto& [h, s] : streams)
      if ((s.type == ImageType::Color) == color) return &s;
    return nullptr;
  }
};

namespace {

class FakeSensor : public Sensor {
public:
  explicit FakeSensor(std::shared_ptr<FakeKinectV1::State> s) : s_(std::move(s)) {}
  ~FakeSensor() override { shutdown(); }

  Result initialize(std::uint32_t flags) override {
    std::lock_guard lock(s_->mutex);
    if (s_->call("initialize", Hex(flags))) return Fail;
    s_->initialized = true;
    return Ok;
  }
  void shutdown() override {
    std::lock_guard lock(s_->mutex);
    // Makes a second call do nothing, so an explicit shutdown followed by the destructor logs one
    // entry.
    if (!s_->initialized) return;
    s_->call("shutdown");
    s_->initialized = false;
    // Drops the signal pointers along with the streams, so a later push cannot raise a signal its
    // owner has destroyed. Queued skeletons, the elevation and the log stay.
    s_->streams.clear();
    s_->skeletonReady = nullptr;
  }
  Result openImageStream(ImageType type, Resolution res, std::uint32_t frameFlags, std::uint32_t limit, Signal* ready,
                         StreamHandle& stream) override {
    std::lock_guard lock(s_->mutex);
    const std::string detail = std::to_string(Width(res)) + "x" + std::to_string(Height(res)) + " flags " +
                               Hex(frameFlags) + " limit " + std::to_string(limit);
    // The type belongs to the name, so one kind can be made to fail while the other opens. A log
    // entry reads "openImageStream Color 640x480 flags 0x0 limit 2".
    if (s_->call(std::string("openImageStream ") + TypeName(type), detail)) return Fail;
    stream = s_->nextHandle++;
    s_->streams[stream] = {type, res, ready, {}, {}};
    return Ok;
  }
  Result setImageFrameFlags(StreamHandle stream, std::uint32_t flags) override {
    std::lock_guard lock(s_->mutex);
    auto it = s_->streams.find(stream);
    // An unknown handle is logged as "?" and does not fail by itself.
    const char* name = it == s_->streams.end() ? "?" : TypeName(it->second.type);
    return s_->call(std::string("setImageFrameFlags ") + name, Hex(flags)) ? Fail : Ok;
  }
  Result getNextFrame(StreamHandle stream, std::uint32_t, LockedFrame& frame) override {
    std::lock_guard lock(s_->mutex);
    auto it = s_->streams.find(stream);
    if (it == s_->streams.end()) return Fail;
    auto& st = it->second;
    const bool color = st.type == ImageType::Color;
    // Checked but not logged, so polling does not fill the log. A DepthAndPlayerIndex stream
    // answers to the Depth name too.
    if (s_->failing.count(color ? "getNextFrame Color" : "getNextFrame Depth")) return Fail;
    if (st.frames.empty()) return Pending;
    // The bytes move into the stream and so outlive their queue entry. Taking another frame
    // replaces them, even if this one was not released.
    st.locked = std::move(st.frames.front());
    st.frames.pop_front();
    // With two frames waiting, the first take leaves the signal raised and the second lowers it.
    if (st.frames.empty() && st.ready) st.ready->reset();
    frame = {st.locked.data(), st.locked.size()};
    return Ok;
  }
  Result releaseFrame(StreamHandle stream) override {
    std::lock_guard lock(s_->mutex);
    auto it = s_->streams.find(stream);
    if (it == s_->streams.end()) return Fail;
    const bool color = it->second.type == ImageType::Color;
    if (s_->failing.count(color ? "releaseFrame Color" : "releaseFrame Depth")) return Fail;
    // Ends the life of the bytes given out. Releasing again, or with no frame taken, also returns
    // Ok.
    it->second.locked.clear();
    return Ok;
  }
  Result setElevation(std::int32_t degrees) override {
    std::lock_guard lock(s_->mutex);
    if (s_->call("setElevation", std::to_string(degrees))) return Fail;
    s_->elevation = degrees;
    return Ok;
  }
  Result getElevation(std::int32_t& degrees) override {
    std::lock_guard lock(s_->mutex);
    if (s_->failing.count("getElevation")) return Fail;
    degrees = s_->elevation;
    return Ok;
  }
  Result skeletonTrackingEnable(Signal* ready, std::uint32_t flags) override {
    std::lock_guard lock(s_->mutex);
    if (s_->call("skeletonTrackingEnable", Hex(flags))) return Fail;
    s_->skeletonReady = ready;
    return Ok;
  }
  Result setTrackedSkeletons(const std::uint32_t ids[2]) override {
    std::lock_guard lock(s_->mutex);
    // Stored before the failure check, so trackedIds shows the request even when the call fails.
    s_->tracked = {ids[0], ids[1]};
    return s_->failing.count("setTrackedSkeletons") ? Fail : Ok;
  }
  Result getNextSkeletonFrame(std::uint32_t, SkeletonFrame& frame) override {
    std::lock_guard lock(s_->mutex);
    // A failure set by name looks like an empty queue here: the caller gets Pending, not Fail.
    if (s_->failing.count("getNextSkeletonFrame") || s_->skeletons.empty()) return Pending;
    frame = s_->skeletons.front();
    s_->skeletons.pop_front();
    if (s_->skeletons.empty() && s_->skeletonReady) s_->skeletonReady->reset();
    return Ok;
  }
  Result transformSmooth(SkeletonFrame&) override {
    std::lock_guard lock(s_->mutex);
    // The frame is left unchanged, so what was pushed is what the caller sees.
    return s_->failing.count("transformSmooth") ? Fail : Ok;
  }
  Result getAccelerometer(Vector4& reading) override {
    std::lock_guard lock(s_->mutex);
    if (s_->failing.count("getAccelerometer")) return Fail;
    reading = s_->accel;
    return Ok;
  }

private:
  std::shared_ptr<FakeKinectV1::State> s_;
};

} // namespace

FakeKinectV1::FakeKinectV1() : state_(std::make_shared<State>()) {}
FakeKinectV1::~FakeKinectV1() = default;

LoadResult FakeKinectV1::load() { return state_->loadResult; }

Result FakeKinectV1::sensorCount(int& count) {
  std::lock_guard lock(state_->mutex);
  count = state_->sensorCount;
  return Ok;
}

Result FakeKinectV1::createSensor(int index, std::unique_ptr<Sensor>& sensor) {
  std::lock_guard lock(state_->mutex);
  // The call is logged before the index is compared, so a request past the end shows up as well.
  // With one sensor, index 0 succeeds and index 1 fails.
  if (state_->call("createSensor", std::to_string(index)) || index >= state_->sensorCount) return Fail;
  sensor = std::make_unique<FakeSensor>(state_);
  return Ok;
}

void FakeKinectV1::setLoadResult(LoadResult r) { state_->loadResult = r; }
void FakeKinectV1::setSensorCount(int n) {
  std::lock_guard lock(state_->mutex);
  state_->sensorCount = n;
}
void FakeKinectV1::failCall(const std::string& name, bool fail) {
  std::lock_guard lock(state_->mutex);
  if (fail)
    state_->failing.insert(name);
  else
    state_->failing.erase(name);
}

namespace {
bool Push(FakeKinectV1::State& s, bool color, std::vector<std::uint8_t> bytes) {
  // Frame and signal change under one lock. Otherwise a getNextFrame in between could take the
  // frame and lower the signal before it is raised, leaving it up over an empty queue.
  std::lock_guard lock(s.mutex);
  auto* st = s.streamOf(color);
  // The bytes are dropped when no stream of that kind is open, so open the stream before pushing.
  if (!st) return false;
  st->frames.push_back(std::move(bytes));
  if (st->ready) st->ready->set();
  return true;
}
} // namespace

bool FakeKinectV1::pushColorFrame(std::vector<std::uint8_t> bytes) { return Push(*state_, true, std::move(bytes)); }
bool FakeKinectV1::pushDepthFrame(std::vector<std::uint8_t> bytes) { return Push(*state_, false, std::move(bytes)); }

void FakeKinectV1::pushSkeletonFrame(const SkeletonFrame& frame) {
  std::lock_guard lock(state_->mutex);
  // Queued even before tracking is enabled, unlike image frames; only the signal needs
  // skeletonTrackingEnable first.
  state_->skeletons.push_back(frame);
  if (state_->skeletonReady) state_->skeletonReady->set();
}

void FakeKinectV1::setAccelerometer(const Vector4& v) {
  std::lock_guard lock(state_->mutex);
  state_->accel = v;
}

std::vector<std::string> FakeKinectV1::calls() const {
  std::lock_guard lock(state_->mutex);
  // Returns a copy, so the caller can go through it while sensor calls add more.
  return state_->calls;
}
void FakeKinectV1::clearCalls() {
  std::lock_guard lock(state_->mutex);
  state_->calls.clear();
}
int FakeKinectV1::elevation() const {
  std::lock_guard lock(state_->mutex);
  return state_->elevation;
}
std::array<std::uint32_t, 2> FakeKinectV1::trackedIds() const {
  std::lock_guard lock(state_->mutex);
  return state_->tracked;
}
bool FakeKinectV1::initialized() const {
  std::lock_guard lock(state_->mutex);
  return state_->initialized;
}

} // namespace tlv::platform::kinect1
