#include "platform/audio/MixKernels.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>

#include <immintrin.h>

#include "platform/os/CpuId.hpp"

namespace tlv::platform::audio {

void ConvertPcm16(const int16* from, std::size_t samples, float* to) {
  for (std::size_t i = 0; i < samples; ++i) to[i] = from[i] * (1.0f / 32768.0f);
}

template <uint32 C>
void StepAtRate(const float* from, uint32 frames, float* out) {
  const std::size_t n = std::size_t{frames} * C;
  for (std::size_t i = 0; i < n; ++i) out[i] = from[i] + (from[i + C] - from[i]) * 0.0f;
}
template void StepAtRate<1>(const float*, uint32, float*);
template void StepAtRate<2>(const float*, uint32, float*);

bool HasAvx512(const platform::CpuIdWords& words) {
  constexpr uint32 Avx512F = 1u << 16 | 1u << 17; // F and DQ
  constexpr uint64 ZmmState = 0xE6;               // XMM, YMM, opmask and both halves of the ZMM registers
  return platform::HasAvx2(words) && (words.leaf7Ebx & Avx512F) == Avx512F && (words.xcr0 & ZmmState) == ZmmState;
}

namespace {
std::atomic<SimdPath> simdLimit{SimdPath::Avx512};
} // namespace

SimdPath FastestPath() {
  static const SimdPath path = [] {
    const platform::CpuIdWords words = platform::ReadCpuId();
    return HasAvx512(words)           ? SimdPath::Avx512
           : platform::HasAvx2(words) ? SimdPath::Avx2
           : platform::HasAvx(words)  ? SimdPath::Avx
                                      : SimdPath::Sse2;
  }();
  return std::min(path, simdLimit.load(std::memory_order_relaxed));
}

void LimitSimdPath(SimdPath highest) { simdLimit.store(highest, std::memory_order_relaxed); }

namespace {

// AVX-512 arithmetic goes through the intrinsics that name a rounding, which the compiler
// does not fuse into multiply-adds, and through the forms with a zeroing mask (all set), which
// compile to the plain instructions without the unset registers of the others.
using Double8 = __m512d;
using Float16 = __m512;
constexpr __mmask8 Every = 0xFF;
constexpr __mmask16 Every16 = 0xFFFF;

[[gnu::target("avx512f")]] Double8 add8(Double8 a, Double8 b) {
  return _mm512_maskz_add_round_pd(Every, a, b, _MM_FROUND_CUR_DIRECTION);
}
[[gnu::target("avx512f")]] Double8 sub8(Double8 a, Double8 b) {
  return _mm512_maskz_sub_round_pd(Every, a, b, _MM_FROUND_CUR_DIRECTION);
}
[[gnu::target("avx512f")]] Double8 mul8(Double8 a, Double8 b) {
  return _mm512_maskz_mul_round_pd(Every, a, b, _MM_FROUND_CUR_DIRECTION);
}
[[gnu::target("avx512f")]] Float16 add16(Float16 a, Float16 b) {
  return _mm512_maskz_add_round_ps(Every16, a, b, _MM_FROUND_CUR_DIRECTION);
}
[[gnu::target("avx512f")]] Float16 sub16(Float16 a, Float16 b) {
  return _mm512_maskz_sub_round_ps(Every16, a, b, _MM_FROUND_CUR_DIRECTION);
}
[[gnu::target("avx512f")]] Float16 mul16(Float16 a, Float16 b) {
  return _mm512_maskz_mul_round_ps(Every16, a, b, _MM_FROUND_CUR_DIRECTION);
}

// Interpolate<1> sixteen frames a step on AVX-512, as interpolateMonoAvx2 does eight: the
// fraction goes to float with one rounding, as the conversion through double gives.
[[gnu::target("avx512f")]] uint32 interpolateMonoAvx512(const float* from, uint64 start, uint64 step, uint32 frames,
                                                        float* out) {
  if (step > (uint64{1} << 32) || frames < 16) return 0;
  const uint64 last = (start + uint64{frames - 1} * step) >> 32; // frames up to last + 1 are read
  alignas(64) long long at[16];
  for (std::size_t k = 0; k < 16; ++k) at[k] = static_cast<long long>(start + k * step);
  // Positions of frames i to i + 7 and i + 8 to i + 15, whole frames in the high words.
  __m512i first = _mm512_load_si512(at), second = _mm512_load_si512(at + 8);
  const __m512i sixteenSteps = _mm512_set1_epi64(static_cast<long long>(16 * step));
  const __m512i lowWords = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i highWords = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  const Float16 scale = _mm512_set1_ps(1.0f / 4294967296.0f);
  uint64 p = start;
  uint32 i = 0;
  for (; i + 16 <= frames && (p >> 32) + 15 <= last; i += 16, p += 16 * step) {
    const __m512i fraction = _mm512_permutex2var_epi32(first, lowWords, second);
    const __m512i whole = _mm512_permutex2var_epi32(first, highWords, second);
    const float* base = from + (p >> 32);
    const __m512i offset = _mm512_sub_epi32(whole, _mm512_set1_epi32(static_cast<int>(p >> 32)));
    const Float16 previous = _mm512_maskz_permutexvar_ps(Every16, offset, _mm512_loadu_ps(base));
    const Float16 current = _mm512_maskz_permutexvar_ps(Every16, offset, _mm512_loadu_ps(base + 1));
    const Float16 t = mul16(_mm512_maskz_cvtepu32_ps(Every16, fraction), scale);
    _mm512_storeu_ps(out + i, add16(previous, mul16(sub16(current, previous), t)));
    first = _mm512_add_epi64(first, sixteenSteps);
    second = _mm512_add_epi64(second, sixteenSteps);
  }
  return i;
}

// Interpolate<1> eight frames a step while a step moves on at most one frame, as many as fit
// in `frames` and read no frame past the last one interpolated from; returns them. The eight
// frames' pairs come from the nine frames at the first one's. The fraction goes to float as
// its high and low 16 bits, each exact, summed with one rounding: the float nearest the
// fraction, as the conversion through double gives.
[[gnu::target("avx2")]] uint32 interpolateMonoAvx2(const float* from, uint64 start, uint64 step, uint32 frames,
                                                   float* out) {
  if (step > (uint64{1} << 32) || frames < 8) return 0;
  const uint64 last = (start + uint64{frames - 1} * step) >> 32; // frames up to last + 1 are read
  const auto at = [&](uint64 k) { return static_cast<long long>(start + k * step); };
  // Positions of frames i to i + 3 and i + 4 to i + 7, whole frames in the high words.
  __m256i first = _mm256_setr_epi64x(at(0), at(1), at(2), at(3));
  __m256i second = _mm256_setr_epi64x(at(4), at(5), at(6), at(7));
  const __m256i eightSteps = _mm256_set1_epi64x(static_cast<long long>(8 * step));
  const __m256i halves = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7); // low words, then high words
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const __m256 scale = _mm256_set1_ps(1.0f / 4294967296.0f), high16 = _mm256_set1_ps(65536.0f);
  uint64 p = start;
  uint32 i = 0;
  for (; i + 8 <= frames && (p >> 32) + 7 <= last; i += 8, p += 8 * step) {
    const __m256i a = _mm256_permutevar8x32_epi32(first, halves), b = _mm256_permutevar8x32_epi32(second, halves);
    const __m256i fraction = _mm256_permute2x128_si256(a, b, 0x20), whole = _mm256_permute2x128_si256(a, b, 0x31);
    const float* base = from + (p >> 32);
    const __m256i offset = _mm256_sub_epi32(whole, _mm256_set1_epi32(static_cast<int>(p >> 32)));
    const __m256 previous = _mm256_permutevar8x32_ps(_mm256_loadu_ps(base), offset);
    const __m256 current = _mm256_permutevar8x32_ps(_mm256_loadu_ps(base + 1), offset);
    const __m256 exact = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fraction, 16)), high16),
                                       _mm256_cvtepi32_ps(_mm256_and_si256(fraction, low16)));
    const __m256 t = _mm256_mul_ps(exact, scale);
    _mm256_storeu_ps(out + i, _mm256_add_ps(previous, _mm256_mul_ps(_mm256_sub_ps(current, previous), t)));
    first = _mm256_add_epi64(first, eightSteps);
    second = _mm256_add_epi64(second, eightSteps);
  }
  return i;
}

} // namespace

