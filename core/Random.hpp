#pragma once
// Per-thread pseudo-random numbers.
#include <array>
#include <cstddef>
#include <span>

#include "core/Types.hpp"

namespace tlv {

// The 32-bit Mersenne Twister with the mt11213b parameters.
class DefaultRNGType {
public:
  using result_type = uint32;
  static constexpr std::size_t StateSize = 351;
  static constexpr uint32 DefaultSeed = 5489;

  explicit DefaultRNGType(uint32 seed = DefaultSeed) noexcept { this->seed(seed); }
  // Seeded through the seed-sequence expansion of the words.
  explicit DefaultRNGType(std::span<const uint32> seedWords) noexcept { seed(seedWords); }

  void seed(uint32 value) noexcept;
  void seed(std::span<const uint32> seedWords) noexcept;

  static constexpr result_type min() noexcept { return 0; }
  static constexpr result_type max() noexcept { return 0xFFFFFFFFu; }
  result_type operator()() noexcept;
  void discard(uint64 count) noexcept;

  bool operator==(const DefaultRNGType&) const noexcept = default;

private:
  void regenerate() noexcept;

  std::array<uint32, StateSize> state_{};
  std::size_t index_ = StateSize;
};

// The calling thread's generator, seeded from the system's random source on first use.
DefaultRNGType& GetDefaultRNG();

// Uniform in [min, max], both included.
int32 Random(int32 min, int32 max);

namespace detail {

// Uniform in [0, n) by rejection; n is 1 or more (n of 1 draws nothing).
template <class Generator>
uint32 uniformInt(Generator& gen, uint32 n) {
  if (n <= 1) return 0;
  constexpr uint32 M = 0xFFFFFFFFu;
  const bool everyWordFair = M % n == n - 1;
  for (;;) {
    const uint32 v = static_cast<uint32>(gen());
    if (everyWordFair || v / n < M / n) return v % n;
  }
}

// Test seam: reseeds the calling thread's generator.
void seedDefaultRNG(std::span<const uint32> seedWords);
void seedDefaultRNG(uint32 seed);

} // namespace detail

} // namespace tlv
