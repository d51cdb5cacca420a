/*
 * Drives one Kinect v1 sensor through a platform backend by polling. init() loads the runtime,
 * connect() creates the sensor, start() opens the streams its flags ask for, and update() then
 * copies whatever frames have arrived into buffers owned by the component. The getters read only
 * those buffers and clear the matching new-frame flag, so they never touch the sensor. Depth
 * samples stay packed, with the distance above three player-index bits, until a getter unpacks
 * them. Bodies are chosen from the skeleton frame by one of two strategies and projected into
 * depth pixels.
 */
#include "devices/CKinectV1.hpp"

#include <algorithm>
#include <cstring>

#include "platform/devices/kinect1/Backend.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace k1 = platform::kinect1;

namespace {

// Three resolution bits per stream; a stream counts as requested when at least one of its bits is
// set.
constexpr uint32 ColorBits = 0x07;
constexpr uint32 DepthBits = 0x38;

// Negative results are failures; zero and positive ones both count as success.
bool Succeeded(k1::Result r) { return r >= 0; }

void Info(const char16_t* text) { Logger::Write(LogLevel::Info, String(text)); }
void Fail(const char16_t* text) { Logger::Write(LogLevel::Fail, String(text)); }

// The highest of three resolution bits starting at `low`.
k1::Resolution ResolutionOf(uint32 flags, uint32 low) {
  // With `low` 0x08, bit 0x20 gives 640x480 and 0x10 gives 320x240. The last return assumes that
  // the caller has already found one of the three bits set.
  if (flags & (low << 2)) return k1::Resolution::R640x480;
  if (flags & (low << 1)) return k1::Resolution::R320x240;
  return k1::Resolution::R80x60;
}

Vec3 ToVec3(const k1::Vector4& v) { return {v.x, v.y, v.z}; }

// The packed depth of a point for the nearest-two choice. Held in 32 bits and saturated: a point
// past 8.19 m wraps round to a near depth in 16 bits.
uint32 PackedDepth(float z) {
  // Whole millimetres, then times 8 to match the sensor's layout of distance above three index
  // bits: 2.5 m becomes 2500 and then 20000. 8191 mm still fits as 65528, while 8192 mm would be
  // 65536 and is held at 65535.
  const double mm = static_cast<double>(static_cast<int32>(z * 1000.0f));
  if (mm <= 0) return 0;
  return static_cast<uint32>(std::min(mm * 8.0, 65535.0));
}

// Colours one pixel per sample, in buffer order. The loop is bounded by both counts, so an image
// that ends up smaller than the buffer is not written past its end.
template <class T, class F>
void MapInto(Image& image, const Array<T>& buffer, int32 w, int32 h, const F& map) {
  image.resize(w, h);
  Color* px = image.data();
  for (std::size_t i = 0; i < buffer.size() && i < image.numPixels(); ++i) px[i] = map(buffer[i]);
}

} // namespace

Vec2 KinectV1SkeletonToDepth(const Vec3& p, int32 width, int32 height) {
  float w = 640.0f, h = 480.0f;
  if (width == 80 && height == 60)
    w = 80.0f, h = 60.0f;
  else if (width == 320 && height == 240)
    w = 320.0f, h = 240.0f;
  const float x = static_cast<float>(p.x), y = static_cast<float>(p.y), z = static_cast<float>(p.z);
  // Written as a negated test so that NaN is caught along with zero, tiny and negative depths; the
  // divisions below need a positive z.
  if (!(z > 1.1920929e-7f)) return {0.0, 0.0};
  const float X = w / 2 + x * (w / 320.0f) * 285.63f / z;
  // Subtracted, because camera y grows upwards while image rows grow downwards.
  const float Y = h / 2 - y * (h / 240.0f) * 285.63f / z;
  return {X, Y};
}

CKinectV1::CKinectV1() : runtime_(k1::CreateBackend()), skeletonFrame_(std::make_unique<k1::SkeletonFrame>()) {}

// The sensor has to be alive for stop(), which shuts it down before the events are freed.
CKinectV1::~CKinectV1() {
  stop();
  sensor_.reset();
}