template <uint32 C>
void Interpolate(const float* from, uint64 start, uint64 step, uint32 frames, float* out, SimdPath path) {
  constexpr double Scale = 1.0 / 4294967296.0;
  uint64 p = start;
  uint32 i = 0;
  if constexpr (C == 1) {
    if (path == SimdPath::Avx512) i = interpolateMonoAvx512(from, start, step, frames, out);
    if (path >= SimdPath::Avx2) i += interpolateMonoAvx2(from, start + uint64{i} * step, step, frames - i, out + i);
    p += uint64{i} * step;
    // Four frames a step. t: the fraction as a signed 32-bit number plus 2^31, then scaled,
    // which is exact in double: the same float as the fraction converted directly.
    const __m128d half = _mm_set1_pd(2147483648.0), scale = _mm_set1_pd(Scale);
    for (; i + 4 <= frames; i += 4) {
      const uint64 q[4] = {p, p + step, p + 2 * step, p + 3 * step};
      p += 4 * step;
      const float* f[4] = {from + (q[0] >> 32), from + (q[1] >> 32), from + (q[2] >> 32), from + (q[3] >> 32)};
      const __m128 previous = _mm_setr_ps(f[0][0], f[1][0], f[2][0], f[3][0]);
      const __m128 current = _mm_setr_ps(f[0][1], f[1][1], f[2][1], f[3][1]);
      const auto fraction = [](uint64 v) { return static_cast<int>(static_cast<uint32>(v) ^ 0x80000000u); };
      const __m128i signedFraction = _mm_setr_epi32(fraction(q[0]), fraction(q[1]), fraction(q[2]), fraction(q[3]));
      const __m128d low = (_mm_cvtepi32_pd(signedFraction) + half) * scale;
      const __m128d high = (_mm_cvtepi32_pd(_mm_shuffle_epi32(signedFraction, 0x0E)) + half) * scale;
      const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
      _mm_storeu_ps(out + i, previous + (current - previous) * t);
    }
  }
  for (; i < frames; ++i, p += step) {
    const float* previous = from + (p >> 32) * C;
    const float t = static_cast<float>(static_cast<double>(p & 0xFFFFFFFF) * Scale);
    for (uint32 c = 0; c < C; ++c) out[std::size_t{i} * C + c] = previous[c] + (previous[C + c] - previous[c]) * t;
  }
}
template void Interpolate<1>(const float*, uint64, uint64, uint32, float*, SimdPath);
template void Interpolate<2>(const float*, uint64, uint64, uint32, float*, SimdPath);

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

using Double4 = __m256d;
constexpr std::size_t Quads = FilterWidth / 4;

// Lanes 4q to 4q + 3.
[[gnu::target("avx")]] Double4 load(const Lanes& l, std::size_t q) {
  return _mm256_loadu_pd(reinterpret_cast<const double*>(&l) + q * 4);
}
[[gnu::target("avx")]] void store(Lanes& l, std::size_t q, Double4 v) {
  _mm256_storeu_pd(reinterpret_cast<double*>(&l) + q * 4, v);
}
[[gnu::target("avx")]] Double4 flushTiny(Double4 v, Double4 absMask, Double4 tiny) {
  return _mm256_andnot_pd(_mm256_cmp_pd(_mm256_and_pd(v, absMask), tiny, _CMP_LT_OQ), v);
}

// One sample of four lanes: the output and the next state, as filterStage computes them.
struct Step4 {
  Double4 out, next1, next2;
};
// Without Drop, the next state as it comes.
template <bool Drop = true>
[[gnu::target("avx")]] Step4 lowPassStep(Double4 x, Double4 a1, Double4 a2, Double4 a3, Double4 ic1, Double4 ic2) {
  const Double4 tiny = _mm256_set1_pd(1e-30);
  const Double4 absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const Double4 v3 = x - ic2;
  const Double4 v1 = a1 * ic1 + a2 * v3;
  const Double4 v2 = ic2 + a2 * ic1 + a3 * v3;
  if constexpr (!Drop) return {v2, 2 * v1 - ic1, 2 * v2 - ic2};
  return {v2, flushTiny(2 * v1 - ic1, absMask, tiny), flushTiny(2 * v2 - ic2, absMask, tiny)};
}

// Every lane's coefficients and state, four lanes a register.
struct FilterRegisters {
  [[gnu::target("avx")]] FilterRegisters(const Lanes (&a)[3], const Lanes& state1, const Lanes& state2) {
    for (std::size_t q = 0; q < Quads; ++q) {
      a1[q] = load(a[0], q);
      a2[q] = load(a[1], q);
      a3[q] = load(a[2], q);
      ic1[q] = load(state1, q);
      ic2[q] = load(state2, q);
    }
  }
  [[gnu::target("avx")]] void save(Lanes& state1, Lanes& state2) const {
    for (std::size_t q = 0; q < Quads; ++q) {
      store(state1, q, ic1[q]);
      store(state2, q, ic2[q]);
    }
  }
  Double4 a1[Quads], a2[Quads], a3[Quads], ic1[Quads], ic2[Quads];
};

