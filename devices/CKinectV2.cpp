/*
 * Polls a Kinect v2 sensor through a platform backend. The first successful start() opens the
 * sensor, all six readers and the coordinate mapper together; after that, sources are only paused
 * and resumed. update() asks each enabled reader for its latest frame, and a source's stored data
 * is replaced only once its new frame has been read. Getters serve the stored data and clear the
 * source's new flag. One index per source ties together the readers, the flags and the bits given
 * to start().
 */
#include "devices/CKinectV2.hpp"

#include <cstring>

#include "platform/devices/kinect2/Backend.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace k2 = platform::kinect2;

namespace {

// Negative results are failures; zero and positive ones are successes.
bool Succeeded(k2::Result r) { return r >= 0; }

void Info(const char16_t* text) { Logger::Write(LogLevel::Info, String(text)); }
void Fail(const char16_t* text) { Logger::Write(LogLevel::Fail, String(text)); }

// A frame size the runtime reports, checked before anything is sized from it.
bool Plausible(const k2::FrameDescription& d) {
  return d.width > 0 && d.height > 0 && d.width <= Image::MaxSide && d.height <= Image::MaxSide;
}

// Ordered like SourceIndex in the header, since the same index picks the source, its reader and
// its start() bit.
constexpr k2::Source Sources[6] = {k2::Source::Color, k2::Source::Depth,    k2::Source::BodyIndex,
                                   k2::Source::Body,  k2::Source::Infrared, k2::Source::Audio};

// An empty buffer means that no frame has arrived yet. `map` must be testable as a bool, as
// std::function is, and is called once per pixel.
template <class T, class F>
bool MapFrame(const Array<T>& buffer, int32 w, int32 h, Image& image, const F& map) {
  if (buffer.empty() || !map) return false;
  image.resize(w, h);
  Color* px = image.data();
  for (std::size_t i = 0; i < buffer.size() && i < image.numPixels(); ++i) px[i] = map(buffer[i]);
  return true;
}

// Compares sizes before mapping, so a texture that does not match costs no per-pixel work. An
// empty texture is accepted at any size; `image` is staging memory reused between calls.
template <class T, class F>
bool MapTexture(const Array<T>& buffer, int32 w, int32 h, Image& image, DynamicTexture& texture, const F& map) {
  if (buffer.empty() || !map) return false;
  if (!texture.isEmpty() && texture.size() != Size{w, h}) return false;
  MapFrame(buffer, w, h, image, map);
  return texture.fill(image);
}

} // namespace

CKinectV2::CKinectV2() : runtime_(k2::CreateBackend()) {}

// Closes the sensor first, then lets go of everything obtained from it, and frees the sensor last.
// The mapper is only forgotten, not deleted, because this class does not own it.
CKinectV2::~CKinectV2() {
  if (sensor_) sensor_->close();
  for (auto& r : readers_) r.reset();
  mapper_ = nullptr;
  for (auto& b : bodyObjects_) b.reset();
  sensor_.reset();
}

// Loads the runtime without touching a sensor. `loaded_` is set on success alone and guards every
// later use of `runtime_`, which may be null.
bool CKinectV2::init() {
  const k2::LoadResult r = runtime_ ? runtime_->load() : k2::LoadResult::NoLibrary;
  if (r == k2::LoadResult::NoLibrary) {
    Info(u"Kinect v2 は使用できません。");
    return false;
  }
  if (r == k2::LoadResult::NoEntryPoint) {
    Fail(u"Kinect v2: GetDefaultKinectSensor のロードに失敗しました。");
    Info(u"Kinect v2 は使用できません。");
    return false;
  }
  loaded_ = true;
  Info(u"Kinect v2 を使用できます。");
  return true;
}

// Answers two different questions. Before the readers are open it tells whether a default sensor
// object can be had, and keeps that object for openReaders(). Afterwards it asks the sensor for
// its current state, and a failed query counts as unavailable.
bool CKinectV2::isAvailable() {
  if (!loaded_) return false;
  if (!opened_) {
    if (sensor_) return true;
    std::unique_ptr<k2::Sensor> sensor;
    if (!Succeeded(runtime_->getDefaultSensor(sensor)) || !sensor) return false;
    sensor_ = std::move(sensor);
    return true;
  }
  bool available = false;
  if (!Succeeded(sensor_->isAvailable(available))) available = false;
  available_ = available;
  return available;
}