// Only loads the runtime; no sensor is touched yet. A missing backend is handled like a missing
// library. `loaded_` is what lets connect() and hasSensor() use `runtime_`, so it is set on the
// success path alone.
bool CKinectV1::init() {
  const k1::LoadResult r = runtime_ ? runtime_->load() : k1::LoadResult::NoLibrary;
  if (r == k1::LoadResult::NoLibrary) {
    Info(u"Kinect v1 は使用できません。");
    return false;
  }
  if (r == k1::LoadResult::NoEntryPoints) {
    Fail(u"Kinect v1: NuiGetSensorCount と NuiCreateSensorByIndex のロードに失敗しました。");
    Info(u"Kinect v1 は使用できません。");
    return false;
  }
  loaded_ = true;
  Info(u"Kinect v1 を使用できます。");
  return true;
}

// Repeated calls return the sensor already held. A new one, at index 0, is kept only if creation
// succeeded and really gave an object.
bool CKinectV1::connect() {
  if (sensor_) return true;
  if (!loaded_) return false;
  std::unique_ptr<k1::Sensor> sensor;
  if (!Succeeded(runtime_->createSensor(0, sensor)) || !sensor) return false;
  sensor_ = std::move(sensor);
  Info(u"Kinect v1 に接続しました。");
  return true;
}

// Asks the runtime for a count, so it works before connect() and leaves `sensor_` alone.
bool CKinectV1::hasSensor() {
  if (!loaded_) return false;
  int n = 0;
  return Succeeded(runtime_->sensorCount(n)) && n > 0;
}

// Starts afresh each time: stop() runs before the flags are checked, so even a refused start ends
// the previous run. `started_` and `startFlags_` are set last, which keeps update() idle after any
// failure on the way.
bool CKinectV1::start(uint32 flags) {
  if (!connect()) return false;
  stop();
  const bool color = flags & ColorBits, depth = flags & DepthBits;
  // Bodies and player index both build on the depth stream, so they are refused without it.
  if ((flags & KinectV1Bodies) && !depth) {
    Fail(u"Body を取得するには Depth を有効にしてください。");
    return false;
  }
  if ((flags & KinectV1BodyIndex) && !depth) {
    Fail(u"BodyIndex を取得するには Depth を有効にしてください。");
    return false;
  }
  uint32 init = 0;
  if (color) init |= k1::UsesColor;
  if (flags & KinectV1Bodies) init |= k1::UsesSkeleton;
  // The choice between plain depth and depth with player index must agree with the image type
  // passed to openImageStream below.
  if (depth) init |= (flags & KinectV1BodyIndex) ? k1::UsesDepthAndPlayerIndex : k1::UsesDepth;
  if (!Succeeded(sensor_->initialize(init))) {
    Fail(u"Kinect v1 の初期化に失敗しました。");
    return false;
  }
  // All three signals are created whatever the flags say; each one is handed over only if its
  // source is opened, and must outlive that use.
  colorEvent_ = std::make_unique<k1::Signal>();
  depthEvent_ = std::make_unique<k1::Signal>();
  skeletonEvent_ = std::make_unique<k1::Signal>();

  if (color) {
    const k1::Resolution res = ResolutionOf(flags, 0x01);
    if (!Succeeded(sensor_->openImageStream(k1::ImageType::Color, res, 0, 2, colorEvent_.get(), colorStream_))) {
      Fail(u"Kinect v1 Color の初期化に失敗");
      return false;
    }
    // Sized now because updateColor() accepts only frames whose byte count equals this image's.
    colorImage_ = Image(k1::Width(res), k1::Height(res), Color(0, 0, 0, 255));
  }
  if (depth) {
    const k1::Resolution res = ResolutionOf(flags, 0x08);
    const k1::ImageType type = (flags & KinectV1BodyIndex) ? k1::ImageType::DepthAndPlayerIndex : k1::ImageType::Depth;
    if (!Succeeded(sensor_->openImageStream(type, res, 0, 2, depthEvent_.get(), depthStream_))) {
      Fail(u"Kinect v1 Depth の初期化に失敗");
      return false;
    }
    // Near mode's result is not checked: a runtime without it keeps the default range.
    if (flags & KinectV1NearMode) sensor_->setImageFrameFlags(depthStream_, k1::EnableNearMode);
    // These sizes serve three purposes: the byte check in updateDepth(), the mapped images, and
    // the projection of joints. For 320x240 the buffer holds 76800 samples, so a frame must have
    // 153600 bytes.
    depthWidth_ = k1::Width(res);
    depthHeight_ = k1::Height(res);
    depthBuffer_.assign(static_cast<std::size_t>(depthWidth_) * depthHeight_, 0);
    if (flags & KinectV1BodyIndex) {
      bodyIndexWidth_ = depthWidth_;
      bodyIndexHeight_ = depthHeight_;
      bodyIndexBuffer_.assign(depthBuffer_.size(), 0);
    }
  }
  if (flags & KinectV1Bodies) {
    uint32 tracking = 0;
    if (flags & KinectV1NearMode) tracking |= k1::SkeletonInNearRange;
    if (flags & KinectV1Seated) tracking |= k1::SkeletonSeatedSupport;
    if (!Succeeded(sensor_->skeletonTrackingEnable(skeletonEvent_.get(), tracking))) {
      Fail(u"fail: NuiSkeletonTrackingEnable");
      return false;
    }
  }
  Info(u"Kinect を初期化しました。");
  started_ = true;
  startFlags_ = flags;
  return true;
}