// filterStage on four lanes a register, where the processor has AVX.
template <bool Gaps>
[[gnu::target("avx")]] void filterStageAvx(Lanes* stage, const Lanes* sounding, uint32 frames, const Lanes (&a)[3],
                                           Lanes& state1, Lanes& state2) {
  FilterRegisters r(a, state1, state2);
  for (uint32 i = 0; i < frames; ++i) {
#pragma GCC unroll 4
    for (std::size_t q = 0; q < Quads; ++q) {
      const Step4 step = lowPassStep(load(stage[i], q), r.a1[q], r.a2[q], r.a3[q], r.ic1[q], r.ic2[q]);
      if constexpr (Gaps) {
        const Double4 on = load(sounding[i], q);
        r.ic1[q] = _mm256_or_pd(_mm256_and_pd(on, step.next1), _mm256_andnot_pd(on, r.ic1[q]));
        r.ic2[q] = _mm256_or_pd(_mm256_and_pd(on, step.next2), _mm256_andnot_pd(on, r.ic2[q]));
        store(stage[i], q, _mm256_and_pd(on, step.out));
      } else {
        r.ic1[q] = step.next1;
        r.ic2[q] = step.next2;
        store(stage[i], q, step.out);
      }
    }
  }
  r.save(state1, state2);
}

// Where the samples of lanes 2p and 2p + 1 lie, decided once a stage.
enum class PairLayout {
  Interleaved, // the two channels of one stereo voice: a pair of floats a sample
  Mono,        // two runs of floats (or one, the other lane unused)
  Strided,     // anything else
};

PairLayout layoutOf(const FilterLane* a, const FilterLane* b) {
  if (a && b && a->stride == 2 && b->stride == 2 && b->samples == a->samples + 1) return PairLayout::Interleaved;
  if (a && a->stride == 1 && (!b || b->stride == 1)) return PairLayout::Mono;
  return PairLayout::Strided;
}

double sampleOf(const FilterLane* lane, uint32 i) { return lane ? lane->samples[i * std::size_t{lane->stride}] : 0.0; }

// Lanes 2p and 2p + 1 of samples [at, at + count) into the stage, and back.
void stageIn(const FilterLane* a, const FilterLane* b, std::size_t p, uint32 at, uint32 count, Lanes* stage) {
  uint32 i = 0;
  switch (layoutOf(a, b)) {
  case PairLayout::Interleaved: {
    const double* x = reinterpret_cast<const double*>(a->samples + std::size_t{at} * 2);
    for (; i < count; ++i) stage[i].pair[p] = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(x + i)));
    return;
  }
  case PairLayout::Mono: {
    const float* x = a->samples + at;
    const float* y = b ? b->samples + at : nullptr;
    for (; i + 4 <= count; i += 4) {
      const __m128 u = _mm_loadu_ps(x + i), v = y ? _mm_loadu_ps(y + i) : _mm_setzero_ps();
      const __m128 low = _mm_unpacklo_ps(u, v), high = _mm_unpackhi_ps(u, v); // a0 b0 a1 b1, a2 b2 a3 b3
      stage[i].pair[p] = _mm_cvtps_pd(low);
      stage[i + 1].pair[p] = _mm_cvtps_pd(_mm_movehl_ps(low, low));
      stage[i + 2].pair[p] = _mm_cvtps_pd(high);
      stage[i + 3].pair[p] = _mm_cvtps_pd(_mm_movehl_ps(high, high));
    }
    break;
  }
  case PairLayout::Strided: break;
  }
  for (; i < count; ++i) stage[i].pair[p] = _mm_setr_pd(sampleOf(a, at + i), sampleOf(b, at + i));
}

