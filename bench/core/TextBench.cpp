/*
 * Times text conversions, number and date formatting and random draws, with one benchmark per
 * function. Inputs are prepared before the loops, and results go to DoNotOptimize so that the
 * calls are not removed. The conversion rows also report throughput, counted in bytes of their
 * input.
 */
#include <benchmark/benchmark.h>

#include "core/DateTime.hpp"
#include "core/Format.hpp"
#include "core/Random.hpp"
#include "core/TextConversion.hpp"

namespace {

// Mixes ASCII with kana and kanji, so the converters meet characters of different encoded lengths:
// in UTF-8, one byte and three.
tlv::String sampleText() {
  tlv::String s;
  for (int i = 0; i < 64; ++i) s.append(u"ヌモリ run 走る distance 1234 ");
  return s;
}

void BM_ToStringInt32(benchmark::State& state) {
  tlv::int32 v = -2147483647;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tlv::ToString(v));
    v += 7919;
  }
}
BENCHMARK(BM_ToStringInt32);

void BM_NarrowCP932(benchmark::State& state) {
  const tlv::String text = sampleText();
  for (auto _ : state) benchmark::DoNotOptimize(tlv::Narrow(text));
  // The input is UTF-16, so a code unit counts as two bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_NarrowCP932);

void BM_WidenCP932(benchmark::State& state) {
  // The input is Narrow's own output, made before the timing; the throughput counts these narrow
  // bytes.
  const std::string bytes = tlv::Narrow(sampleText());
  for (auto _ : state) benchmark::DoNotOptimize(tlv::Widen(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_WidenCP932);

void BM_ToUTF8(benchmark::State& state) {
  const tlv::String text = sampleText();
  for (auto _ : state) benchmark::DoNotOptimize(tlv::ToUTF8(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_ToUTF8);

void BM_FromUTF8(benchmark::State& state) {
  const std::string bytes = tlv::ToUTF8(sampleText());
  for (auto _ : state) benchmark::DoNotOptimize(tlv::FromUTF8(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_FromUTF8);

void BM_FormatDouble(benchmark::State& state) {
  double v = 1234.5678;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tlv::detail::formatDouble(v, 5));
    v *= 1.0001;
  }
}
BENCHMARK(BM_FormatDouble);

void BM_DateTimeFormat(benchmark::State& state) {
  const tlv::DateTime t{2016, 8, 12, 9, 5, 7, 42};
  // Built outside the loop, so the row times the formatting without the making of the pattern.
  const tlv::String pattern(u"yyyyMMdd-HHmmss-SSS");
  for (auto _ : state) benchmark::DoNotOptimize(t.format(pattern));
}
BENCHMARK(BM_DateTimeFormat);

void BM_RandomDraw(benchmark::State& state) {
  // One generator lives through the loop, so its construction is not timed.
  tlv::DefaultRNGType rng;
  for (auto _ : state) benchmark::DoNotOptimize(rng());
}
BENCHMARK(BM_RandomDraw);

void BM_RandomRange(benchmark::State& state) {
  // Draws between two bounds through the free function, beside the bare generator call above.
  for (auto _ : state) benchmark::DoNotOptimize(tlv::Random(-3, 1000));
}
BENCHMARK(BM_RandomRange);

} // namespace