// Returns the component to its state before start() but keeps the sensor connected, so start() can
// follow directly. It also runs when nothing was started or no sensor exists.
void CKinectV1::stop() {
  // The runtime stops raising the events before they go.
  if (sensor_) sensor_->shutdown();
  for (auto* e : {&colorEvent_, &depthEvent_, &skeletonEvent_}) {
    // Two different resets: the first acts on the signal itself, the second frees it and leaves
    // the pointer null.
    if (*e) (*e)->reset();
    e->reset();
  }
  colorStream_ = depthStream_ = 0;
  colorImage_ = Image();
  depthImage_ = Image();
  bodyIndexImage_ = Image();
  depthBuffer_.clear();
  depthWidth_ = depthHeight_ = 0;
  bodyIndexBuffer_.clear();
  bodyIndexWidth_ = bodyIndexHeight_ = 0;
  bodies_[0].reset();
  bodies_[1].reset();
  startFlags_ = 0;
  started_ = false;
}

// updateBodies() runs last and does not wait on an event of its own; the new-body flag is raised
// by updateDepth().
void CKinectV1::update() {
  if (!started_) return;
  updateColor();
  updateDepth();
  updateBodies();
}

// Returns at once unless the colour event is set. The order is lock, copy, release, then convert,
// so the runtime's frame is held only for the copy.
void CKinectV1::updateColor() {
  if (!(startFlags_ & ColorBits) || !colorEvent_->isSet()) return;
  k1::LockedFrame frame;
  if (!Succeeded(sensor_->getNextFrame(colorStream_, 0, frame))) {
    Fail(u"Fail GetNextFrame RGB");
    return;
  }
  // A frame of another size than the image is refused, not copied over its end.
  const bool fits = frame.bytes && frame.size == colorImage_.sizeBytes();
  // The bytes belong to the locked frame, so they are copied before the release. A frame that does
  // not fit is still released, and only then reported.
  if (fits) std::memcpy(colorImage_.data(), frame.bytes, frame.size);
  if (!Succeeded(sensor_->releaseFrame(colorStream_))) {
    Fail(u"Fail NuiImageStreamReleaseFrame");
    return;
  }
  if (!fits) {
    Fail(u"Fail GetNextFrame RGB");
    return;
  }
  // Exchanges red and blue in place and forces alpha to opaque. This must run exactly once per
  // copied frame, since a second pass would swap the channels back.
  for (std::size_t i = 0; i < colorImage_.numPixels(); ++i) {
    Color& c = colorImage_.data()[i];
    std::swap(c.r, c.b);
    c.a = 255;
  }
  newColor_ = true;
}

// Same lock, copy and release sequence as updateColor(), but the samples are stored packed,
// without conversion.
void CKinectV1::updateDepth() {
  if (!(startFlags_ & DepthBits) || !depthEvent_->isSet()) return;
  k1::LockedFrame frame;
  if (!Succeeded(sensor_->getNextFrame(depthStream_, 0, frame))) {
    Fail(u"Fail GetNextFrame Depth");
    return;
  }
  const bool fits = frame.bytes && frame.size == depthBuffer_.size() * sizeof(uint16);
  if (fits) std::memcpy(depthBuffer_.data(), frame.bytes, frame.size);
  if (!Succeeded(sensor_->releaseFrame(depthStream_))) {
    Fail(u"Fail NuiImageStreamReleaseFrame");
    return;
  }
  if (!fits) {
    Fail(u"Fail GetNextFrame Depth");
    return;
  }
  newDepth_ = true;
  // The low three bits of a sample are the player index and the rest is the distance. For example
  // 20003 = 2500 * 8 + 3, which is player 3 at 2500 mm.
  if (startFlags_ & KinectV1BodyIndex) {
    for (std::size_t i = 0; i < depthBuffer_.size() && i < bodyIndexBuffer_.size(); ++i)
      bodyIndexBuffer_[i] = static_cast<uint8>(depthBuffer_[i] & 7);
    newBodyIndex_ = true;
  }
  // A new depth frame is what marks bodies as new, even if updateBodies() then finds nobody.
  if (startFlags_ & KinectV1Bodies) newBody_ = true;
}

