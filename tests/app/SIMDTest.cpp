// CPU-feature detection from CPUID words, its log lines and the two settings.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/CConfig.hpp"
#include "app/CSIMD.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

// Bits of ECX from CPUID leaf 1. AVX2 below is a bit of EBX from leaf 7, so it belongs in a
// different word of a row.
constexpr uint32 SSE3 = 1u << 0, SSE41 = 1u << 19, SSE42 = 1u << 20, OSXSAVE = 1u << 27, AVX = 1u << 28;
constexpr uint32 AVX2 = 1u << 5;
constexpr uint64 XmmYmm = 0x7; // x87, SSE and AVX state enabled

TEST(SIMD, DetectionFromCpuIdWords) {
  const struct {
    const char* name;
    // In order: highest leaf, leaf 1 word, leaf 7 word, and the mask of enabled register state.
    // With 6 as the highest leaf, the AVX2 bit does not count and the AVX level stays 10.
    platform::CpuIdWords words;
    // Levels are ten times the version, so 42 is SSE4.2. SSE bottoms out at 20 with no bit set,
    // while AVX uses 0 for none.
    int32 sse, avx;
    std::vector<MessageID> messages;
  } table[] = {
      {"SSE4.2 and AVX2", {13, SSE3 | SSE41 | SSE42 | OSXSAVE | AVX, AVX2, XmmYmm}, 42, 20, {54, 57}},
      {"AVX without AVX2", {13, SSE3 | SSE41 | SSE42 | OSXSAVE | AVX, 0, XmmYmm}, 42, 10, {54, 58}},
      {"AVX2 bit but no leaf 7", {6, SSE3 | SSE41 | OSXSAVE | AVX, AVX2, XmmYmm}, 41, 10, {55, 58}},
      {"AVX but the OS does not save it", {13, SSE3 | SSE41 | SSE42 | AVX, AVX2, 0}, 42, 0, {54}},
      {"OSXSAVE without YMM state", {13, SSE3 | SSE41 | SSE42 | OSXSAVE | AVX, AVX2, 0x3}, 42, 0, {54}},
      {"SSE3 only", {1, SSE3, 0, 0}, 30, 0, {56}},
      {"SSE4.1 without SSE3 bit", {1, SSE41, 0, 0}, 41, 0, {55}},
      {"none of the SSE bits", {7, 0, 0, 0}, 20, 0, {}},
      {"no leaf 1", {0, SSE3 | SSE41 | SSE42 | OSXSAVE | AVX, AVX2, XmmYmm}, 20, 0, {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    detail::LogRecorder recorder;
    CSIMD simd(row.words);
    simd.init();
    EXPECT_EQ(simd.getSupportedSSE(), row.sse);
    EXPECT_EQ(simd.getCurrentSSE(), row.sse);
    EXPECT_EQ(simd.getSupportedAVX(), row.avx);
    EXPECT_EQ(simd.getCurrentAVX(), row.avx);
    std::vector<MessageID> messages;
    for (const auto& e : recorder.entries()) {
      EXPECT_EQ(e.level, LogLevel::Info);
      // Entries without a message ID have their level checked but stay out of the comparison.
      if (e.message) messages.push_back(*e.message);
    }
    EXPECT_EQ(messages, row.messages);
  }
}

// No words are passed in, so the result depends on the machine and only a lower bound can be
// checked.
TEST(SIMD, ThisProcessorHasAtLeastSSE2) {
  CSIMD simd;
  simd.init();
  EXPECT_GE(simd.getSupportedSSE(), 20);
}

TEST(SIMD, SettingsThroughTheConfiguration) {
  CConfig config;
  // The zero leaf 7 word caps AVX at 10, which is why "20" is rejected below.
  CSIMD simd(platform::CpuIdWords{13, SSE3 | SSE41 | SSE42 | OSXSAVE | AVX, 0, XmmYmm});
  simd.init();
  simd.registerSettings(config);
  EXPECT_EQ(config.get(u"SIMD.CurrentSSE"), u"42");
  EXPECT_EQ(config.get(u"SIMD.CurrentAVX"), u"10");
  // Rows share one object and run in order, so a rejected row repeats the previous values. "0x2A"
  // is hexadecimal 42 and "012" octal 10; 4294967338 is 2^32 + 42, which would pass as 42 if cut
  // to 32 bits.
  const struct {
    const char16_t* key;
    const char16_t* text;
    bool accepted;
    int32 sse, avx; // afterwards
  } table[] = {
      {u"SIMD.CurrentSSE", u"30", true, 30, 10},    {u"SIMD.CurrentSSE", u"50", false, 30, 10},
      {u"SIMD.CurrentSSE", u"none", false, 30, 10}, {u"SIMD.CurrentSSE", u"0x2A", true, 42, 10},
      {u"SIMD.CurrentSSE", u"-1", true, -1, 10},    {u"SIMD.CurrentSSE", u"4294967338", false, -1, 10},
      {u"SIMD.CurrentAVX", u"20", false, -1, 10},   {u"SIMD.CurrentAVX", u"0", true, -1, 0},
      {u"SIMD.CurrentAVX", u"012", true, -1, 10},
  };
  for (const auto& row : table) {
    EXPECT_EQ(config.setString(row.key, row.text), row.accepted);
    EXPECT_EQ(simd.getCurrentSSE(), row.sse);
    EXPECT_EQ(simd.getCurrentAVX(), row.avx);
  }
  EXPECT_EQ(simd.getSupportedSSE(), 42);
}

} // namespace
} // namespace tlv
