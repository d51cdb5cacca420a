/*
 * Plays a Kinect v2 in memory so that tests can post frames, make calls fail by name and read back
 * what was called. The runtime and the sensor, readers, frames and bodies it hands out share one
 * State, which lives as long as any of them. A posted frame waits in its source's entry until a
 * reader acquires it; the resulting FakeFrame carries its own copy, so later posts do not alter
 * it. Failure names are looked up when a call is made, so they also affect objects that already
 * exist.
 */
#include "platform/devices/kinect2/fake/FakeKinectV2.hpp"

#include <cstring>
#include <mutex>
#include <set>

namespace tlv::platform::kinect2 {

namespace {

// Indexed by the value of Source, so the order must follow that enum. The names appear in failure
// names and in recorded calls.
constexpr const char* SourceNames[SourceCount] = {"Color", "Depth", "BodyIndex", "Body", "Infrared", "Audio"};

// The latest post for one source; a newer post replaces one not yet taken. Images use size and
// bytes, Body uses bodies, and Audio uses angle and confidence.
struct Posted {
  bool pending = false;
  FrameDescription size;
  std::vector<std::uint8_t> bytes; // the frame's elements as bytes
  std::array<FakeBody, BodyCount> bodies{};
  float angle = 0, confidence = 0;
};

} // namespace

// The script and the record behind the fake, shared by every object it creates.
struct FakeKinectV2::State {
  mutable std::mutex mutex;
  LoadResult loadResult = LoadResult::Loaded;
  bool present = true;
  bool available = true;
  bool opened = false;
  std::set<std::string> failing;
  std::vector<std::string> calls;
  std::array<Posted, SourceCount> posted{};
  std::array<bool, SourceCount> paused{};

  // Neither overload locks: callers already hold the mutex, and std::mutex cannot be locked twice
  // by one thread.
  bool fails(const std::string& name) const { return failing.count(name) != 0; }
  // Builds names such as "Depth.acquireLatestFrame", the form failCall() needs for calls on
  // readers and frames.
  bool fails(Source s, const char* call) const {
    return fails(std::string(SourceNames[static_cast<int>(s)]) + "." + call);
  }
};

namespace {

using StatePtr = std::shared_ptr<FakeKinectV2::State>;

// Answers from `data`, which getAndRefreshBodyData() overwrites at each refresh. Failure names
// start with "Body.", as in "Body.lean", and apply to all six bodies alike.
class FakeBodyObject : public Body {
public:
  explicit FakeBodyObject(StatePtr s) : s_(std::move(s)) {}
  FakeBody data;

  Result isTracked(bool& t) override {
    return check("isTracked", [&] { t = data.tracked; });
  }
  Result getJoints(std::uint32_t count, Joint* joints) override {
    // The caller's array must hold exactly 25 joints, since the copy below writes them all.
    if (count != JointCount) return Fail;
    return check("getJoints", [&] { std::copy(data.joints.begin(), data.joints.end(), joints); });
  }
  Result handLeftState(std::int32_t& v) override {
    return check("handLeftState", [&] { v = data.leftState; });
  }
  Result handLeftConfidence(std::int32_t& v) override {
    return check("handLeftConfidence", [&] { v = data.leftConfidence; });
  }
  Result handRightState(std::int32_t& v) override {
    return check("handRightState", [&] { v = data.rightState; });
  }
  Result handRightConfidence(std::int32_t& v) override {
    return check("handRightConfidence", [&] { v = data.rightConfidence; });
  }
  Result lean(PointF& v) override {
    return check("lean", [&] { v = data.lean; });
  }

private:
  // Runs `f` only if the call is not set to fail, so the output is left untouched on failure. The
  // lock covers just the lookup, as `f` reads this object's own data.
  template <class F>
  Result check(const char* name, F&& f) {
    {
      std::lock_guard lock(s_->mutex);
      if (s_->fails(std::string("Body.") + name)) return Fail;
    }
    f();
    return Ok;
  }
  StatePtr s_;
};

// One acquired frame. Calls that do not belong to its source return Fail, as do calls scripted to
// fail.
class FakeFrame : public Frame {
public:
  FakeFrame(StatePtr s, Source source, Posted posted) : s_(std::move(s)), source_(source), p_(std::move(posted)) {}

