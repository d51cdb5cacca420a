#pragma once
// The Kinect v2 runtime: sensor, frame readers, frames, bodies and the coordinate mapper, as the
// component calls them, and the table that picks a back end. Results are HRESULT-like: negative
// is a failure.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/BackendChoice.hpp"

namespace tlv::platform::kinect2 {

using Result = std::int32_t;
inline constexpr Result Ok = 0;
inline constexpr Result Fail = static_cast<Result>(0x80004005u);
inline constexpr Result Pending = static_cast<Result>(0x8000000Au); // no new frame

enum class Source { Color = 0, Depth, BodyIndex, Body, Infrared, Audio };
inline constexpr std::size_t SourceCount = 6;
inline constexpr std::size_t BodyCount = 6;
inline constexpr std::size_t JointCount = 25;
inline constexpr std::int32_t ColorImageFormatRgba = 1;

struct FrameDescription {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct CameraSpacePoint {
  float x = 0, y = 0, z = 0;
};
struct ColorSpacePoint {
  float x = 0, y = 0;
};
struct DepthSpacePoint {
  float x = 0, y = 0;
};
struct PointF {
  float x = 0, y = 0;
};

struct Joint {
  std::int32_t type = 0;
  CameraSpacePoint position;
  std::int32_t trackingState = 0; // 0 not tracked, 1 inferred, 2 tracked
};

class Body {
public:
  virtual ~Body() = default;
  virtual Result isTracked(bool& tracked) = 0;
  virtual Result getJoints(std::uint32_t count, Joint* joints) = 0;
  virtual Result handLeftState(std::int32_t& state) = 0;
  virtual Result handLeftConfidence(std::int32_t& confidence) = 0;
  virtual Result handRightState(std::int32_t& state) = 0;
  virtual Result handRightConfidence(std::int32_t& confidence) = 0;
  virtual Result lean(PointF& amount) = 0;
};

// One acquired frame of any source; each source answers the calls of its kind and fails the
// others.
class Frame {
public:
  virtual ~Frame() = default;
  virtual Result relativeTime(std::int64_t& time) = 0;
  virtual Result frameDescription(FrameDescription& d) = 0;
  // Colour.
  virtual Result rawColorImageFormat(std::int32_t& format) = 0;
  virtual Result copyConvertedFrameDataToArray(std::uint32_t bytes, std::uint8_t* out, std::int32_t format) = 0;
  // Depth.
  virtual Result depthMinReliableDistance(std::uint16_t& mm) = 0;
  virtual Result depthMaxReliableDistance(std::uint16_t& mm) = 0;
  // Depth (uint16), body index (uint8), infrared (uint16): `count` elements.
  virtual Result copyFrameDataToArray(std::uint32_t count, void* out) = 0;
  // Bodies: creates the missing bodies and refreshes all.
  virtual Result getAndRefreshBodyData(std::array<std::unique_ptr<Body>, BodyCount>& bodies) = 0;
  // Audio: the beam frame list opens a beam frame, which gives a sub-frame with the beam.
  virtual Result openAudioBeamFrame(std::uint32_t index, std::unique_ptr<Frame>& frame) = 0;
  virtual Result getSubFrame(std::uint32_t index, std::unique_ptr<Frame>& frame) = 0;
  virtual Result beamAngle(float& radians) = 0;
  virtual Result beamAngleConfidence(float& confidence) = 0;
};

class Reader {
public:
  virtual ~Reader() = default;
  // The latest frame (for audio, the latest beam frame list); Pending when none is new.
  virtual Result acquireLatestFrame(std::unique_ptr<Frame>& frame) = 0;
  virtual Result setPaused(bool paused) = 0;
};

class CoordinateMapper {
public:
  virtual ~CoordinateMapper() = default;
  virtual Result mapCameraPointToColorSpace(const CameraSpacePoint& p, ColorSpacePoint& out) = 0;
  virtual Result mapCameraPointToDepthSpace(const CameraSpacePoint& p, DepthSpacePoint& out) = 0;
};

class Sensor {
public:
  virtual ~Sensor() = default;
  virtual Result open() = 0;
  virtual Result close() = 0;
  virtual Result isAvailable(bool& available) = 0;
  // The source's reader (the audio beam reader for Audio).
  virtual Result openReader(Source source, std::unique_ptr<Reader>& reader) = 0;
  // Owned by the sensor.
  virtual Result coordinateMapper(CoordinateMapper*& mapper) = 0;
};

enum class LoadResult { NoLibrary, NoEntryPoint, Loaded };

class Runtime {
public:
  virtual ~Runtime() = default;
  virtual LoadResult load() = 0;
  virtual Result getDefaultSensor(std::unique_ptr<Sensor>& sensor) = 0;
};

using BackendEntry = platform::BackendEntry<Runtime>;

// "unavailable" (no Kinect v2 runtime exists for Linux), then "fake" (only by name).
std::span<const BackendEntry> Backends();

// The installed double, else the runtime TLV_KINECT2_BACKEND names, else the first entry that
// starts. Null, logged as an error, for an unknown name or a named runtime that does not start.
BackendPtr<Runtime> CreateBackend();

} // namespace tlv::platform::kinect2