void stageOut(const FilterLane* a, const FilterLane* b, std::size_t p, uint32 at, uint32 count, const Lanes* stage) {
  uint32 i = 0;
  switch (layoutOf(a, b)) {
  case PairLayout::Interleaved: {
    __m64* x = reinterpret_cast<__m64*>(a->samples + std::size_t{at} * 2);
    for (; i < count; ++i) _mm_storel_pi(x + i, _mm_cvtpd_ps(stage[i].pair[p]));
    return;
  }
  case PairLayout::Mono: {
    float* x = a->samples + at;
    float* y = b ? b->samples + at : nullptr;
    for (; i + 4 <= count; i += 4) {
      const __m128 u = _mm_movelh_ps(_mm_cvtpd_ps(stage[i].pair[p]), _mm_cvtpd_ps(stage[i + 1].pair[p]));
      const __m128 v = _mm_movelh_ps(_mm_cvtpd_ps(stage[i + 2].pair[p]), _mm_cvtpd_ps(stage[i + 3].pair[p]));
      _mm_storeu_ps(x + i, _mm_shuffle_ps(u, v, _MM_SHUFFLE(2, 0, 2, 0)));
      if (y) _mm_storeu_ps(y + i, _mm_shuffle_ps(u, v, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    break;
  }
  case PairLayout::Strided: break;
  }
  for (; i < count; ++i) {
    const __m128 f = _mm_cvtpd_ps(stage[i].pair[p]);
    if (a) a->samples[(at + i) * std::size_t{a->stride}] = _mm_cvtss_f32(f);
    if (b) b->samples[(at + i) * std::size_t{b->stride}] = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
  }
}

// Whether lanes 4q to 4q + 3 (some may be missing) are each one run of floats.
bool monoQuad(const FilterLane* const* l) {
  for (std::size_t k = 0; k < 4; ++k)
    if (l[k] && l[k]->stride != 1) return false;
  return true;
}

// stageIn and stageOut for a monoQuad, four samples of the four lanes a step.
[[gnu::target("avx")]] void stageInQuad(const FilterLane* const* l, std::size_t q, uint32 at, uint32 count,
                                        Lanes* stage) {
  static const float silence[StageFrames] = {};
  const float* x[4];
  for (std::size_t k = 0; k < 4; ++k) x[k] = l[k] ? l[k]->samples + at : silence;
  uint32 i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128 r0 = _mm_loadu_ps(x[0] + i), r1 = _mm_loadu_ps(x[1] + i), r2 = _mm_loadu_ps(x[2] + i),
           r3 = _mm_loadu_ps(x[3] + i);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    store(stage[i], q, _mm256_cvtps_pd(r0));
    store(stage[i + 1], q, _mm256_cvtps_pd(r1));
    store(stage[i + 2], q, _mm256_cvtps_pd(r2));
    store(stage[i + 3], q, _mm256_cvtps_pd(r3));
  }
  for (; i < count; ++i) store(stage[i], q, _mm256_setr_pd(x[0][i], x[1][i], x[2][i], x[3][i]));
}

[[gnu::target("avx")]] void stageOutQuad(const FilterLane* const* l, std::size_t q, uint32 at, uint32 count,
                                         const Lanes* stage) {
  float* x[4];
  for (std::size_t k = 0; k < 4; ++k) x[k] = l[k] ? l[k]->samples + at : nullptr;
  uint32 i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128 r0 = _mm256_cvtpd_ps(load(stage[i], q)), r1 = _mm256_cvtpd_ps(load(stage[i + 1], q)),
           r2 = _mm256_cvtpd_ps(load(stage[i + 2], q)), r3 = _mm256_cvtpd_ps(load(stage[i + 3], q));
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 rows[4] = {r0, r1, r2, r3};
    for (std::size_t k = 0; k < 4; ++k)
      if (x[k]) _mm_storeu_ps(x[k] + i, rows[k]);
  }
  for (; i < count; ++i) {
    alignas(16) float v[4];
    _mm_store_ps(v, _mm256_cvtpd_ps(load(stage[i], q)));
    for (std::size_t k = 0; k < 4; ++k)
      if (x[k]) x[k][i] = v[k];
  }
}

// The lanes' samples [at, at + count) into the stage (In) or back from it: four lanes at a time
// on AVX where they are runs of floats, else two.
template <bool In>
void stageLanes(const FilterLane* const* lane, bool avx, uint32 at, uint32 count, Lanes* stage) {
  for (std::size_t q = 0; q < Quads; ++q) {
    const bool quad = avx && monoQuad(lane + 4 * q);
    if (quad && In) stageInQuad(lane + 4 * q, q, at, count, stage);
    if (quad && !In) stageOutQuad(lane + 4 * q, q, at, count, stage);
    for (std::size_t p = 2 * q; !quad && p < 2 * q + 2; ++p) {
      if (In)
        stageIn(lane[2 * p], lane[2 * p + 1], p, at, count, stage);
      else
        stageOut(lane[2 * p], lane[2 * p + 1], p, at, count, stage);
    }
  }
}

// ---- Lanes that are each a run of floats and sound throughout, read, filtered and written in
// one loop: the reading and writing fill the waits of the filters' chains. A block of frames runs
// first with the state kept as it comes, which takes the drop of tiny state off the chains, and
// tells whether the drop might have changed a state; then it runs again from its input, with a
// closer look or with the drop, and so do the blocks after it in the call.

// How a block runs: Quick and Exact keep the state as it comes and tell whether a state came
// below 1e-30 in magnitude, 0 among them (Quick), or whether the drop would have changed one
// (Exact: -0 or a magnitude above 0 and below 1e-30); Drop drops.
enum class Trial { Quick, Exact, Drop };

constexpr uint32 TrialFrames = 128; // frames of a block

// Where each lane's samples of a block begin. A missing lane runs on `spare` with coefficients
// of 0 and a state that filterMono sets to 1: its state stays at 1 and -1, finite and far from
// the drop, whatever it reads.
struct MonoBlock {
  MonoBlock(const FilterLane* const* lane, uint32 at) {
    for (std::size_t l = 0; l < FilterWidth; ++l) samples[l] = lane[l] ? lane[l]->samples + at : spare;
  }
  float spare[TrialFrames] = {};
  float* samples[FilterWidth];
};

// Each lane's input of a block, kept while the block runs with the state kept as it comes.
using TrialInput = float[FilterWidth][TrialFrames];

// Four lanes a register on AVX, four frames a step.
struct MonoAvx {
  static constexpr uint32 Step = 4;
  static constexpr bool HasExact = false;

  // Frames [at, at + count) of every lane (count a multiple of Step, at most TrialFrames),
  // filtered in place. Where the state is kept, the input goes to `kept` as well, and the result
  // is what the trial tells of the lanes; with the drop, it is false.
  template <Trial T>
  [[gnu::target("avx")]] static bool run(const FilterLane* const* lane, uint32 at, uint32 count, const Lanes (&a)[3],
                                         Lanes& state1, Lanes& state2, TrialInput& kept) {
    constexpr bool Keep = T != Trial::Drop;
    MonoBlock b(lane, at);
    FilterRegisters r(a, state1, state2);
    const Double4 absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    Double4 low = _mm256_set1_pd(1.0); // the smallest magnitude of a state so far
    for (uint32 i = 0; i < count; i += Step) {
      Double4 x[Step][Quads]; // [frame][quad]
#pragma GCC unroll 4
      for (std::size_t q = 0; q < Quads; ++q) {
        __m128 row[4];
#pragma GCC unroll 4
        for (std::size_t k = 0; k < 4; ++k) {
          row[k] = _mm_loadu_ps(b.samples[4 * q + k] + i);
          if constexpr (Keep) _mm_storeu_ps(kept[4 * q + k] + i, row[k]);
        }
        _MM_TRANSPOSE4_PS(row[0], row[1], row[2], row[3]);
#pragma GCC unroll 4
        for (std::size_t j = 0; j < Step; ++j) x[j][q] = _mm256_cvtps_pd(row[j]);
      }
#pragma GCC unroll 4
      for (std::size_t j = 0; j < Step; ++j)
#pragma GCC unroll 4
        for (std::size_t q = 0; q < Quads; ++q) {
          const Step4 step = lowPassStep<!Keep>(x[j][q], r.a1[q], r.a2[q], r.a3[q], r.ic1[q], r.ic2[q]);
          if constexpr (Keep) {
            // min(v, low) is low where v is NaN, which the drop keeps.
            low = _mm256_min_pd(_mm256_and_pd(step.next1, absMask), low);
            low = _mm256_min_pd(_mm256_and_pd(step.next2, absMask), low);
          }
          r.ic1[q] = step.next1;
          r.ic2[q] = step.next2;
          x[j][q] = step.out;
        }
#pragma GCC unroll 4
      for (std::size_t q = 0; q < Quads; ++q) {
        __m128 row[4];
#pragma GCC unroll 4
        for (std::size_t j = 0; j < Step; ++j) row[j] = _mm256_cvtpd_ps(x[j][q]);
        _MM_TRANSPOSE4_PS(row[0], row[1], row[2], row[3]);
#pragma GCC unroll 4
        for (std::size_t k = 0; k < 4; ++k) _mm_storeu_ps(b.samples[4 * q + k] + i, row[k]);
      }
    }
    r.save(state1, state2);
    return Keep && _mm256_movemask_pd(_mm256_cmp_pd(low, _mm256_set1_pd(1e-30), _CMP_LT_OQ)) != 0;
  }
};

// Eight lanes a register on AVX-512, eight frames a step.
constexpr std::size_t Octets = FilterWidth / 8;

// Lanes 8o to 8o + 7.
[[gnu::target("avx512f")]] Double8 load8(const Lanes& l, std::size_t o) {
  return _mm512_loadu_pd(reinterpret_cast<const double*>(&l) + o * 8);
}
[[gnu::target("avx512f")]] void store8(Lanes& l, std::size_t o, Double8 v) {
  _mm512_storeu_pd(reinterpret_cast<double*>(&l) + o * 8, v);
}

// The range operation that gives the smaller magnitude of two, without its sign.
constexpr int SmallerMagnitude = 0b1010;

// The drop changes v where it is -0 or its magnitude is above 0 and below 1e-30: there the bits
// of v rotated left by one, less one, come below DroppedBelow (+0 wraps to the largest number).
constexpr long long DroppedBelow = static_cast<long long>(std::bit_cast<uint64>(1e-30) * 2 - 1);
[[gnu::target("avx512f")]] __m512i dropKey(Double8 v) {
  return _mm512_sub_epi64(_mm512_maskz_rol_epi64(Every, _mm512_castpd_si512(v), 1), _mm512_set1_epi64(1));
}

// Rows of eight floats, transposed: row j's float k goes to row k's float j.
[[gnu::target("avx"), gnu::always_inline]] inline void transpose8(__m256 (&row)[8]) {
  __m256 t[8], u[8];
#pragma GCC unroll 8
  for (std::size_t j = 0; j < 8; j += 2) {
    t[j] = _mm256_unpacklo_ps(row[j], row[j + 1]);
    t[j + 1] = _mm256_unpackhi_ps(row[j], row[j + 1]);
  }
#pragma GCC unroll 8
  for (std::size_t j = 0; j < 8; j += 4) {
    u[j] = _mm256_shuffle_ps(t[j], t[j + 2], _MM_SHUFFLE(1, 0, 1, 0));
    u[j + 1] = _mm256_shuffle_ps(t[j], t[j + 2], _MM_SHUFFLE(3, 2, 3, 2));
    u[j + 2] = _mm256_shuffle_ps(t[j + 1], t[j + 3], _MM_SHUFFLE(1, 0, 1, 0));
    u[j + 3] = _mm256_shuffle_ps(t[j + 1], t[j + 3], _MM_SHUFFLE(3, 2, 3, 2));
  }
#pragma GCC unroll 8
  for (std::size_t j = 0; j < 4; ++j) {
    row[j] = _mm256_permute2f128_ps(u[j], u[j + 4], 0x20);
    row[j + 4] = _mm256_permute2f128_ps(u[j], u[j + 4], 0x31);
  }
}

struct MonoAvx512 {
  static constexpr uint32 Step = 8;
  static constexpr bool HasExact = true;

  // As MonoAvx::run.
  template <Trial T>
  [[gnu::target("avx512f,avx512dq")]] static bool run(const FilterLane* const* lane, uint32 at, uint32 count,
                                                      const Lanes (&a)[3], Lanes& state1, Lanes& state2,
                                                      TrialInput& kept) {
    constexpr bool Keep = T != Trial::Drop;
    MonoBlock b(lane, at);
    Double8 a1[Octets], a2[Octets], a3[Octets], ic1[Octets], ic2[Octets];
    // The smallest magnitude (Quick) or dropKey (Exact) so far.
    Double8 low[Octets];
    __m512i lowKey[Octets];
    for (std::size_t o = 0; o < Octets; ++o) {
      a1[o] = load8(a[0], o);
      a2[o] = load8(a[1], o);
      a3[o] = load8(a[2], o);
      ic1[o] = load8(state1, o);
      ic2[o] = load8(state2, o);
      low[o] = _mm512_set1_pd(1.0);
      lowKey[o] = _mm512_set1_epi64(-1);
    }
    const Double8 tiny = _mm512_set1_pd(1e-30);
    for (uint32 i = 0; i < count; i += Step) {
      Double8 x[Step][Octets]; // [frame][octet]
#pragma GCC unroll 2
      for (std::size_t o = 0; o < Octets; ++o) {
        __m256 row[8];
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 8; ++k) {
          row[k] = _mm256_loadu_ps(b.samples[8 * o + k] + i);
          if constexpr (Keep) _mm256_storeu_ps(kept[8 * o + k] + i, row[k]);
        }
        transpose8(row);
#pragma GCC unroll 8
        for (std::size_t j = 0; j < Step; ++j) x[j][o] = _mm512_maskz_cvtps_pd(Every, row[j]);
      }
#pragma GCC unroll 8
      for (std::size_t j = 0; j < Step; ++j)
#pragma GCC unroll 2
        for (std::size_t o = 0; o < Octets; ++o) {
          const Double8 v3 = sub8(x[j][o], ic2[o]);
          const Double8 v1 = add8(mul8(a1[o], ic1[o]), mul8(a2[o], v3));
          const Double8 v2 = add8(add8(ic2[o], mul8(a2[o], ic1[o])), mul8(a3[o], v3));
          Double8 next1 = sub8(add8(v1, v1), ic1[o]), next2 = sub8(add8(v2, v2), ic2[o]);
          if constexpr (T == Trial::Quick) {
            // The smaller magnitude of the two, then the smallest so far: min(v, low) is low
            // where v is NaN. Beside a NaN state a tiny one goes unseen; the lane's samples are
            // NaN from then on either way.
            low[o] = _mm512_maskz_min_pd(Every, _mm512_maskz_range_pd(Every, next1, next2, SmallerMagnitude), low[o]);
          } else if constexpr (T == Trial::Exact) {
            lowKey[o] = _mm512_maskz_min_epu64(Every, dropKey(next1), lowKey[o]);
            lowKey[o] = _mm512_maskz_min_epu64(Every, dropKey(next2), lowKey[o]);
          } else {
            // As flushTiny: +0 where |v| < 1e-30, NaN kept.
            next1 = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(_mm512_abs_pd(next1), tiny, _CMP_NLT_UQ), next1);
            next2 = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(_mm512_abs_pd(next2), tiny, _CMP_NLT_UQ), next2);
          }
          ic1[o] = next1;
          ic2[o] = next2;
          x[j][o] = v2;
        }
#pragma GCC unroll 2
      for (std::size_t o = 0; o < Octets; ++o) {
        __m256 row[8];
#pragma GCC unroll 8
        for (std::size_t j = 0; j < Step; ++j) row[j] = _mm512_maskz_cvtpd_ps(Every, x[j][o]);
        transpose8(row);
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 8; ++k) _mm256_storeu_ps(b.samples[8 * o + k] + i, row[k]);
      }
    }
    __mmask8 changed = 0;
    for (std::size_t o = 0; o < Octets; ++o) {
      store8(state1, o, ic1[o]);
      store8(state2, o, ic2[o]);
      changed |= T == Trial::Quick ? _mm512_cmp_pd_mask(low[o], tiny, _CMP_LT_OQ)
                                   : _mm512_cmplt_epu64_mask(lowKey[o], _mm512_set1_epi64(DroppedBelow));
    }
    return Keep && changed != 0;
  }
};

