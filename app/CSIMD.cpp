/*
 * Works out the usable SSE and AVX levels from CPUID words, logs them and lets settings lower
 * them. init() fills detected_, copies it to current_ and only then registers the settings,
 * because detected_ supplies both their defaults and the upper limits the setters check.
 */
#include "app/CSIMD.hpp"

#include "app/CConfig.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace detail {

SIMDLevels detectSIMD(const platform::CpuIdWords& words) {
  constexpr uint32 SSE3 = 1u << 0, SSE41 = 1u << 19, SSE42 = 1u << 20, OSXSAVE = 1u << 27, AVX = 1u << 28;
  constexpr uint32 AVX2 = 1u << 5;
  constexpr uint64 AvxState = 0x6; // XMM and YMM state enabled by the OS
  SIMDLevels levels;
  // Without leaf 1 there are no feature bits to read, so the defaults, SSE2 and no AVX, stand.
  if (words.maxLeaf < 1) return levels;
  const uint32 ecx = words.leaf1Ecx;
  if (ecx & SSE42)
    levels.sse = 42;
  else if (ecx & SSE41)
    levels.sse = 41;
  else if (ecx & SSE3)
    levels.sse = 30;
  // Both state bits must be on: an XCR0 of 0x2 masks to 0x2, not 0x6, and leaves avx at 0 whatever
  // the processor offers.
  const bool osSavesAvx = (ecx & OSXSAVE) && (words.xcr0 & AvxState) == AvxState;
  if (osSavesAvx && (ecx & AVX)) levels.avx = 10;
  // Leaf 7 counts only if the processor reports it; tested after AVX so that 20 replaces 10.
  if (osSavesAvx && words.maxLeaf >= 7 && (words.leaf7Ebx & AVX2)) levels.avx = 20;
  return levels;
}

} // namespace detail

CSIMD::CSIMD() = default;

CSIMD::CSIMD(const platform::CpuIdWords& words) : words_(words) {}

bool CSIMD::init() {
  const platform::CpuIdWords words = words_ ? *words_ : platform::ReadCpuId();
  detected_ = detail::detectSIMD(words);
  switch (detected_.sse) {
  case 42: Logger::WriteMessage(LogLevel::Info, 54); break;
  case 41: Logger::WriteMessage(LogLevel::Info, 55); break;
  case 30: Logger::WriteMessage(LogLevel::Info, 56); break;
  default: break;
  }
  if (detected_.avx == 20)
    Logger::WriteMessage(LogLevel::Info, 57);
  else if (detected_.avx == 10)
    Logger::WriteMessage(LogLevel::Info, 58);
  current_ = detected_;
  if (ITalvoConfig* config = TalvoEngine::GetConfig()) registerSettings(*config);
  return true;
}

void CSIMD::registerSettings(ITalvoConfig& config) {
  config.registerKey(u"SIMD.CurrentSSE", ToString(detected_.sse), [this](const String& t) { return setCurrentSSE(t); });
  config.registerKey(u"SIMD.CurrentAVX", ToString(detected_.avx), [this](const String& t) { return setCurrentAVX(t); });
}

bool CSIMD::setCurrentSSE(const String& text) {
  const auto value = detail::parseInt32Base0(text);
  // With 41 detected, 42 is refused and current_ stays as it was, while 30 is accepted.
  if (!value || *value > detected_.sse) return false;
  current_.sse = *value;
  return true;
}

bool CSIMD::setCurrentAVX(const String& text) {
  const auto value = detail::parseInt32Base0(text);
  if (!value || *value > detected_.avx) return false;
  current_.avx = *value;
  return true;
}

} // namespace tlv