// All or nothing from the caller's view: `opened_` becomes true only after the sensor, six readers
// and mapper are all present. A failure on the way leaves it false, so a later call runs the steps
// again with the sensor object already held.
bool CKinectV2::openReaders() {
  if (opened_) return true;
  if (!loaded_) return false;
  if (!sensor_) {
    std::unique_ptr<k2::Sensor> sensor;
    if (!Succeeded(runtime_->getDefaultSensor(sensor)) || !sensor) {
      Info(u"Kinect v2 センサーを使用できません。");
      return false;
    }
    sensor_ = std::move(sensor);
  }
  Info(u"Kinect v2 センサーを使用できます。");
  if (!Succeeded(sensor_->open())) {
    Fail(u"IKinectSensor::Open() に失敗しました。");
    return false;
  }
  for (int i : {Color_, Depth_, BodyIndex_}) {
    if (!Succeeded(sensor_->openReader(Sources[i], readers_[i])) || !readers_[i]) return false;
  }
  if (!Succeeded(sensor_->coordinateMapper(mapper_)) || !mapper_) return false;
  for (int i : {Body_, Infrared_, Audio_}) {
    if (!Succeeded(sensor_->openReader(Sources[i], readers_[i])) || !readers_[i]) return false;
  }
  // From here on every reader and the mapper are non-null, which update() and start() rely on.
  opened_ = true;
  return true;
}

// Bit i of `flags` stands for source i, so 0x05 turns on colour and body index and leaves the
// other four off. Once the readers are open, a further call just switches sources to match the new
// flags.
bool CKinectV2::start(uint32 flags) {
  if (opened_) {
    for (int i = 0; i < 6; ++i) setEnabled(static_cast<SourceIndex>(i), (flags >> i) & 1);
    return true;
  }
  if (!openReaders()) return false;
  for (int i = 0; i < 6; ++i) {
    // Readers are treated as running once opened, so only the unwanted ones need a call;
    // `enabled_` is still false for those.
    if ((flags >> i) & 1)
      enabled_[i] = true;
    else
      readers_[i]->setPaused(true);
  }
  return true;
}

// Fails before the readers exist. The reader is called only on a real change, and the flag follows
// only if that call succeeded, so `enabled_` does not run ahead of the reader.
bool CKinectV2::setEnabled(SourceIndex s, bool wish) {
  if (!readers_[s]) return false;
  if (wish != enabled_[s]) {
    if (!Succeeded(readers_[s]->setPaused(!wish))) return false;
    enabled_[s] = wish;
  }
  return true;
}

// Skips the whole frame while the sensor is unavailable; stored data and new flags then stay as
// they were.
void CKinectV2::update() {
  if (!opened_ || !isAvailable()) return;
  if (enabled_[Color_]) updateColor();
  if (enabled_[Depth_]) updateBuffer(Depth_, depthBuffer_, depthWidth_, depthHeight_, true);
  if (enabled_[BodyIndex_]) updateBuffer(BodyIndex_, bodyIndexBuffer_, bodyIndexWidth_, bodyIndexHeight_, false);
  if (enabled_[Body_]) updateBodies();
  if (enabled_[Infrared_]) updateBuffer(Infrared_, infraredBuffer_, infraredWidth_, infraredHeight_, false);
  if (enabled_[Audio_]) updateAudio();
}

// Having no new frame is normal and simply returns, leaving the last image and its flag alone.
void CKinectV2::updateColor() {
  std::unique_ptr<k2::Frame> frame;
  if (!Succeeded(readers_[Color_]->acquireLatestFrame(frame)) || !frame) return;
  int64 time = 0;
  k2::FrameDescription d;
  // The raw format is requested only as a check that the frame answers; its value is not used, as
  // the copy below converts to RGBA in any case.
  int32 raw = 0;
  if (!Succeeded(frame->relativeTime(time)) || !Succeeded(frame->frameDescription(d)) ||
      !Succeeded(frame->rawColorImageFormat(raw)) || !Plausible(d))
    return;
  // Converted into a fresh image, so that a failed copy leaves the last frame as it was.
  Image next(d.width, d.height);
  // Confirms that the image really got its full size before the runtime writes into it. The
  // widening to size_t comes before the multiplication, which keeps the product from overflowing
  // int32.
  if (next.numPixels() != static_cast<std::size_t>(d.width) * d.height) return;
  if (!Succeeded(frame->copyConvertedFrameDataToArray(static_cast<uint32>(next.sizeBytes()),
                                                      reinterpret_cast<uint8*>(next.data()), k2::ColorImageFormatRgba)))
    return;
  colorWidth_ = d.width;
  colorHeight_ = d.height;
  colorImage_ = std::move(next);
  new_[Color_] = true;
}