// RunFilters on lanes that are each a run of floats and sound throughout, with Kernel, as many
// frames as make whole steps; returns them.
template <class Kernel>
[[gnu::noinline]] uint32 filterMono(const FilterLane* const* lane, uint32 frames, const Lanes (&a)[3], Lanes& state1,
                                    Lanes& state2) {
  for (std::size_t l = 0; l < FilterWidth; ++l)
    if (!lane[l]) state1.pair[l / 2][l % 2] = state2.pair[l / 2][l % 2] = 1.0; // see MonoBlock
  TrialInput kept;
  Trial trial = Trial::Quick;
  const auto run = [&](uint32 at, uint32 count) {
    switch (trial) {
    case Trial::Quick: return Kernel::template run<Trial::Quick>(lane, at, count, a, state1, state2, kept);
    case Trial::Exact:
      if constexpr (Kernel::HasExact)
        return Kernel::template run<Trial::Exact>(lane, at, count, a, state1, state2, kept);
      break;
    case Trial::Drop: break;
    }
    return Kernel::template run<Trial::Drop>(lane, at, count, a, state1, state2, kept);
  };
  uint32 at = 0;
  while (frames - at >= Kernel::Step) {
    const uint32 count = std::min(TrialFrames, (frames - at) / Kernel::Step * Kernel::Step);
    const Lanes start1 = state1, start2 = state2;
    while (run(at, count)) {
      // Once more from the block's input and state, looking closer or dropping.
      for (std::size_t l = 0; l < FilterWidth; ++l)
        if (lane[l]) std::copy_n(kept[l], count, lane[l]->samples + at);
      state1 = start1;
      state2 = start2;
      trial = trial == Trial::Quick && Kernel::HasExact ? Trial::Exact : Trial::Drop;
    }
    at += count;
  }
  return at;
}

} // namespace

