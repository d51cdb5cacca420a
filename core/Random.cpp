/*
 * A Mersenne Twister style generator, its seeding, and ranged integers drawn from one generator
 * per thread. Seeding fills the state and marks it as used up; the next draw then regenerates the
 * whole state, and later draws temper one word each until it runs out. Random and seedDefaultRNG
 * both work on the calling thread's generator, which starts from system entropy.
 */
#include "core/Random.hpp"

#include <algorithm>

#include "platform/os/Entropy.hpp"

namespace tlv {

namespace {

constexpr std::size_t N = DefaultRNGType::StateSize;
constexpr std::size_t M = 175;
// Splits a word into its top 13 and low 19 bits; the two masks must stay complementary.
constexpr uint32 UpperMask = 0xFFF80000u;
constexpr uint32 LowerMask = 0x0007FFFFu;
constexpr uint32 TwistA = 0xCCAB8EE7u;

constexpr uint32 mixT(uint32 x) noexcept { return x ^ (x >> 27); }

// The seed-sequence expansion of `v` into `out`.
void expandSeed(std::span<const uint32> v, std::array<uint32, N>& out) noexcept {
  constexpr std::size_t n = N;
  constexpr std::size_t t = 7; // for 68 <= n < 623
  constexpr std::size_t p = (n - t) / 2;
  constexpr std::size_t q = p + t;
  const std::size_t s = v.size();
  // Enough steps to take in every seed word and to touch every state word at least once.
  const std::size_t m = std::max(s + 1, n);
  out.fill(0x8B8B8B8Bu);
  for (std::size_t k = 0; k < m; ++k) {
    const uint32 r1 = 1664525u * mixT(out[k % n] ^ out[(k + p) % n] ^ out[(k + n - 1) % n]);
    uint32 r2 = r1 + static_cast<uint32>(k % n);
    // Step 0 mixes in the seed's length and steps 1 to s one word each, so {1} and {1, 0} are fed
    // in differently.
    if (k == 0)
      r2 = r1 + static_cast<uint32>(s);
    else if (k <= s)
      r2 += v[k - 1];
    out[(k + p) % n] += r1;
    out[(k + q) % n] += r2;
    out[k % n] = r2;
  }
  // A second pass of n steps takes no more input and spreads the seed further through the state.
  for (std::size_t k = m; k < m + n; ++k) {
    const uint32 r3 = 1566083941u * mixT(out[k % n] + out[(k + p) % n] + out[(k + n - 1) % n]);
    const uint32 r4 = r3 - static_cast<uint32>(k % n);
    out[(k + p) % n] ^= r3;
    out[(k + q) % n] ^= r4;
    out[k % n] = r4;
  }
}

DefaultRNGType makeSeededFromSystem() {
  std::array<uint32, 8> words{};
  platform::FillRandomBytes(words.data(), sizeof(words));
  return DefaultRNGType(std::span<const uint32>(words));
}

} // namespace

void DefaultRNGType::seed(uint32 value) noexcept {
  state_[0] = value;
  for (std::size_t i = 1; i < N; ++i)
    state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<uint32>(i);
  // Marks every word as used, so the first draw regenerates instead of returning raw seed words.
  index_ = N;
}

void DefaultRNGType::seed(std::span<const uint32> seedWords) noexcept {
  expandSeed(seedWords, state_);
  // Never an all-zero state.
  const bool zero =
      (state_[0] & UpperMask) == 0 && std::all_of(state_.begin() + 1, state_.end(), [](uint32 w) { return w == 0; });
  // An all-zero state would reproduce itself for ever. The low 19 bits of word 0 are left out of
  // the test because the recurrence ignores them.
  if (zero) state_[0] = 0xFFFFFFFFu;
  index_ = N;
}

void DefaultRNGType::regenerate() noexcept {
  for (std::size_t i = 0; i < N; ++i) {
    // Joins the top bits of this word with the low bits of the next; the last word wraps round to
    // word 0.
    const uint32 y = (state_[i] & UpperMask) | (state_[(i + 1) % N] & LowerMask);
    // Works in place: once i + M passes the end, it reads words already renewed in this pass, so
    // the loop must run upwards.
    state_[i] = state_[(i + M) % N] ^ (y >> 1) ^ ((y & 1u) ? TwistA : 0u);
  }
  index_ = 0;
}

DefaultRNGType::result_type DefaultRNGType::operator()() noexcept {
  if (index_ >= N) regenerate();
  uint32 y = state_[index_++];
  // Tempering changes only the returned value; the stored word stays as the recurrence needs it.
  y ^= (y >> 11) & 0xFFFFFFFFu;
  y ^= (y << 7) & 0x31B6AB00u;
  y ^= (y << 15) & 0xFFE50000u;
  y ^= y >> 17;
  return y;
}

void DefaultRNGType::discard(uint64 count) noexcept {
  // Each skipped value is really drawn, so the cost grows with count.
  for (uint64 i = 0; i < count; ++i) (*this)();
}

DefaultRNGType& GetDefaultRNG() {
  // A failed seeding leaves it unconstructed; the next call tries again.
  thread_local DefaultRNGType rng = makeSeededFromSystem();
  return rng;
}

int32 Random(int32 min, int32 max) {
  DefaultRNGType& gen = GetDefaultRNG();
  // Unsigned subtraction avoids signed overflow for wide ranges. From -5 to 5 the range is 10,
  // giving 11 possible offsets, both ends included; min must not exceed max.
  const uint32 range = static_cast<uint32>(max) - static_cast<uint32>(min);
  // Over the full int32 range, range + 1 would wrap to 0, so a raw draw is used.
  const uint32 offset = range == 0xFFFFFFFFu ? gen() : detail::uniformInt(gen, range + 1);
  return static_cast<int32>(static_cast<uint32>(min) + offset);
}

namespace detail {

// Reseeds the calling thread's generator only; other threads keep their sequences.
void seedDefaultRNG(std::span<const uint32> seedWords) { GetDefaultRNG().seed(seedWords); }
void seedDefaultRNG(uint32 seed) { GetDefaultRNG().seed(seed); }

} // namespace detail

} // namespace tlv
