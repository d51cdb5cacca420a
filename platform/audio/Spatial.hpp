#pragma once
// The 3D calculator: from a listener and a mono emitter, the output matrix, delays, direct
// low-pass coefficient and Doppler ratio of the emitter's voice. Left-handed, +Y up; the
// listener faces its front vector.
//
// Our own model: distance gain min(1, curveDistanceScaler / distance); constant-power pan by
// the emitter's direction in the listener's frame; a low-pass coefficient 1 / (1 + d / (4 s))
// (1 at the listener, falling with distance d over the scaler s); Doppler
// (c - v_listener) / (c - v_emitter), both velocities along the emitter-to-listener line.
#include "core/Types.hpp"
#include "platform/audio/Result.hpp"

namespace tlv::platform::audio {

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

struct Listener3D {
  Vector3 orientFront{0, 0, 1};
  Vector3 orientTop{0, 1, 0};
  Vector3 position;
  Vector3 velocity;
};

struct Emitter3D {
  Vector3 orientFront{0, 0, 1};
  Vector3 orientTop{0, 1, 0};
  Vector3 position;
  Vector3 velocity;
  uint32 channelCount = 1;
  float curveDistanceScaler = 1.0f;
  float dopplerScaler = 1.0f;
};

struct Instance3D {
  uint32 channelMask = 0;
  uint32 channels = 0;
  float speedOfSound = 0;
};

constexpr uint32 Calculate3DMatrix = 0x1;
constexpr uint32 Calculate3DDelay = 0x2;
constexpr uint32 Calculate3DLpfDirect = 0x4;
constexpr uint32 Calculate3DDoppler = 0x20;

struct DspSettings {
  float* matrixCoefficients = nullptr; // srcChannelCount x dstChannelCount, [dst * src + s]
  float* delayTimes = nullptr;         // ms, one per destination channel
  uint32 srcChannelCount = 1;
  uint32 dstChannelCount = 2;
  float lpfDirectCoefficient = 1.0f;
  float dopplerFactor = 1.0f;
  float emitterToListenerDistance = 0.0f;
};

// InvalidArg for a mask other than stereo or a speed of sound that is not positive.
Result Initialize3D(uint32 channelMask, float speedOfSound, Instance3D& instance);

// Fills what `flags` asks for. InvalidArg for a mono-only emitter mismatch or missing buffers.
Result Calculate3D(const Instance3D& instance, const Listener3D& listener, const Emitter3D& emitter, uint32 flags,
                   DspSettings& settings);

} // namespace tlv::platform::audio
