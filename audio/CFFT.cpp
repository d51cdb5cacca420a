/*
 * Computes magnitude spectra of 256 to 16384 samples with an in-place radix-4 transform. init must
 * succeed first: it builds the twiddle and bin-order tables for the seven sizes. An analysis then
 * fills the shared buffers re_ and im_, runs the stages from the largest block down, and sorts the
 * magnitudes into natural bin order. As the buffers are shared, analyses on one object must not
 * overlap.
 */
#include "audio/CFFT.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <xmmintrin.h>

#include "audio/Sound.hpp"
#include "audio/Wave.hpp"

namespace tlv {
namespace {

constexpr int32 SizeCount = 7;
constexpr uint32 MaxSize = 16384;

using F4 = float __attribute__((vector_size(16)));

F4 load(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

// Each radix-4 stage of size a keeps six rows (cos and -sin of the angles 2 pi q j / a, q = 1..3)
// of a/4 values, each row padded to a multiple of four floats.
uint32 rowStride(uint32 quarter) { return (quarter + 3) & ~3u; }

uint32 twiddleFloats(uint32 n) {
  uint32 total = 0;
  for (uint32 a = n; a >= 4; a /= 4) total += 6 * rowStride(a / 4);
  return total;
}

// Position p of the transform holds bin order(p): each radix-r stage of size a leaves the bins
// q, q + r, q + 2r, ... of its block in the block's q-th part.
uint32 binAt(uint32 p, uint32 n) {
  if (n == 1) return 0;
  const uint32 radix = n == 2 ? 2 : 4;
  // For n = 8, position 3 lies in part 3 / 2 = 1 at offset 1; that offset holds bin 1 of the
  // remaining two points, so the result is 4 * 1 + 1 = 5.
  const uint32 part = n / radix;
  return radix * binAt(p % part, part) + p / part;
}

// One decimation-in-frequency stage: each block of a values is split into quarters, combined by
// four-point butterflies, and parts 1 to 3 are multiplied by their twiddles. The blocks of a stage
// share the same six rows. a must be at least 4 and divide n.
void radix4Stage(float* re, float* im, uint32 n, uint32 a, const float* tw) {
  const uint32 quarter = a / 4;
  const uint32 stride = rowStride(quarter);
  const float *c1 = tw, *s1 = tw + stride, *c2 = tw + 2 * stride, *s2 = tw + 3 * stride, *c3 = tw + 4 * stride,
              *s3 = tw + 5 * stride;
  for (uint32 b = 0; b < n; b += a) {
    float *r0 = re + b, *r1 = r0 + quarter, *r2 = r1 + quarter, *r3 = r2 + quarter;
    float *i0 = im + b, *i1 = i0 + quarter, *i2 = i1 + quarter, *i3 = i2 + quarter;
    if (quarter >= 4) {
      for (uint32 j = 0; j < quarter; j += 4) {
        const F4 x0r = load(r0 + j), x1r = load(r1 + j), x2r = load(r2 + j), x3r = load(r3 + j);
        const F4 x0i = load(i0 + j), x1i = load(i1 + j), x2i = load(i2 + j), x3i = load(i3 + j);
        const F4 t0r = x0r + x2r, t0i = x0i + x2i, t1r = x0r - x2r, t1i = x0i - x2i;
        const F4 t2r = x1r + x3r, t2i = x1i + x3i, t3r = x1r - x3r, t3i = x1i - x3i;
        store(r0 + j, t0r + t2r);
        store(i0 + j, t0i + t2i);
        // Multiplying t3 by -i turns it into (t3i, -t3r), which is the direction of a forward
        // transform.
        const F4 y1r = t1r + t3i, y1i = t1i - t3r;
        const F4 y2r = t0r - t2r, y2i = t0i - t2i;
        const F4 y3r = t1r - t3i, y3i = t1i + t3r;
        const F4 w1c = load(c1 + j), w1s = load(s1 + j), w2c = load(c2 + j), w2s = load(s2 + j);
        const F4 w3c = load(c3 + j), w3s = load(s3 + j);
        store(r1 + j, y1r * w1c - y1i * w1s);
        store(i1 + j, y1r * w1s + y1i * w1c);
        store(r2 + j, y2r * w2c - y2i * w2s);
        store(i2 + j, y2r * w2s + y2i * w2c);
        store(r3 + j, y3r * w3c - y3i * w3s);
        store(i3 + j, y3r * w3s + y3i * w3c);
      }
    } else if (quarter == 1) {
      // The last stage of even sizes: every twiddle is 1.
      const float t0r = r0[0] + r2[0], t0i = i0[0] + i2[0], t1r = r0[0] - r2[0], t1i = i0[0] - i2[0];
      const float t2r = r1[0] + r3[0], t2i = i1[0] + i3[0], t3r = r1[0] - r3[0], t3i = i1[0] - i3[0];
      r0[0] = t0r + t2r;
      i0[0] = t0i + t2i;
      r1[0] = t1r + t3i;
      i1[0] = t1i - t3r;
      r2[0] = t0r - t2r;
      i2[0] = t0i - t2i;
      r3[0] = t1r - t3i;
      i3[0] = t1i + t3r;
    } else {
      // Only quarter 2 gets here, from the stage a = 8 of sizes 512, 2048 and 8192; it is too
      // short for steps of four floats.
      for (uint32 j = 0; j < quarter; ++j) {
        const float t0r = r0[j] + r2[j], t0i = i0[j] + i2[j], t1r = r0[j] - r2[j], t1i = i0[j] - i2[j];
        const float t2r = r1[j] + r3[j], t2i = i1[j] + i3[j], t3r = r1[j] - r3[j], t3i = i1[j] - i3[j];
        r0[j] = t0r + t2r;
        i0[j] = t0i + t2i;
        const float y1r = t1r + t3i, y1i = t1i - t3r, y2r = t0r - t2r, y2i = t0i - t2i;
        const float y3r = t1r - t3i, y3i = t1i + t3r;
        r1[j] = y1r * c1[j] - y1i * s1[j];
        i1[j] = y1r * s1[j] + y1i * c1[j];
        r2[j] = y2r * c2[j] - y2i * s2[j];
        i2[j] = y2r * s2[j] + y2i * c2[j];
        r3[j] = y3r * c3[j] - y3i * s3[j];
        i3[j] = y3r * s3[j] + y3i * c3[j];
      }
    }
  }
}

} // namespace

CFFT::CFFT() = default;
CFFT::~CFFT() = default;

// Lays everything out in one block: real buffer, imaginary buffer, twiddles by size, then bin
// orders. A repeated call returns at once, and after a failed allocation init can be tried again.
bool CFFT::init() {
  if (block_) return true;
  std::size_t floats = 2 * MaxSize;
  std::size_t orders = 0;
  for (int32 s = 0; s < SizeCount; ++s) {
    floats += twiddleFloats(256u << s);
    orders += 256u << s;
  }
  // aligned_alloc wants a size that is a multiple of the alignment, so the sum is rounded up to
  // 16: 100 bytes would become 112.
  const std::size_t bytes = (floats * sizeof(float) + orders * sizeof(uint16) + 15) & ~std::size_t{15};
  void* memory = std::aligned_alloc(16, bytes);
  if (!memory) return false;
  block_.reset(memory);

  re_ = static_cast<float*>(memory);
  im_ = re_ + MaxSize;
  std::memset(re_, 0, 2 * MaxSize * sizeof(float));
  float* tw = im_ + MaxSize;
  for (int32 s = 0; s < SizeCount; ++s) {
    const uint32 n = 256u << s;
    twiddles_[s] = tw;
    for (uint32 a = n; a >= 4; a /= 4) {
      const uint32 quarter = a / 4, stride = rowStride(quarter);
      for (uint32 q = 1; q <= 3; ++q) {
        float* c = tw + (2 * q - 2) * stride;
        float* sn = tw + (2 * q - 1) * stride;
        for (uint32 j = 0; j < stride; ++j) {
          const double angle = 2.0 * std::numbers::pi * q * j / a;
          c[j] = j < quarter ? static_cast<float>(std::cos(angle)) : 0.0f;
          sn[j] = j < quarter ? static_cast<float>(-std::sin(angle)) : 0.0f;
        }
      }
      tw += 6 * stride;
    }
  }
  // The bin numbers reach 16383 at most, so uint16 holds them.
  auto* order = reinterpret_cast<uint16*>(tw);
  for (int32 s = 0; s < SizeCount; ++s) {
    const uint32 n = 256u << s;
    order_[s] = order;
    for (uint32 p = 0; p < n; ++p) order[p] = static_cast<uint16>(binAt(p, n));
    order += n;
  }
  return true;
}

// Needs the tables from init, a valid length and n values in both buffers; the callers see to
// that.
const float* CFFT::transform(FFTSampleLength length) {
  const int32 s = static_cast<int32>(length);
  const uint32 n = FFTSize(length);
  const float* tw = twiddles_[s];
  uint32 a = n;
  for (; a >= 4; a /= 4) {
    radix4Stage(re_, im_, n, a, tw);
    tw += 6 * rowStride(a / 4);
  }
  // Sizes that are odd powers of two end in pairs: 512 runs stages of 512, 128, 32 and 8, and
  // leaves 2. The twiddles of this stage are 1, so a sum and a difference finish it.
  if (a == 2) {
    for (uint32 b = 0; b < n; b += 2) {
      const float r = re_[b], i = im_[b];
      re_[b] = r + re_[b + 1];
      im_[b] = i + im_[b + 1];
      re_[b + 1] = r - re_[b + 1];
      im_[b + 1] = i - im_[b + 1];
    }
  }
  // Magnitudes in transform order into the real array, then into natural order in the other.
  const F4 scale = F4{} + 1.0f / static_cast<float>(n);
  // With the factor 2 / n, a sine of amplitude A that fits a bin exactly reads A there. Bin 0 has
  // no mirrored half and reads twice the mean.
  for (uint32 p = 0; p < n; p += 4) {
    const F4 r = load(re_ + p) * scale, i = load(im_ + p) * scale;
    store(re_ + p, F4{} + 2.0f * static_cast<F4>(_mm_sqrt_ps(static_cast<__m128>(r * r + i * i))));
  }
  const uint16* order = order_[s];
  // The imaginary part is no longer needed, so im_ can take the sorted result, which lasts until
  // the next analysis overwrites it.
  for (uint32 p = 0; p < n; ++p) im_[order[p]] = re_[p];
  return im_;
}

FFTResult CFFT::analyze(const float* samples, uint32 count, uint32 samplingRate, FFTSampleLength length) {
  const int32 s = static_cast<int32>(length);
  if (!block_ || s < 0 || s >= SizeCount || !samples) return {};
  const uint32 n = FFTSize(length);
  if (count != n) return {};
  std::memcpy(re_, samples, n * sizeof(float));
  std::memset(im_, 0, n * sizeof(float));
  // The spectrum of real input is mirrored, so n / 2 bins are reported.
  return FFTResult(n / 2, samplingRate, length, transform(length));
}

FFTResult CFFT::analyze(const Sound& sound, FFTSampleLength length) {
  const int32 s = static_cast<int32>(length);
  if (s < 0 || s >= SizeCount) return {};
  // The window of a wave position ends just before it: half a window on, it is centred.
  const uint32 pos = static_cast<uint32>(sound.streamPosSample()) + FFTSize(length) / 2;
  // With 256 points and a stream position of 1000, pos is 1128 and the window covers samples 871
  // to 1126.
  return analyze(sound.getWave(), pos, length);
}

FFTResult CFFT::analyze(const Wave& wave, uint32 pos, FFTSampleLength length) {
  const int32 s = static_cast<int32>(length);
  if (!block_ || s < 0 || s >= SizeCount) return {};
  const uint32 n = FFTSize(length);
  // Signed arithmetic keeps an early position from wrapping: pos 100 with n = 256 gives -157,
  // which becomes start 0.
  const int64 from = static_cast<int64>(pos) - n - 1;
  const std::size_t start = from < 0 ? 0 : static_cast<std::size_t>(from);
  const std::size_t count = start >= wave.size() ? 0 : std::min<std::size_t>(n, wave.size() - start);
  // A start beyond the data must not form a pointer outside the array, so an empty window points
  // at the beginning.
  const WaveSample* in = wave.data() + (count ? start : 0);
  // The channels' sum over 65536 is their mean as a fraction of 32768: 16384 in both gives 0.5.
  for (std::size_t i = 0; i < count; ++i)
    re_[i] = static_cast<float>(int32{in[i].left} + int32{in[i].right}) * (1.0f / 65536.0f);
  // Both buffers still hold the previous analysis, so what the wave does not fill is cleared: 1000
  // samples with start 944 give 56 values and 200 zeros.
  std::memset(re_ + count, 0, (n - count) * sizeof(float));
  std::memset(im_, 0, n * sizeof(float));
  return FFTResult(n / 2, wave.samplingRate(), length, transform(length));
}

} // namespace tlv