namespace {

// RunFilters through the stage from frame `at` on. Apart from filterMono: the stack of a mixing
// thread may be small, and the two need not hold their blocks at once.
[[gnu::noinline]] void filterStaged(const FilterLane* const* lane, uint32 at, uint32 frames, bool gaps, bool avx,
                                    const Lanes (&a)[3], Lanes& ic1, Lanes& ic2) {
  std::array<Lanes, StageFrames> stage;
  std::array<Lanes, StageFrames> sounding; // set where there are gaps
  const double on = std::bit_cast<double>(~uint64{0});
  for (; at < frames; at += StageFrames) {
    const uint32 count = std::min(StageFrames, frames - at);
    stageLanes<true>(lane, avx, at, count, stage.data());
    if (gaps) {
      for (std::size_t l = 0; l < FilterWidth; ++l) {
        const uint8* flags = lane[l] ? lane[l]->sounding : nullptr;
        for (uint32 i = 0; i < count; ++i)
          sounding[i].pair[l / 2][l % 2] = lane[l] && (!flags || flags[at + i]) ? on : 0.0;
      }
      if (avx)
        filterStageAvx<true>(stage.data(), sounding.data(), count, a, ic1, ic2);
      else
        filterStage<true>(stage.data(), sounding.data(), count, a, ic1, ic2);
    } else if (avx) {
      filterStageAvx<false>(stage.data(), nullptr, count, a, ic1, ic2);
    } else {
      filterStage<false>(stage.data(), nullptr, count, a, ic1, ic2);
    }
    stageLanes<false>(lane, avx, at, count, stage.data());
  }
}

} // namespace

void RunFilters(std::span<const FilterLane> lanes, uint32 frames, SimdPath path) {
  const std::size_t n = std::min(lanes.size(), FilterWidth);
  const FilterLane* lane[FilterWidth] = {};
  Lanes a[3] = {}, ic1{}, ic2{};
  bool gaps = false;
  for (std::size_t l = 0; l < n; ++l) {
    lane[l] = &lanes[l];
    a[0].pair[l / 2][l % 2] = lanes[l].k.a1;
    a[1].pair[l / 2][l % 2] = lanes[l].k.a2;
    a[2].pair[l / 2][l % 2] = lanes[l].k.a3;
    ic1.pair[l / 2][l % 2] = *lanes[l].ic1;
    ic2.pair[l / 2][l % 2] = *lanes[l].ic2;
    gaps |= lanes[l].sounding != nullptr;
  }
  const bool avx = path != SimdPath::Sse2;
  bool mono = avx && !gaps;
  for (std::size_t q = 0; q < Quads; ++q) mono = mono && monoQuad(lane + 4 * q);
  uint32 at = 0;
  if (mono)
    at = path == SimdPath::Avx512 ? filterMono<MonoAvx512>(lane, frames, a, ic1, ic2)
                                  : filterMono<MonoAvx>(lane, frames, a, ic1, ic2);
  if (at < frames) filterStaged(lane, at, frames, gaps, avx, a, ic1, ic2);
  for (std::size_t l = 0; l < n; ++l) {
    *lanes[l].ic1 = ic1.pair[l / 2][l % 2];
    *lanes[l].ic2 = ic2.pair[l / 2][l % 2];
  }
}

