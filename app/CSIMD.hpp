#pragma once
// The CPU-features component (engine slot 6): the SSE and AVX levels the processor and the
// operating system offer, and the levels the engine may use ("SIMD.CurrentSSE", "SIMD.CurrentAVX").
#include "core/Optional.hpp"
#include "core/String.hpp"
#include "platform/os/CpuId.hpp"

namespace tlv {

class ITalvoConfig;

class ITalvoSIMD {
public:
  virtual ~ITalvoSIMD() = default;
  // Detects, logs and registers the two settings.
  virtual bool init() = 0;
  virtual int32 getSupportedSSE() const = 0;
  virtual int32 getCurrentSSE() const = 0;
};

// SSE levels 20 (SSE2), 30 (SSE3), 41 (SSE4.1), 42 (SSE4.2); AVX levels 0, 10 (AVX), 20 (AVX2).
struct SIMDLevels {
  int32 sse = 20;
  int32 avx = 0;
};

class CSIMD : public ITalvoSIMD {
public:
  // Reads the processor at init.
  CSIMD();
  // Detects from the given words instead.
  explicit CSIMD(const platform::CpuIdWords& words);

  bool init() override;
  int32 getSupportedSSE() const override { return detected_.sse; }
  int32 getCurrentSSE() const override { return current_.sse; }
  int32 getSupportedAVX() const { return detected_.avx; }
  int32 getCurrentAVX() const { return current_.avx; }

  // Registers "SIMD.CurrentSSE" and "SIMD.CurrentAVX" (init does this with the engine's configuration).
  void registerSettings(ITalvoConfig& config);
  // The setters: a number (automatic base) no higher than the detected level.
  bool setCurrentSSE(const String& text);
  bool setCurrentAVX(const String& text);

private:
  Optional<platform::CpuIdWords> words_;
  SIMDLevels detected_;
  SIMDLevels current_;
};

namespace detail {

// The levels the words report. AVX and AVX2 count only when the OS saves the AVX state
// (OSXSAVE set and XCR0 bits 1 and 2 both on).
SIMDLevels detectSIMD(const platform::CpuIdWords& words);

} // namespace detail

} // namespace tlv