// Both slots are emptied first, so every early return leaves no bodies to report. Otherwise the
// frame is smoothed, up to two ids are chosen according to the tracking mode, and the matching
// skeletons are converted.
void CKinectV1::updateBodies() {
  bodies_[0].reset();
  bodies_[1].reset();
  if (!(startFlags_ & KinectV1Bodies)) return;
  k1::SkeletonFrame& frame = *skeletonFrame_;
  if (!Succeeded(sensor_->getNextSkeletonFrame(0, frame))) return;
  // State 1 is a skeleton with a position only, state 2 one that is fully tracked; 0 is an unused
  // entry.
  const bool any = std::any_of(frame.skeletons.begin(), frame.skeletons.end(),
                               [](const k1::SkeletonData& s) { return s.trackingState == 1 || s.trackingState == 2; });
  if (!any) return;
  if (!Succeeded(sensor_->transformSmooth(frame))) return;

  // Id 0 means an empty choice. chooseSticky() depends on both entries starting at 0.
  trackedIds_[0] = trackedIds_[1] = 0;
  if (trackingMode_ == 0 || trackingMode_ == 1)
    chooseNearest();
  else if (trackingMode_ == 2 || trackingMode_ == 3)
    chooseSticky();
  // The single-body modes run the same two-way choice and then drop the second id.
  if (trackingMode_ == 0 || trackingMode_ == 2) trackedIds_[1] = 0;
  sensor_->setTrackedSkeletons(trackedIds_);

  for (const k1::SkeletonData& s : frame.skeletons) {
    if (s.trackingState == 0 || (s.trackingId != trackedIds_[0] && s.trackingId != trackedIds_[1])) continue;
    // The second id is compared first; whatever passed the filter above and does not match it
    // belongs in slot 0.
    Optional<KinectV1Body>& slot = s.trackingId == trackedIds_[1] ? bodies_[1] : bodies_[0];
    KinectV1Body& body = slot.emplace();
    for (std::size_t j = 0; j < k1::JointCount; ++j) {
      KinectV1Joint& joint = body.joints[j];
      joint.position = ToVec3(s.joints[j]);
      joint.depthPos = KinectV1SkeletonToDepth(joint.position, depthWidth_, depthHeight_);
      // Any state other than 1 or 2 is reported as 0.
      const int32 st = s.jointStates[j];
      joint.state = (st == 1 || st == 2) ? st : 0;
    }
    body.position = ToVec3(s.position);
    body.depthPos = KinectV1SkeletonToDepth(body.position, depthWidth_, depthHeight_);
    body.trackingId = s.trackingId;
  }
}

// Finds the two smallest depths in one pass. The starting limit 32007 admits 4000 mm (packed
// 32000) but not 4001 mm (32008), so farther bodies are never chosen. With bodies A, B and C at 3
// m, 2 m and 2.5 m, A leads, B pushes A to second, and C then replaces A, giving B and C.
void CKinectV1::chooseNearest() {
  uint32 best = 32007, second = 32007;
  for (const k1::SkeletonData& s : skeletonFrame_->skeletons) {
    if (s.trackingState == 0) continue;
    const uint32 d = PackedDepth(s.position.z);
    if (d < best) {
      // The old leader moves to second place before it is overwritten.
      trackedIds_[1] = trackedIds_[0];
      trackedIds_[0] = s.trackingId;
      second = best;
      best = d;
    } else if (d < second) {
      trackedIds_[1] = s.trackingId;
      second = d;
    }
  }
}