  Result relativeTime(std::int64_t& t) override {
    if (fails("relativeTime") || !isImage()) return Fail;
    // A constant: the time does not advance from frame to frame.
    t = 1;
    return Ok;
  }
  Result frameDescription(FrameDescription& d) override {
    if (fails("frameDescription") || !isImage()) return Fail;
    d = p_.size;
    return Ok;
  }
  Result rawColorImageFormat(std::int32_t& f) override {
    if (fails("rawColorImageFormat") || source_ != Source::Color) return Fail;
    f = 3; // the sensor's own YUY2
    return Ok;
  }
  // `bytes` must equal the size posted, for example 1920 x 1080 x 4 = 8,294,400, and RGBA is the
  // one format accepted. The posted bytes are copied as they are.
  Result copyConvertedFrameDataToArray(std::uint32_t bytes, std::uint8_t* out, std::int32_t format) override {
    if (fails("copyConvertedFrameDataToArray") || source_ != Source::Color || format != ColorImageFormatRgba ||
        bytes != p_.bytes.size())
      return Fail;
    std::memcpy(out, p_.bytes.data(), bytes);
    return Ok;
  }
  Result depthMinReliableDistance(std::uint16_t& mm) override {
    if (fails("depthMinReliableDistance") || source_ != Source::Depth) return Fail;
    mm = 500;
    return Ok;
  }
  Result depthMaxReliableDistance(std::uint16_t& mm) override {
    if (fails("depthMaxReliableDistance") || source_ != Source::Depth) return Fail;
    mm = 4500;
    return Ok;
  }
  Result copyFrameDataToArray(std::uint32_t count, void* out) override {
    // `count` is in elements: 512 x 424 gives 217,088, which must match 434,176 posted bytes for
    // depth or infrared but 217,088 for the body index.
    const std::size_t element = source_ == Source::BodyIndex ? 1 : 2;
    if (fails("copyFrameDataToArray") || !isImage() || source_ == Source::Color || count * element != p_.bytes.size())
      return Fail;
    std::memcpy(out, p_.bytes.data(), p_.bytes.size());
    return Ok;
  }
  Result getAndRefreshBodyData(std::array<std::unique_ptr<Body>, BodyCount>& bodies) override {
    if (fails("getAndRefreshBodyData") || source_ != Source::Body) return Fail;
    for (std::size_t i = 0; i < BodyCount; ++i) {
      // Only empty places are filled; bodies from an earlier frame are kept and refreshed. The
      // cast below relies on the array holding only bodies made by this fake.
      if (!bodies[i]) bodies[i] = std::make_unique<FakeBodyObject>(s_);
      static_cast<FakeBodyObject&>(*bodies[i]).data = p_.bodies[i];
    }
    return Ok;
  }
  // The list, the beam frame and the sub-frame are all FakeFrames with the same data, and only
  // index 0 exists at each level. They also share the "Audio." failure names, so failing
  // "Audio.beamAngle" affects all three.
  Result openAudioBeamFrame(std::uint32_t index, std::unique_ptr<Frame>& frame) override {
    if (fails("openAudioBeamFrame") || source_ != Source::Audio || index != 0) return Fail;
    frame = std::make_unique<FakeFrame>(s_, source_, p_);
    return Ok;
  }
  Result getSubFrame(std::uint32_t index, std::unique_ptr<Frame>& frame) override {
    if (fails("getSubFrame") || source_ != Source::Audio || index != 0) return Fail;
    frame = std::make_unique<FakeFrame>(s_, source_, p_);
    return Ok;
  }
  Result beamAngle(float& a) override {
    if (fails("beamAngle") || source_ != Source::Audio) return Fail;
    a = p_.angle;
    return Ok;
  }
  Result beamAngleConfidence(float& c) override {
    if (fails("beamAngleConfidence") || source_ != Source::Audio) return Fail;
    c = p_.confidence;
    return Ok;
  }

private:
  bool isImage() const { return source_ != Source::Body && source_ != Source::Audio; }
  // Takes the mutex itself, so it must not be called with the mutex held.
  bool fails(const char* call) const {
    std::lock_guard lock(s_->mutex);
    return s_->fails(source_, call);
  }
  StatePtr s_;
  Source source_;
  Posted p_;
};

class FakeReader : public Reader {
public:
  FakeReader(StatePtr s, Source source) : s_(std::move(s)), source_(source) {}
  // Hands each post out once: a second call before the next post returns Pending.
  Result acquireLatestFrame(std::unique_ptr<Frame>& frame) override {
    Posted taken;
    {
      std::lock_guard lock(s_->mutex);
      const int i = static_cast<int>(source_);
      // A paused reader fails instead of reporting Pending. The waiting frame is kept and can be
      // acquired after the pause ends.
      if (s_->fails(source_, "acquireLatestFrame") || s_->paused[i]) return Fail;
      if (!s_->posted[i].pending) return Pending;
      taken = s_->posted[i];
      // Only the flag is cleared; the old contents stay until the next post but can no longer be
      // acquired.
      s_->posted[i].pending = false;
    }
    frame = std::make_unique<FakeFrame>(s_, source_, std::move(taken));
    return Ok;
  }
  Result setPaused(bool paused) override {
    std::lock_guard lock(s_->mutex);
    // Recorded before the failure check, for example "setPaused Depth 1", so a failed attempt
    // shows up too.
    s_->calls.push_back(std::string("setPaused ") + SourceNames[static_cast<int>(source_)] + (paused ? " 1" : " 0"));
    if (s_->fails(source_, "setPaused")) return Fail;
    // Kept per source in the shared state, so it applies to every reader of that source.
    s_->paused[static_cast<int>(source_)] = paused;
    return Ok;
  }

private:
  StatePtr s_;
  Source source_;
};

// Uses the fake's static conversions, so a test can call the same functions to work out the
// expected point.
class FakeMapper : public CoordinateMapper {
public:
  Result mapCameraPointToColorSpace(const CameraSpacePoint& p, ColorSpacePoint& out) override {
    out = FakeKinectV2::ToColor(p);
    return Ok;
  }
  Result mapCameraPointToDepthSpace(const CameraSpacePoint& p, DepthSpacePoint& out) override {
    out = FakeKinectV2::ToDepth(p);
    return Ok;
  }
};

class FakeSensor : public Sensor {
public:
  explicit FakeSensor(StatePtr s) : s_(std::move(s)) {}
  // log() returns true when the call is to fail; otherwise the comma expression updates the flag
  // and yields Ok.
  Result open() override { return log("open") ? Fail : (s_->opened = true, Ok); }
  Result close() override { return log("close") ? Fail : (s_->opened = false, Ok); }
  // Unlike the sensor's other calls, this one is not recorded.
  Result isAvailable(bool& available) override {
    std::lock_guard lock(s_->mutex);
    if (s_->fails("isAvailable")) return Fail;
    available = s_->available;
    return Ok;
  }
  Result openReader(Source source, std::unique_ptr<Reader>& reader) override {
    if (log(std::string("openReader ") + SourceNames[static_cast<int>(source)])) return Fail;
    reader = std::make_unique<FakeReader>(s_, source);
    return Ok;
  }
  Result coordinateMapper(CoordinateMapper*& mapper) override {
    if (log("coordinateMapper")) return Fail;
    // Points at a member, so the mapper is valid only while the sensor exists.
    mapper = &mapper_;
    return Ok;
  }

private:
  // Records first and then looks the same text up among the failures. The text in calls() is thus
  // the name to give failCall(), such as "openReader Depth".
  bool log(const std::string& call) {
    std::lock_guard lock(s_->mutex);
    s_->calls.push_back(call);
    return s_->fails(call);
  }
  StatePtr s_;
  FakeMapper mapper_;
};

} // namespace

FakeKinectV2::FakeKinectV2() : state_(std::make_shared<State>()) {}
FakeKinectV2::~FakeKinectV2() = default;

LoadResult FakeKinectV2::load() { return state_->loadResult; }

// The request is recorded even when no sensor is present.
Result FakeKinectV2::getDefaultSensor(std::unique_ptr<Sensor>& sensor) {
  std::lock_guard lock(state_->mutex);
  state_->calls.push_back("getDefaultSensor");
  if (!state_->present || state_->fails("getDefaultSensor")) return Fail;
  sensor = std::make_unique<FakeSensor>(state_);
  return Ok;
}

void FakeKinectV2::setLoadResult(LoadResult r) { state_->loadResult = r; }
void FakeKinectV2::setSensorPresent(bool present) {
  std::lock_guard lock(state_->mutex);
  state_->present = present;
}
void FakeKinectV2::setAvailable(bool available) {
  std::lock_guard lock(state_->mutex);
  state_->available = available;
}
// Names are matched exactly, and a name that no call uses has no effect. Clearing a name that was
// never set does nothing.
void FakeKinectV2::failCall(const std::string& name, bool fail) {
  std::lock_guard lock(state_->mutex);
  if (fail)
    state_->failing.insert(name);
  else
    state_->failing.erase(name);
}

namespace {
// Stores the elements as raw bytes: four uint16 values become 8 bytes. The given width and height
// are not compared with the amount of data.
template <class T>
void Post(FakeKinectV2::State& s, Source source, std::int32_t w, std::int32_t h, const std::vector<T>& data) {
  std::lock_guard lock(s.mutex);
  Posted& p = s.posted[static_cast<int>(source)];
  p.pending = true;
  p.size = {w, h};
  // Sizes the buffer before the copy; an empty vector skips memcpy, as its data pointer may be
  // null.
  p.bytes.resize(data.size() * sizeof(T));
  if (!data.empty()) std::memcpy(p.bytes.data(), data.data(), p.bytes.size());
}
} // namespace

void FakeKinectV2::postColor(std::int32_t w, std::int32_t h, std::vector<std::uint8_t> rgba) {
  Post(*state_, Source::Color, w, h, rgba);
}
void FakeKinectV2::postDepth(std::int32_t w, std::int32_t h, std::vector<std::uint16_t> mm) {
  Post(*state_, Source::Depth, w, h, mm);
}
void FakeKinectV2::postBodyIndex(std::int32_t w, std::int32_t h, std::vector<std::uint8_t> index) {
  Post(*state_, Source::BodyIndex, w, h, index);
}
void FakeKinectV2::postInfrared(std::int32_t w, std::int32_t h, std::vector<std::uint16_t> ir) {
  Post(*state_, Source::Infrared, w, h, ir);
}
// All six bodies are replaced together, so a body left at its defaults overwrites what was posted
// before.
void FakeKinectV2::postBodies(const std::array<FakeBody, BodyCount>& bodies) {
  std::lock_guard lock(state_->mutex);
  Posted& p = state_->posted[static_cast<int>(Source::Body)];
  p.pending = true;
  p.bodies = bodies;
}
// The angle is in radians, as Frame::beamAngle() returns it.
void FakeKinectV2::postBeam(float angle, float confidence) {
  std::lock_guard lock(state_->mutex);
  Posted& p = state_->posted[static_cast<int>(Source::Audio)];
  p.pending = true;
  p.angle = angle;
  p.confidence = confidence;
}

// Returns a copy, so the test can go through it while further calls are recorded.
std::vector<std::string> FakeKinectV2::calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}
// Empties the record only; failures, pauses and waiting frames stay.
void FakeKinectV2::clearCalls() {
  std::lock_guard lock(state_->mutex);
  state_->calls.clear();
}
// Shows the last setPaused() that succeeded; an attempt scripted to fail does not change it.
bool FakeKinectV2::paused(Source s) const {
  std::lock_guard lock(state_->mutex);
  return state_->paused[static_cast<int>(s)];
}

} // namespace tlv::platform::kinect2