// Shared by depth, body index and infrared. The frame is copied into a new array that is swapped
// in on success, so a failure at any step leaves the previous buffer together with its width and
// height.
template <class T>
void CKinectV2::updateBuffer(SourceIndex s, Array<T>& buffer, int32& width, int32& height, bool reliableDistances) {
  std::unique_ptr<k2::Frame> frame;
  if (!Succeeded(readers_[s]->acquireLatestFrame(frame)) || !frame) return;
  int64 time = 0;
  k2::FrameDescription d;
  if (!Succeeded(frame->relativeTime(time)) || !Succeeded(frame->frameDescription(d))) return;
  // The two distances are not stored; a depth frame that cannot report them is dropped.
  if (reliableDistances) {
    uint16 nearest = 0, farthest = 0;
    if (!Succeeded(frame->depthMinReliableDistance(nearest)) || !Succeeded(frame->depthMaxReliableDistance(farthest)))
      return;
  }
  if (!Plausible(d)) return;
  const std::size_t count = static_cast<std::size_t>(d.width) * d.height;
  Array<T> next(count);
  // The capacity is given in elements here, while the colour copy takes bytes: 512x424 passes
  // 217088 even for 16-bit samples.
  if (!Succeeded(frame->copyFrameDataToArray(static_cast<uint32>(count), next.data()))) return;
  // The old contents move into `next` and are freed on return. The Array object stays the same,
  // but pointers to its elements taken earlier no longer lead to the current frame.
  buffer.swap(next);
  width = d.width;
  height = d.height;
  new_[s] = true;
}

// Refreshes the runtime's body objects, which are kept between frames, and converts the tracked
// ones. Slot i comes from body object i, so gaps between occupied slots are normal.
void CKinectV2::updateBodies() {
  std::unique_ptr<k2::Frame> frame;
  if (!Succeeded(readers_[Body_]->acquireLatestFrame(frame)) || !frame) return;
  if (!Succeeded(frame->getAndRefreshBodyData(bodyObjects_))) return;
  // Cleared only after the refresh succeeded; until then the previous bodies remain readable.
  for (auto& b : bodies_) b.reset();
  for (std::size_t i = 0; i < 6; ++i) {
    k2::Body* body = bodyObjects_[i].get();
    bool tracked = false;
    if (!body || !Succeeded(body->isTracked(tracked)) || !tracked) continue;
    std::array<k2::Joint, k2::JointCount> joints{};
    // Joints are fetched before the slot is filled, so a body whose joints cannot be read leaves
    // its slot empty.
    if (!Succeeded(body->getJoints(k2::JointCount, joints.data()))) continue;
    KinectV2Body& out = bodies_[i].emplace();
    for (std::size_t j = 0; j < k2::JointCount; ++j) {
      const k2::CameraSpacePoint& p = joints[j].position;
      KinectV2Joint& joint = out.joints[j];
      joint.position = {p.x, p.y, p.z};
      joint.state = joints[j].trackingState;
      k2::ColorSpacePoint c;
      k2::DepthSpacePoint dp;
      // Each projection stands alone: if one fails, that joint keeps its default pixel position
      // and the rest is still filled in.
      if (Succeeded(mapper_->mapCameraPointToColorSpace(p, c))) joint.colorPos = {c.x, c.y};
      if (Succeeded(mapper_->mapCameraPointToDepthSpace(p, dp))) joint.depthPos = {dp.x, dp.y};
    }
    // The results of these calls are not checked, so the zeros stand in wherever a call writes
    // nothing.
    int32 leftState = 0, leftConfidence = 0, rightState = 0, rightConfidence = 0;
    k2::PointF lean;
    body->handLeftState(leftState);
    body->handLeftConfidence(leftConfidence);
    body->handRightState(rightState);
    body->handRightConfidence(rightConfidence);
    body->lean(lean);
    out.leftHandState = leftState;
    out.rightHandState = rightState;
    // Confidence 1 is the high level; any other value is reported as not high.
    out.leftHandHighConfidence = leftConfidence == 1;
    out.rightHandHighConfidence = rightConfidence == 1;
    out.lean = {lean.x, lean.y};
  }
  new_[Body_] = true;
}