// Keeps people who were chosen last time in the same slot, then fills free slots in array order.
// With previous ids {5, 7} and skeletons 7 and 9 present, 7 stays in slot 1, is skipped for slot
// 0, and 9 takes slot 0.
void CKinectV1::chooseSticky() {
  const auto& skeletons = skeletonFrame_->skeletons;
  for (int i = 0; i < 2; ++i)
    for (const k1::SkeletonData& s : skeletons)
      if (s.trackingState != 0 && s.trackingId == previousIds_[i]) {
        trackedIds_[i] = s.trackingId;
        break;
      }
  for (const k1::SkeletonData& s : skeletons) {
    if (trackedIds_[0] != 0 && trackedIds_[1] != 0) break;
    if (s.trackingState == 0) continue;
    const int empty = trackedIds_[0] == 0 ? 0 : 1;
    // The comparison with the other slot stops one person from filling both.
    if (s.trackingId != trackedIds_[1 - empty]) trackedIds_[empty] = s.trackingId;
  }
  // Remembered before updateBodies() drops the second id, so the one-body mode still carries both
  // forward.
  previousIds_[0] = trackedIds_[0];
  previousIds_[1] = trackedIds_[1];
}

// An empty texture takes any size, but an existing one must match the frame. A mismatch leaves the
// new-frame flag set; once the sizes agree it is cleared, whatever fill() returns.
bool CKinectV1::getColorFrame(DynamicTexture& texture) {
  if (colorImage_.isEmpty()) return false;
  if (!texture.isEmpty() && texture.size() != colorImage_.size()) return false;
  newColor_ = false;
  return texture.fill(colorImage_);
}

bool CKinectV1::getColorFrame(Image& image) {
  if (colorImage_.isEmpty()) return false;
  image = colorImage_;
  newColor_ = false;
  return true;
}

// `map` receives the distance without the player bits: 20003 >> 3 is 2500. `depthImage_` is a
// reused staging image for the texture.
bool CKinectV1::getDepthFrame(DynamicTexture& texture, const std::function<Color(uint16)>& map) {
  if (depthBuffer_.empty() || !map) return false;
  depthImage_.resize(depthWidth_, depthHeight_);
  if (!texture.isEmpty() && texture.size() != depthImage_.size()) return false;
  MapInto(depthImage_, depthBuffer_, depthWidth_, depthHeight_, [&](uint16 v) { return map(v >> 3); });
  newDepth_ = false;
  return texture.fill(depthImage_);
}

bool CKinectV1::getDepthFrame(Image& image, const std::function<Color(uint16)>& map) {
  if (depthBuffer_.empty() || !map) return false;
  MapInto(image, depthBuffer_, depthWidth_, depthHeight_, [&](uint16 v) { return map(v >> 3); });
  newDepth_ = false;
  return true;
}

// Index values run from 0 to 7 and go to `map` unshifted, as updateDepth() has already masked
// them.
bool CKinectV1::getBodyIndexFrame(DynamicTexture& texture, const std::function<Color(uint8)>& map) {
  if (bodyIndexBuffer_.empty() || !map) return false;
  bodyIndexImage_.resize(bodyIndexWidth_, bodyIndexHeight_);
  if (!texture.isEmpty() && texture.size() != bodyIndexImage_.size()) return false;
  MapInto(bodyIndexImage_, bodyIndexBuffer_, bodyIndexWidth_, bodyIndexHeight_, map);
  newBodyIndex_ = false;
  return texture.fill(bodyIndexImage_);
}

bool CKinectV1::getBodyIndexFrame(Image& image, const std::function<Color(uint8)>& map) {
  if (bodyIndexBuffer_.empty() || !map) return false;
  MapInto(image, bodyIndexBuffer_, bodyIndexWidth_, bodyIndexHeight_, map);
  newBodyIndex_ = false;
  return true;
}

// Succeeds even when both slots are empty; callers must test each Optional.
bool CKinectV1::getBodies(Optional<KinectV1Body> (&out)[2]) {
  out[0] = bodies_[0];
  out[1] = bodies_[1];
  newBody_ = false;
  return true;
}

// Zero stands both for a level sensor and for a failed or impossible reading.
int32 CKinectV1::getElevation() {
  if (!started_) return 0;
  int32 degrees = 0;
  return Succeeded(sensor_->getElevation(degrees)) ? degrees : 0;
}

// Requests are limited to 27 degrees either way, so 40 becomes 27; the result of the move is not
// reported.
void CKinectV1::setElevation(int32 degrees) {
  if (!started_) return;
  sensor_->setElevation(std::clamp(degrees, -27, 27));
}

// The zero vector means that no reading was available.
Vec3 CKinectV1::getAccelerometer() {
  if (!started_ || !sensor_) return {};
  k1::Vector4 v;
  if (!Succeeded(sensor_->getAccelerometer(v))) return {};
  return ToVec3(v);
}

} // namespace tlv