namespace {

template <bool Add>
[[gnu::target("avx")]] void put(float* out, __m256 v) {
  _mm256_storeu_ps(out, Add ? _mm256_add_ps(_mm256_loadu_ps(out), v) : v);
}

// gainInto's frames on AVX, eight mono or four stereo frames a step; returns the frames done.
template <uint32 C, bool Add>
[[gnu::target("avx")]] uint32 gainIntoAvx(const float* samples, uint32 frames, const float (&gain)[2][2], float* out) {
  const float g00 = gain[0][0], g01 = gain[0][1], g10 = gain[1][0], g11 = gain[1][1];
  uint32 i = 0;
  if constexpr (C == 1) {
    const float silentLeft = g01 * 0.0f, silentRight = g11 * 0.0f;
    const __m256 g = _mm256_setr_ps(g00, g10, g00, g10, g00, g10, g00, g10);
    const __m256 z = _mm256_setr_ps(silentLeft, silentRight, silentLeft, silentRight, silentLeft, silentRight,
                                    silentLeft, silentRight);
    for (; i + 8 <= frames; i += 8) {
      const __m256 s = _mm256_loadu_ps(samples + i);
      // s0 s0 s1 s1 | s4 s4 s5 s5 and s2 s2 s3 s3 | s6 s6 s7 s7, then in order.
      const __m256 low = _mm256_unpacklo_ps(s, s), high = _mm256_unpackhi_ps(s, s);
      put<Add>(out + i * 2, _mm256_add_ps(_mm256_mul_ps(g, _mm256_permute2f128_ps(low, high, 0x20)), z));
      put<Add>(out + i * 2 + 8, _mm256_add_ps(_mm256_mul_ps(g, _mm256_permute2f128_ps(low, high, 0x31)), z));
    }
  } else {
    const __m256 same = _mm256_setr_ps(g00, g11, g00, g11, g00, g11, g00, g11);
    const __m256 cross = _mm256_setr_ps(g01, g10, g01, g10, g01, g10, g01, g10);
    for (; i + 4 <= frames; i += 4) {
      const __m256 s = _mm256_loadu_ps(samples + i * 2);
      const __m256 swapped = _mm256_permute_ps(s, _MM_SHUFFLE(2, 3, 0, 1));
      put<Add>(out + i * 2, _mm256_add_ps(_mm256_mul_ps(same, s), _mm256_mul_ps(cross, swapped)));
    }
  }
  return i;
}

template <bool Add>
[[gnu::target("avx512f")]] void put16(float* out, Float16 v) {
  _mm512_storeu_ps(out, Add ? add16(_mm512_loadu_ps(out), v) : v);
}

// gainInto's frames on AVX-512, sixteen mono or eight stereo frames a step; returns the frames
// done.
template <uint32 C, bool Add>
[[gnu::target("avx512f")]] uint32 gainIntoAvx512(const float* samples, uint32 frames, const float (&gain)[2][2],
                                                 float* out) {
  const float g00 = gain[0][0], g01 = gain[0][1], g10 = gain[1][0], g11 = gain[1][1];
  const auto pairs = [](float a, float b) { return std::bit_cast<double>(std::array{a, b}); };
  uint32 i = 0;
  if constexpr (C == 1) {
    const Float16 g = _mm512_castpd_ps(_mm512_set1_pd(pairs(g00, g10)));
    const Float16 z = _mm512_castpd_ps(_mm512_set1_pd(pairs(g01 * 0.0f, g11 * 0.0f)));
    // Each of samples 0 to 7, then 8 to 15, twice.
    const __m512i low = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const __m512i high = _mm512_add_epi32(low, _mm512_set1_epi32(8));
    for (; i + 16 <= frames; i += 16) {
      const Float16 s = _mm512_loadu_ps(samples + i);
      put16<Add>(out + i * 2, add16(mul16(g, _mm512_maskz_permutexvar_ps(Every16, low, s)), z));
      put16<Add>(out + i * 2 + 16, add16(mul16(g, _mm512_maskz_permutexvar_ps(Every16, high, s)), z));
    }
  } else {
    const Float16 same = _mm512_castpd_ps(_mm512_set1_pd(pairs(g00, g11)));
    const Float16 cross = _mm512_castpd_ps(_mm512_set1_pd(pairs(g01, g10)));
    for (; i + 8 <= frames; i += 8) {
      const Float16 s = _mm512_loadu_ps(samples + i * 2);
      const Float16 swapped = _mm512_maskz_permute_ps(Every16, s, _MM_SHUFFLE(2, 3, 0, 1));
      put16<Add>(out + i * 2, add16(mul16(same, s), mul16(cross, swapped)));
    }
  }
  return i;
}

// out = (Add ? out : 0) + the gained frames of a voice of C channels.
template <uint32 C, bool Add>
void gainInto(const float* samples, uint32 frames, const float (&gain)[2][2], float* out, SimdPath path) {
  const float g00 = gain[0][0], g01 = gain[0][1], g10 = gain[1][0], g11 = gain[1][1];
  // A mono voice's second channel is silence: its terms are the same for every frame.
  const float silentLeft = g01 * 0.0f, silentRight = g11 * 0.0f;
  const auto put = [out](std::size_t at, __m128 v) {
    _mm_storeu_ps(out + at, Add ? _mm_add_ps(_mm_loadu_ps(out + at), v) : v);
  };
  const auto putOne = [out](std::size_t at, float v) { out[at] = Add ? out[at] + v : v; };
  uint32 i = path == SimdPath::Avx512 ? gainIntoAvx512<C, Add>(samples, frames, gain, out) : 0;
  if (path != SimdPath::Sse2) i += gainIntoAvx<C, Add>(samples + i * C, frames - i, gain, out + i * 2);
  if constexpr (C == 1) {
    // Four frames a step: each sample twice, times (left, right) gains.
    const __m128 g = _mm_setr_ps(g00, g10, g00, g10), z = _mm_setr_ps(silentLeft, silentRight, silentLeft, silentRight);
    for (; i + 4 <= frames; i += 4) {
      const __m128 s = _mm_loadu_ps(samples + i);
      put(i * 2, _mm_add_ps(_mm_mul_ps(g, _mm_unpacklo_ps(s, s)), z));
      put(i * 2 + 4, _mm_add_ps(_mm_mul_ps(g, _mm_unpackhi_ps(s, s)), z));
    }
    for (; i < frames; ++i) {
      putOne(i * 2, g00 * samples[i] + silentLeft);
      putOne(i * 2 + 1, g10 * samples[i] + silentRight);
    }
  } else {
    // Two frames a step: (l, r) x (g00, g11) + (r, l) x (g01, g10).
    const __m128 same = _mm_setr_ps(g00, g11, g00, g11), cross = _mm_setr_ps(g01, g10, g01, g10);
    for (; i + 2 <= frames; i += 2) {
      const __m128 s = _mm_loadu_ps(samples + i * 2);
      const __m128 swapped = _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 3, 0, 1));
      put(i * 2, _mm_add_ps(_mm_mul_ps(same, s), _mm_mul_ps(cross, swapped)));
    }
    for (; i < frames; ++i) {
      putOne(i * 2, g00 * samples[i * 2] + g01 * samples[i * 2 + 1]);
      putOne(i * 2 + 1, g10 * samples[i * 2] + g11 * samples[i * 2 + 1]);
    }
  }
}

// The gained frames into `out`, 0 where `sounding` is 0; false when one is not finite.
template <uint32 C>
bool applyGain(const float* samples, const uint8* sounding, uint32 frames, const float (&gain)[2][2], float* out,
               SimdPath path) {
  gainInto<C, false>(samples, frames, gain, out, path);
  if (sounding)
    for (uint32 i = 0; i < frames; ++i)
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

// The largest magnitude and whether any is NaN over the samples, eight a step, into the lanes
// of `largest` and `unordered`; returns the samples done.
[[gnu::target("avx")]] std::size_t scanAvx(const float* samples, std::size_t n, __m128& largest, __m128& unordered) {
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  // Two of each, so that one maximum need not wait on the one before.
  __m256 most = _mm256_setzero_ps(), nan = _mm256_setzero_ps(), most2 = most, nan2 = nan;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256 v = _mm256_and_ps(_mm256_loadu_ps(samples + i), magnitude);
    const __m256 w = _mm256_and_ps(_mm256_loadu_ps(samples + i + 8), magnitude);
    most = _mm256_max_ps(most, v);
    most2 = _mm256_max_ps(most2, w);
    nan = _mm256_or_ps(nan, _mm256_cmp_ps(v, v, _CMP_UNORD_Q));
    nan2 = _mm256_or_ps(nan2, _mm256_cmp_ps(w, w, _CMP_UNORD_Q));
  }
  most = _mm256_max_ps(most, most2);
  nan = _mm256_or_ps(nan, nan2);
  largest = _mm_max_ps(largest, _mm_max_ps(_mm256_castps256_ps128(most), _mm256_extractf128_ps(most, 1)));
  unordered = _mm_or_ps(unordered, _mm_or_ps(_mm256_castps256_ps128(nan), _mm256_extractf128_ps(nan, 1)));
  return i;
}

// scanAvx on AVX-512, thirty-two a step.
[[gnu::target("avx512f")]] std::size_t scanAvx512(const float* samples, std::size_t n, __m128& largest,
                                                  __m128& unordered) {
  Float16 most = _mm512_setzero_ps(), most2 = most;
  __mmask16 nan = 0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const Float16 v = _mm512_abs_ps(_mm512_loadu_ps(samples + i));
    const Float16 w = _mm512_abs_ps(_mm512_loadu_ps(samples + i + 16));
    most = _mm512_maskz_max_ps(Every16, most, v);
    most2 = _mm512_maskz_max_ps(Every16, most2, w);
    nan |= _mm512_cmp_ps_mask(v, w, _CMP_UNORD_Q);
  }
  most = _mm512_maskz_max_ps(Every16, most, most2);
  const __m512d both = _mm512_castps_pd(most);
  const __m256 half = _mm256_max_ps(_mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(Every, both, 0)),
                                    _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(Every, both, 1)));
  largest = _mm_max_ps(largest, _mm_max_ps(_mm256_castps256_ps128(half), _mm256_extractf128_ps(half, 1)));
  if (nan) unordered = _mm_castsi128_ps(_mm_set1_epi32(-1));
  return i;
}

