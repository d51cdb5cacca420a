#include "platform/audio/MixKernels.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace tlv::platform::audio {

void ConvertPcm16(const int16* from, std::size_t samples, float* to) {
  for (std::size_t i = 0; i < samples; ++i) to[i] = from[i] * (1.0f / 32768.0f);
}

template <uint32 C>
void StepAtRate(const float* before, const float* from, uint32 frames, float* out) {
  if (frames == 0) return;
  for (uint32 c = 0; c < C; ++c) out[c] = before[c] + (from[c] - before[c]) * 0.0f;
  const std::size_t n = std::size_t{frames} * C;
  for (std::size_t i = C; i < n; ++i) out[i] = from[i - C] + (from[i] - from[i - C]) * 0.0f;
}
template void StepAtRate<1>(const float*, const float*, uint32, float*);
template void StepAtRate<2>(const float*, const float*, uint32, float*);

FilterCoefficients LowPassCoefficients(const FilterParameters& p) {
  const double g = std::tan(std::asin(p.frequency * 0.5));
  const double k = p.oneOverQ;
  FilterCoefficients c;
  c.a1 = 1.0 / (1.0 + g * (g + k));
  c.a2 = g * c.a1;
  c.a3 = g * c.a2;
  return c;
}

namespace {

// Two lanes in one SSE2 register; FilterWidth lanes are Pairs of them.
using Double2 = __m128d;
constexpr std::size_t Pairs = FilterWidth / 2;
constexpr uint32 StageFrames = 64; // samples of every lane staged at a time

struct Lanes {
  Double2 pair[Pairs];
};

// v where |v| >= 1e-30 (or NaN), +0 below.
Double2 flushTiny(Double2 v, Double2 absMask, Double2 tiny) {
  return _mm_andnot_pd(_mm_cmplt_pd(_mm_and_pd(v, absMask), tiny), v);
}
Double2 select(Double2 mask, Double2 a, Double2 b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }

// The filter over `frames` staged samples; with Gaps, only where `sounding` is set.
template <bool Gaps>
void filterStage(Lanes* stage, const Lanes* sounding, uint32 frames, const Lanes (&a)[3], Lanes& state1,
                 Lanes& state2) {
  const Double2 tiny = _mm_set1_pd(1e-30);
  const Double2 absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  Lanes ic1 = state1, ic2 = state2; // in registers through the loop
  for (uint32 i = 0; i < frames; ++i) {
#pragma GCC unroll 4
    for (std::size_t p = 0; p < Pairs; ++p) {
      const Double2 v3 = stage[i].pair[p] - ic2.pair[p];
      const Double2 v1 = a[0].pair[p] * ic1.pair[p] + a[1].pair[p] * v3;
      const Double2 v2 = ic2.pair[p] + a[1].pair[p] * ic1.pair[p] + a[2].pair[p] * v3;
      // State below 1e-30 is dropped, so a silent input never leaves it among the denormals.
      const Double2 next1 = flushTiny(2 * v1 - ic1.pair[p], absMask, tiny);
      const Double2 next2 = flushTiny(2 * v2 - ic2.pair[p], absMask, tiny);
      if constexpr (Gaps) {
        const Double2 on = sounding[i].pair[p];
        ic1.pair[p] = select(on, next1, ic1.pair[p]);
        ic2.pair[p] = select(on, next2, ic2.pair[p]);
        stage[i].pair[p] = _mm_and_pd(on, v2);
      } else {
        ic1.pair[p] = next1;
        ic2.pair[p] = next2;
        stage[i].pair[p] = v2;
      }
    }
  }
  state1 = ic1;
  state2 = ic2;
}

} // namespace

