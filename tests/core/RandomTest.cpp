/*
 * Checks the random generator against the standard library's engine with matching parameters, then
 * the reduction of raw words to a range, then Random, which draws from a generator of the calling
 * thread. Where Random is predicted, a second generator seeded with the same words runs beside it.
 * The two must be drawn from in step, or every later comparison drifts.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "core/Random.hpp"

namespace {

using StdMt11213b = std::mersenne_twister_engine<std::uint32_t, 32, 351, 175, 19, 0xccab8ee7, 11, 0xffffffff, 7,
                                                 0x31b6ab00, 15, 0xffe50000, 17, 1812433253>;

// Hands out scripted words and counts the draws.
struct ScriptedGenerator {
  std::vector<tlv::uint32> words;
  std::size_t next = 0;
  // at() throws when the script runs out, so a draw too many fails the test instead of reading
  // past the end.
  tlv::uint32 operator()() { return words.at(next++); }
};

} // namespace

TEST(DefaultRNG, StandardSeedCheckValue) {
  tlv::DefaultRNGType rng;
  // Skips 9999 draws, so the value compared is the 10000th from the default seed.
  rng.discard(9999);
  EXPECT_EQ(rng(), 3809585648u);
}

TEST(DefaultRNG, MatchesStandardEngine) {
  // Single-word seeding and the seed-sequence expansion, over several regenerations of the state.
  const std::array<tlv::uint32, 8> words = {1, 2, 3, 4, 5, 6, 7, 8};
  std::seed_seq seq(words.begin(), words.end());
  StdMt11213b stdSeq(seq);
  tlv::DefaultRNGType oursSeq{std::span<const tlv::uint32>(words)};

  StdMt11213b stdSeed(20260101u);
  tlv::DefaultRNGType oursSeed(20260101u);

  // Fewer words than in the first sequence, with a zero among them, to try the expansion on short
  // input.
  const std::array<tlv::uint32, 3> shortWords = {0xDEADBEEF, 0, 42};
  std::seed_seq shortSeq(shortWords.begin(), shortWords.end());
  StdMt11213b stdShort(shortSeq);
  tlv::DefaultRNGType oursShort{std::span<const tlv::uint32>(shortWords)};

  // The state is 351 words long, so 2000 draws use it up more than five times.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(oursSeq(), stdSeq()) << "seed sequence, draw " << i;
    ASSERT_EQ(oursSeed(), stdSeed()) << "single seed, draw " << i;
    ASSERT_EQ(oursShort(), stdShort()) << "three-word seed, draw " << i;
  }
}

TEST(UniformInt, RejectionCases) {
  struct Case {
    tlv::uint32 n;
    std::vector<tlv::uint32> words;
    tlv::uint32 want;
    std::size_t draws;
  };
  // A word is rejected when it falls in the incomplete group at the top of the 2^32 values. For 10
  // the remainder of 2^32 is 6, so the top six words, from 0xFFFFFFFA up, are drawn again and
  // 0xFFFFFFF9 is the last one taken. For 0x80000001 only one whole group fits, so nearly half of
  // all words are rejected.
  const Case cases[] = {
      {1, {}, 0, 0},               // nothing drawn
      {3, {0xFFFFFFFFu, 7}, 1, 2}, // the one rejected word for 3
      {3, {0xFFFFFFFEu}, 0xFFFFFFFEu % 3, 1},
      {0x80000000u, {0xFFFFFFFFu}, 0x7FFFFFFFu, 1}, // divides 2^32: every word is fair
      {0x80000001u, {0x80000001u, 0xFFFFFFFFu, 0x80000000u}, 0x80000000u, 3},
      {10, {0xFFFFFFFAu, 0xFFFFFFF9u}, 0xFFFFFFF9u % 10, 2},
  };
  for (const auto& c : cases) {
    ScriptedGenerator gen{c.words};
    EXPECT_EQ(tlv::detail::uniformInt(gen, c.n), c.want) << c.n;
    // The draw count matters too: an extra draw would shift every later value of a seeded
    // sequence.
    EXPECT_EQ(gen.next, c.draws) << c.n;
  }
}

TEST(Random, ThreadGeneratorDraws) {
  const std::array<tlv::uint32, 8> words = {9, 8, 7, 6, 5, 4, 3, 2};
  tlv::detail::seedDefaultRNG(words);
  tlv::DefaultRNGType mirror{std::span<const tlv::uint32>(words)};

  // Equal bounds draw nothing.
  EXPECT_EQ(tlv::Random(5, 5), 5);
  EXPECT_EQ(tlv::Random(-2147483647 - 1, -2147483647 - 1), -2147483647 - 1);
  // The full range is the raw draw offset by min, wrapping.
  {
    const tlv::uint32 raw = mirror();
    // A raw 0 becomes the lowest int32 and a raw 0x80000000 becomes 0.
    EXPECT_EQ(tlv::Random(-2147483647 - 1, 2147483647), static_cast<tlv::int32>(raw + 0x80000000u));
  }
  // A bounded range follows the rejection draw of the same generator.
  for (int i = 0; i < 1000; ++i) {
    // The range -3 to 3 has 7 values, so the reduction gives 0 to 6 and is then shifted by -3.
    const tlv::int32 want = -3 + static_cast<tlv::int32>(tlv::detail::uniformInt(mirror, 7));
    ASSERT_EQ(tlv::Random(-3, 3), want);
  }
  // Equal states show that Random took exactly as many draws as the mirror.
  EXPECT_EQ(tlv::GetDefaultRNG(), mirror);
}

TEST(Random, StaysInRangeAndReachesBothEnds) {
  std::set<tlv::int32> seen;
  for (int i = 0; i < 2000; ++i) {
    const tlv::int32 v = tlv::Random(-3, 3);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 7u);
}

TEST(Random, ThreadsAreSeededIndependently) {
  auto firstDraws = [] {
    std::array<tlv::uint32, 8> r{};
    // The first call fetches the generator of the current thread and the second draws from it. In
    // a new thread these are its first eight words.
    for (auto& w : r) w = tlv::GetDefaultRNG()();
    return r;
  };
  std::array<tlv::uint32, 8> a{}, b{};
  std::thread ta([&] { a = firstDraws(); });
  std::thread tb([&] { b = firstDraws(); });
  // Both threads write to locals of this test, so they must be joined before the arrays are read.
  ta.join();
  tb.join();
  EXPECT_NE(a, b);
  // The system seed is not the standard single-word one.
  tlv::DefaultRNGType standard;
  std::array<tlv::uint32, 8> s{};
  for (auto& w : s) w = standard();
  EXPECT_NE(a, s);
}