// Whether every output of the voice is surely finite: its samples are, and their largest
// magnitude times each channel's sum of gains stays far below FLT_MAX.
template <uint32 C>
bool surelyFinite(const float* samples, uint32 frames, const float (&gain)[2][2], SimdPath path) {
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 largest = _mm_setzero_ps(), unordered = _mm_setzero_ps();
  const std::size_t n = std::size_t{frames} * C;
  std::size_t i = path == SimdPath::Avx512 ? scanAvx512(samples, n, largest, unordered) : 0;
  if (path != SimdPath::Sse2) i += scanAvx(samples + i, n - i, largest, unordered);
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_and_ps(_mm_loadu_ps(samples + i), magnitude);
    largest = _mm_max_ps(largest, v);
    unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(v, v));
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, largest);
  float m = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
  bool ordered = _mm_movemask_ps(unordered) == 0;
  for (; i < n; ++i) {
    ordered &= !std::isnan(samples[i]);
    m = std::max(m, std::fabs(samples[i]));
  }
  const double limit = FLT_MAX / 4.0;
  const double left = (std::fabs(double{gain[0][0]}) + std::fabs(double{gain[0][1]})) * m;
  const double right = (std::fabs(double{gain[1][0]}) + std::fabs(double{gain[1][1]})) * m;
  return ordered && m <= FLT_MAX && left <= limit && right <= limit;
}

} // namespace

template <uint32 C>
bool MixGain(const float* samples, const uint8* sounding, uint32 frames, const float (&gain)[2][2], float* mix,
             float* scratch, SimdPath path) {
  if (!sounding && surelyFinite<C>(samples, frames, gain, path)) {
    gainInto<C, true>(samples, frames, gain, mix, path); // the sum applyGain then addInto make
    return true;
  }
  if (!applyGain<C>(samples, sounding, frames, gain, scratch, path)) return false;
  AddSamples(mix, scratch, std::size_t{frames} * 2);
  return true;
}
template bool MixGain<1>(const float*, const uint8*, uint32, const float (&)[2][2], float*, float*, SimdPath);
template bool MixGain<2>(const float*, const uint8*, uint32, const float (&)[2][2], float*, float*, SimdPath);

namespace {

// MasterGain four frames a step on AVX, then two, then one; Begin: out is +0 before it.
template <bool Begin, bool Clamp>
[[gnu::target("avx")]] void masterGainAvx(const float* frames, uint32 count, const float (&channels)[2],
                                          const float (&matrix)[4], float volume, float* out, bool avx) {
  // (l, r) x (m0, m3) + (r, l) x (m1, m2), the sums of the scalar form; max(-1, x) and min(1, x)
  // give x where x is NaN, as std::clamp does.
  const auto pairs = [](float a, float b) { return std::bit_cast<double>(std::array{a, b}); };
  uint32 i = 0;
  if (avx) {
    const __m256 c = _mm256_castpd_ps(_mm256_set1_pd(pairs(channels[0], channels[1])));
    const __m256 same = _mm256_castpd_ps(_mm256_set1_pd(pairs(matrix[0], matrix[3])));
    const __m256 cross = _mm256_castpd_ps(_mm256_set1_pd(pairs(matrix[1], matrix[2])));
    const __m256 v = _mm256_set1_ps(volume), low = _mm256_set1_ps(-1.0f), high = _mm256_set1_ps(1.0f);
    for (; i + 4 <= count; i += 4) {
      const __m256 s = _mm256_mul_ps(_mm256_loadu_ps(frames + i * 2), c);
      const __m256 swapped = _mm256_permute_ps(s, _MM_SHUFFLE(2, 3, 0, 1));
      const __m256 gained = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(same, s), _mm256_mul_ps(cross, swapped)), v);
      __m256 sum = _mm256_add_ps(Begin ? _mm256_setzero_ps() : _mm256_loadu_ps(out + i * 2), gained);
      if constexpr (Clamp) sum = _mm256_min_ps(high, _mm256_max_ps(low, sum));
      _mm256_storeu_ps(out + i * 2, sum);
    }
  }
  const __m128 c = _mm_setr_ps(channels[0], channels[1], channels[0], channels[1]);
  const __m128 same = _mm_setr_ps(matrix[0], matrix[3], matrix[0], matrix[3]);
  const __m128 cross = _mm_setr_ps(matrix[1], matrix[2], matrix[1], matrix[2]);
  const __m128 v = _mm_set1_ps(volume), low = _mm_set1_ps(-1.0f), high = _mm_set1_ps(1.0f);
  for (; i + 2 <= count; i += 2) {
    const __m128 s = _mm_mul_ps(_mm_loadu_ps(frames + i * 2), c);
    const __m128 swapped = _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 gained = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(same, s), _mm_mul_ps(cross, swapped)), v);
    __m128 sum = _mm_add_ps(Begin ? _mm_setzero_ps() : _mm_loadu_ps(out + i * 2), gained);
    if constexpr (Clamp) sum = _mm_min_ps(high, _mm_max_ps(low, sum));
    _mm_storeu_ps(out + i * 2, sum);
  }
  for (; i < count; ++i) {
    const float l = frames[i * 2] * channels[0], r = frames[i * 2 + 1] * channels[1];
    const float gained[2] = {(matrix[0] * l + matrix[1] * r) * volume, (matrix[2] * l + matrix[3] * r) * volume};
    for (std::size_t k = 0; k < 2; ++k) {
      const float sum = (Begin ? 0.0f : out[i * 2 + k]) + gained[k];
      out[i * 2 + k] = Clamp ? std::clamp(sum, -1.0f, 1.0f) : sum;
    }
  }
}

} // namespace

void MasterGain(const float* frames, uint32 count, const float (&channels)[2], const float (&matrix)[4], float volume,
                float* out, bool begin, bool clamp, SimdPath path) {
  const bool avx = path != SimdPath::Sse2;
  if (begin && clamp)
    masterGainAvx<true, true>(frames, count, channels, matrix, volume, out, avx);
  else if (begin)
    masterGainAvx<true, false>(frames, count, channels, matrix, volume, out, avx);
  else if (clamp)
    masterGainAvx<false, true>(frames, count, channels, matrix, volume, out, avx);
  else
    masterGainAvx<false, false>(frames, count, channels, matrix, volume, out, avx);
}

void AddSamples(float* to, const float* from, std::size_t count) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(to + i, _mm_add_ps(_mm_loadu_ps(to + i), _mm_loadu_ps(from + i)));
  for (; i < count; ++i) to[i] += from[i];
}

} // namespace tlv::platform::audio