void RunFilters(std::span<const FilterLane> lanes, uint32 frames) {
  const std::size_t n = std::min(lanes.size(), FilterWidth);
  Lanes a[3] = {}, ic1{}, ic2{};
  bool gaps = false;
  for (std::size_t l = 0; l < n; ++l) {
    a[0].pair[l / 2][l % 2] = lanes[l].k.a1;
    a[1].pair[l / 2][l % 2] = lanes[l].k.a2;
    a[2].pair[l / 2][l % 2] = lanes[l].k.a3;
    ic1.pair[l / 2][l % 2] = *lanes[l].ic1;
    ic2.pair[l / 2][l % 2] = *lanes[l].ic2;
    gaps |= lanes[l].sounding != nullptr;
  }
  std::array<Lanes, StageFrames> stage{};
  const double allOnes = std::bit_cast<double>(~uint64{0});
  std::array<Lanes, StageFrames> sounding{};
  for (uint32 at = 0; at < frames; at += StageFrames) {
    const uint32 count = std::min(StageFrames, frames - at);
    for (std::size_t l = 0; l < n; ++l) {
      const float* s = lanes[l].samples + std::size_t{at} * lanes[l].stride;
      for (uint32 i = 0; i < count; ++i) stage[i].pair[l / 2][l % 2] = s[std::size_t{i} * lanes[l].stride];
      if (!gaps) continue;
      const uint8* flags = lanes[l].sounding;
      for (uint32 i = 0; i < count; ++i) sounding[i].pair[l / 2][l % 2] = !flags || flags[at + i] ? allOnes : 0.0;
    }
    if (gaps)
      filterStage<true>(stage.data(), sounding.data(), count, a, ic1, ic2);
    else
      filterStage<false>(stage.data(), nullptr, count, a, ic1, ic2);
    for (std::size_t l = 0; l < n; ++l) {
      float* s = lanes[l].samples + std::size_t{at} * lanes[l].stride;
      for (uint32 i = 0; i < count; ++i)
        s[std::size_t{i} * lanes[l].stride] = static_cast<float>(stage[i].pair[l / 2][l % 2]);
    }
  }
  for (std::size_t l = 0; l < n; ++l) {
    *lanes[l].ic1 = ic1.pair[l / 2][l % 2];
    *lanes[l].ic2 = ic2.pair[l / 2][l % 2];
  }
}

template <uint32 C>
bool ApplyGain(const float* samples, const uint8* sounding, uint32 frames, const float (&gain)[2][2], float* out) {
  const float g00 = gain[0][0], g01 = gain[0][1], g10 = gain[1][0], g11 = gain[1][1];
  // A mono voice's second channel is silence: its terms are the same for every frame.
  const float silentLeft = g01 * 0.0f, silentRight = g11 * 0.0f;
  uint32 i = 0;
  if constexpr (C == 1) {
    // Four frames a step: each sample twice, times (left, right) gains.
    const __m128 g = _mm_setr_ps(g00, g10, g00, g10), z = _mm_setr_ps(silentLeft, silentRight, silentLeft, silentRight);
    for (; i + 4 <= frames; i += 4) {
      const __m128 s = _mm_loadu_ps(samples + i);
      _mm_storeu_ps(out + i * 2, _mm_add_ps(_mm_mul_ps(g, _mm_unpacklo_ps(s, s)), z));
      _mm_storeu_ps(out + i * 2 + 4, _mm_add_ps(_mm_mul_ps(g, _mm_unpackhi_ps(s, s)), z));
    }
    for (; i < frames; ++i) {
      out[i * 2] = g00 * samples[i] + silentLeft;
      out[i * 2 + 1] = g10 * samples[i] + silentRight;
    }
  } else {
    // Two frames a step: (l, r) x (g00, g11) + (r, l) x (g01, g10).
    const __m128 same = _mm_setr_ps(g00, g11, g00, g11), cross = _mm_setr_ps(g01, g10, g01, g10);
    for (; i + 2 <= frames; i += 2) {
      const __m128 s = _mm_loadu_ps(samples + i * 2);
      const __m128 swapped = _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 3, 0, 1));
      _mm_storeu_ps(out + i * 2, _mm_add_ps(_mm_mul_ps(same, s), _mm_mul_ps(cross, swapped)));
    }
    for (; i < frames; ++i) {
      out[i * 2] = g00 * samples[i * 2] + g01 * samples[i * 2 + 1];
      out[i * 2 + 1] = g10 * samples[i * 2] + g11 * samples[i * 2 + 1];
    }
  }
  if (sounding)
    for (i = 0; i < frames; ++i)
      if (!sounding[i]) out[i * 2] = out[i * 2 + 1] = 0.0f;
  // Not finite: |x| not <= FLT_MAX, which NaN fails too.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)), largest = _mm_set1_ps(FLT_MAX);
  __m128 bad = _mm_setzero_ps();
  const std::size_t n = std::size_t{frames} * 2;
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4) bad = _mm_or_ps(bad, _mm_cmpnle_ps(_mm_and_ps(_mm_loadu_ps(out + j), magnitude), largest));
  bool finite = _mm_movemask_ps(bad) == 0;
  for (; j < n; ++j) finite &= std::fabs(out[j]) <= FLT_MAX;
  return finite;
}
template bool ApplyGain<1>(const float*, const uint8*, uint32, const float (&)[2][2], float*);
template bool ApplyGain<2>(const float*, const uint8*, uint32, const float (&)[2][2], float*);

void AddInto(float* mix, const float* from, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) mix[i] += from[i];
}

} // namespace tlv::platform::audio
