/*
 * Turns the positions and velocities of a listener and a mono emitter into stereo levels, delays,
 * a low-pass coefficient and a Doppler ratio. Initialize3D must fill the instance first, since
 * Calculate3D takes its channel count and speed of sound from it. Flags choose which results are
 * written; the distance is written on every successful call. Nothing is kept between calls.
 */
#include "platform/audio/Spatial.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "platform/audio/Mixer.hpp"

namespace tlv::platform::audio {

namespace {

Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const Vector3& v) { return std::sqrt(dot(v, v)); }
// A zero vector stays zero, so coincident positions or an unset orientation never divide by zero.
Vector3 normalized(const Vector3& v) {
  const float l = length(v);
  return l > 0 ? Vector3{v.x / l, v.y / l, v.z / l} : Vector3{};
}

} // namespace

Result Initialize3D(uint32 channelMask, float speedOfSound, Instance3D& instance) {
  // The negated comparison also rejects NaN.
  if (channelMask != StereoChannelMask || !(speedOfSound > 0.0f) || !std::isfinite(speedOfSound))
    return Result::InvalidArg;
  instance = {channelMask, static_cast<uint32>(std::popcount(channelMask)), speedOfSound};
  return Result::Ok;
}

Result Calculate3D(const Instance3D& instance, const Listener3D& listener, const Emitter3D& emitter, uint32 flags,
                   DspSettings& settings) {
  if (instance.channels != 2 || emitter.channelCount != 1 || settings.srcChannelCount != 1 ||
      settings.dstChannelCount != instance.channels)
    return Result::InvalidArg;
  if ((flags & Calculate3DMatrix) && !settings.matrixCoefficients) return Result::InvalidArg;
  if ((flags & Calculate3DDelay) && !settings.delayTimes) return Result::InvalidArg;

  const Vector3 toEmitter = emitter.position - listener.position;
  const float distance = length(toEmitter);
  const float scaler = emitter.curveDistanceScaler > 0 ? emitter.curveDistanceScaler : 1.0f;
  settings.emitterToListenerDistance = distance;

  if (flags & Calculate3DMatrix) {
    const float gain = distance > scaler ? scaler / distance : 1.0f;
    const Vector3 front = normalized(listener.orientFront);
    // Top cross front gives right in left-handed axes: (0,1,0) and (0,0,1) give (1,0,0).
    const Vector3 right = normalized(cross(listener.orientTop, listener.orientFront));
    const float x = dot(toEmitter, right), z = dot(toEmitter, front);
    // Height is left out, so an emitter straight overhead pans to the centre.
    const float planar = std::sqrt(x * x + z * z);
    const float pan = planar > 0 ? x / planar : 0.0f; // -1 left .. 1 right
    // Constant-power pan: -1 gives levels 1 and 0, 0 gives about 0.707 each, 1 gives 0 and 1.
    const float angle = (pan + 1.0f) * static_cast<float>(std::numbers::pi / 4);
    settings.matrixCoefficients[0] = gain * std::cos(angle);
    settings.matrixCoefficients[1] = gain * std::sin(angle);
  }
  if (flags & Calculate3DDelay) {
    const float ms = distance / instance.speedOfSound * 1000.0f;
    settings.delayTimes[0] = ms;
    settings.delayTimes[1] = ms;
  }
  // 1 at the listener, falling to 0.5 at four scaler lengths.
  if (flags & Calculate3DLpfDirect) settings.lpfDirectCoefficient = 1.0f / (1.0f + distance / (4.0f * scaler));
  if (flags & Calculate3DDoppler) {
    float factor = 1.0f;
    if (distance > 0) {
      const Vector3 u = normalized(listener.position - emitter.position); // emitter to listener
      const float c = instance.speedOfSound;
      // Capping both speeds below c keeps the numerator and divisor positive.
      const float limit = c * 0.99f;
      const float ve = std::min(dot(emitter.velocity, u) * emitter.dopplerScaler, limit);
      const float vl = std::min(dot(listener.velocity, u) * emitter.dopplerScaler, limit);
      // An emitter approaching at 34 with c = 340 gives 340 / 306, about 1.11.
      factor = (c - vl) / (c - ve);
    }
    settings.dopplerFactor = std::clamp(factor, MinFrequencyRatio, MaxFrequencyRatio);
  }
  return Result::Ok;
}

} // namespace tlv::platform::audio
