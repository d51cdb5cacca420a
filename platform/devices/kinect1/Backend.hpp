#pragma once
// The Kinect v1 sensor runtime: the narrow contract the component calls (shaped like the
// sensor runtime's own calls) and the table that picks a back end. Results are HRESULT-like:
// negative is a failure.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/BackendChoice.hpp"

namespace tlv::platform::kinect1 {

using Result = std::int32_t;
inline constexpr Result Ok = 0;
inline constexpr Result Fail = static_cast<Result>(0x80004005u);
inline constexpr Result Pending = static_cast<Result>(0x83010001u); // no frame ready

// Flags of initialize().
enum InitFlags : std::uint32_t {
  UsesDepthAndPlayerIndex = 0x01,
  UsesColor = 0x02,
  UsesSkeleton = 0x08,
  UsesDepth = 0x20,
};

enum class ImageType { DepthAndPlayerIndex = 0, Color = 1, Depth = 4 };
enum class Resolution { R80x60 = 0, R320x240 = 1, R640x480 = 2 };

inline constexpr std::uint32_t EnableNearMode = 0x20000;
inline constexpr std::uint32_t SkeletonInNearRange = 8;
inline constexpr std::uint32_t SkeletonSeatedSupport = 4;

constexpr int Width(Resolution r) { return r == Resolution::R80x60 ? 80 : r == Resolution::R320x240 ? 320 : 640; }
constexpr int Height(Resolution r) { return Width(r) * 3 / 4; }

// A manual-reset event: the back end raises it (from any thread), the component polls it.
class Signal {
public:
  void set() noexcept { raised_.store(true, std::memory_order_release); }
  void reset() noexcept { raised_.store(false, std::memory_order_release); }
  bool isSet() const noexcept { return raised_.load(std::memory_order_acquire); }

private:
  std::atomic<bool> raised_{false};
};

// The bytes of a taken frame; valid until the frame is released.
struct LockedFrame {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
};

inline constexpr std::size_t SkeletonCount = 6;
inline constexpr std::size_t JointCount = 20;

// Tracking state of a skeleton record: 0 not tracked, 1 position only, 2 tracked.
struct SkeletonData {
  std::int32_t trackingState = 0;
  std::uint32_t trackingId = 0;
  Vector4 position;
  std::array<Vector4, JointCount> joints{};
  std::array<std::int32_t, JointCount> jointStates{}; // 0 not tracked, 1 inferred, 2 tracked
};

struct SkeletonFrame {
  std::int64_t timestamp = 0;
  std::uint32_t frameNumber = 0;
  std::array<SkeletonData, SkeletonCount> skeletons{};
};

using StreamHandle = int; // 0 is none

class Sensor {
public:
  virtual ~Sensor() = default;

  virtual Result initialize(std::uint32_t flags) = 0;
  virtual void shutdown() = 0;
  // The stream raises `ready` whenever a frame waits; it stays raised until the frames are taken.
  virtual Result openImageStream(ImageType type, Resolution resolution, std::uint32_t frameFlags,
                                 std::uint32_t frameLimit, Signal* ready, StreamHandle& stream) = 0;
  virtual Result setImageFrameFlags(StreamHandle stream, std::uint32_t flags) = 0;
  virtual Result getNextFrame(StreamHandle stream, std::uint32_t waitMs, LockedFrame& frame) = 0;
  virtual Result releaseFrame(StreamHandle stream) = 0;
  virtual Result setElevation(std::int32_t degrees) = 0;
  virtual Result getElevation(std::int32_t& degrees) = 0;
  virtual Result skeletonTrackingEnable(Signal* ready, std::uint32_t flags) = 0;
  virtual Result setTrackedSkeletons(const std::uint32_t ids[2]) = 0;
  virtual Result getNextSkeletonFrame(std::uint32_t waitMs, SkeletonFrame& frame) = 0;
  virtual Result transformSmooth(SkeletonFrame& frame) = 0;
  // In g units.
  virtual Result getAccelerometer(Vector4& reading) = 0;
};

enum class LoadResult { NoLibrary, NoEntryPoints, Loaded };

class Runtime {
public:
  virtual ~Runtime() = default;
  virtual LoadResult load() = 0;
  virtual Result sensorCount(int& count) = 0;
  virtual Result createSensor(int index, std::unique_ptr<Sensor>& sensor) = 0;
};

using BackendEntry = platform::BackendEntry<Runtime>;

// "freenect" (libfreenect, opened by soname), then "fake" (only by name).
std::span<const BackendEntry> Backends();

// The installed double, else the runtime TLV_KINECT1_BACKEND names, else the first entry that
// starts. Null, logged as an error, for an unknown name or a named runtime that does not start.
BackendPtr<Runtime> CreateBackend();

} // namespace tlv::platform::kinect1