// Walks from the beam list to beam 0 and its subframe 0. The pointers are declared parent first,
// so they are released in the reverse order: subframe, beam, list.
void CKinectV2::updateAudio() {
  std::unique_ptr<k2::Frame> list, beam, sub;
  float angle = 0, confidence = 0;
  if (!Succeeded(readers_[Audio_]->acquireLatestFrame(list)) || !list) return;
  if (!Succeeded(list->openAudioBeamFrame(0, beam)) || !beam) return;
  if (!Succeeded(beam->getSubFrame(0, sub)) || !sub) return;
  if (!Succeeded(sub->beamAngle(angle)) || !Succeeded(sub->beamAngleConfidence(confidence))) return;
  // Stored only after both values were read, so angle and confidence come from the same subframe.
  beamAngle_ = angle;
  beamConfidence_ = confidence;
  new_[Audio_] = true;
}

// The flag is cleared once the sizes agree, before fill() reports its result.
bool CKinectV2::getColorFrame(DynamicTexture& texture) {
  if (colorImage_.isEmpty()) return false;
  if (!texture.isEmpty() && texture.size() != colorImage_.size()) return false;
  new_[Color_] = false;
  return texture.fill(colorImage_);
}

bool CKinectV2::getColorFrame(Image& image) {
  if (colorImage_.isEmpty()) return false;
  image = colorImage_;
  new_[Color_] = false;
  return true;
}

// Here the flag is cleared only after mapping and filling both succeeded, so a failed call can be
// repeated for the same frame.
bool CKinectV2::getDepthFrame(DynamicTexture& texture, const std::function<Color(uint16)>& map) {
  if (!MapTexture(depthBuffer_, depthWidth_, depthHeight_, depthImage_, texture, map)) return false;
  new_[Depth_] = false;
  return true;
}

bool CKinectV2::getDepthFrame(Image& image, const std::function<Color(uint16)>& map) {
  if (!MapFrame(depthBuffer_, depthWidth_, depthHeight_, image, map)) return false;
  new_[Depth_] = false;
  return true;
}

bool CKinectV2::getBodyIndexFrame(DynamicTexture& texture, const std::function<Color(uint8)>& map) {
  if (!MapTexture(bodyIndexBuffer_, bodyIndexWidth_, bodyIndexHeight_, bodyIndexImage_, texture, map)) return false;
  new_[BodyIndex_] = false;
  return true;
}

bool CKinectV2::getBodyIndexFrame(Image& image, const std::function<Color(uint8)>& map) {
  if (!MapFrame(bodyIndexBuffer_, bodyIndexWidth_, bodyIndexHeight_, image, map)) return false;
  new_[BodyIndex_] = false;
  return true;
}

bool CKinectV2::getInfraredFrame(DynamicTexture& texture, const std::function<Color(uint16)>& map) {
  if (!MapTexture(infraredBuffer_, infraredWidth_, infraredHeight_, infraredImage_, texture, map)) return false;
  new_[Infrared_] = false;
  return true;
}

bool CKinectV2::getInfraredFrame(Image& image, const std::function<Color(uint16)>& map) {
  if (!MapFrame(infraredBuffer_, infraredWidth_, infraredHeight_, image, map)) return false;
  new_[Infrared_] = false;
  return true;
}

// Copies all six slots, empty ones included, and returns true even if no body frame has come in.
bool CKinectV2::getBodies(Optional<KinectV2Body> (&out)[6]) {
  for (int i = 0; i < 6; ++i) out[i] = bodies_[i];
  new_[Body_] = false;
  return true;
}

// Returns true even before the first beam, when both values are still 0; hasNewAudioBeam() tells
// whether one has arrived.
bool CKinectV2::getAudioBeam(KinectV2AudioBeam& out) {
  out = {beamAngle_, beamConfidence_};
  new_[Audio_] = false;
  return true;
}

} // namespace tlv
