#pragma once
// The mixer's inner loops over blocks of samples: source formats to floats, the step of a voice
// at its own rate, the low-pass filter run on several channels side by side, and a voice's gain
// into the mix. Free functions over plain arrays; the voices keep their state.
#include <cstddef>
#include <span>

#include "core/Types.hpp"
#include "platform/audio/Mixer.hpp"
#include "platform/os/CpuId.hpp"

namespace tlv::platform::audio {

// The instructions a kernel may use: SSE2 everywhere, AVX, AVX2 or AVX-512 (F and DQ) where the
// processor runs them (FastestPath); every path gives the same samples. A kernel without a
// path of its own for one takes the next below it.
enum class SimdPath { Sse2, Avx, Avx2, Avx512 };
bool HasAvx512(const platform::CpuIdWords& words);
// The highest path the processor runs, or the limit below it.
SimdPath FastestPath();
// Keeps FastestPath at or below `highest` from now on, for every thread (Avx512: no limit), as
// when the whole mixer is run on each path in turn.
void LimitSimdPath(SimdPath highest);

// `samples` PCM16 samples to floats in [-1, 1).
void ConvertPcm16(const int16* from, std::size_t samples, float* to);

// Output frames of a voice played at its own rate, C channels a frame: frame i is
// previous + (current - previous) x 0 with previous = frame i of `from` and current the one
// after, the rounding of any other step.
template <uint32 C>
void StepAtRate(const float* from, uint32 frames, float* out);

// Output frames of a voice at another step (32.32 fixed point), C channels a frame: at
// position p = start + i x step, frame i is previous + (current - previous) x t with previous
// = frame p >> 32 of `from`, current the one after and t = p mod 1, to the float.
template <uint32 C>
void Interpolate(const float* from, uint64 start, uint64 step, uint32 frames, float* out,
                 SimdPath path = FastestPath());

// The coefficients of the state-variable low-pass (trapezoidal form) with these parameters.
struct FilterCoefficients {
  double a1 = 0, a2 = 0, a3 = 0;
};
FilterCoefficients LowPassCoefficients(const FilterParameters& parameters);

// One channel of a filtered voice: its samples (filtered in place) and its state. Where
// `sounding` is 0 the voice was silent: the sample stays 0 and the state waits.
struct FilterLane {
  float* samples = nullptr;
  uint32 stride = 1;               // floats from one sample of the channel to the next
  const uint8* sounding = nullptr; // one flag a frame; null: every frame sounds
  FilterCoefficients k;
  double* ic1 = nullptr;
  double* ic2 = nullptr;
};

// Lanes filtered together: each sample of a lane waits on the one before, so the lanes' chains
// run side by side.
constexpr std::size_t FilterWidth = 16;

// Filters `frames` samples of each lane (at most FilterWidth), in place.
void RunFilters(std::span<const FilterLane> lanes, uint32 frames, SimdPath path = FastestPath());

// Adds a voice of C channels to `mix` (stereo frames): left += gain[0][0] s0 + gain[0][1] s1,
// right alike (a mono voice has s1 = 0), nothing where `sounding` (null: every frame sounds)
// is 0. When one of them is not finite, mix is left as it was and the result is false.
// `scratch` holds frames x 2 floats.
template <uint32 C>
bool MixGain(const float* samples, const uint8* sounding, uint32 frames, const float (&gain)[2][2], float* mix,
             float* scratch, SimdPath path = FastestPath());

// A mastering voice's gain on its stereo frames, added to `out`: l = left x channels[0], r =
// right x channels[1], then left = (matrix[0] l + matrix[1] r) x volume and right = (matrix[2] l
// + matrix[3] r) x volume; out = (begin ? +0 : out) + those, and with `clamp` each sample of out
// then into [-1, 1] (NaN stays).
void MasterGain(const float* frames, uint32 count, const float (&channels)[2], const float (&matrix)[4], float volume,
                float* out, bool begin, bool clamp, SimdPath path = FastestPath());

// to[i] += from[i].
void AddSamples(float* to, const float* from, std::size_t count);

} // namespace tlv::platform::audio
