/*
 * Fills a CpuIdWords from the processor, then answers the AVX questions from those words alone, so
 * HasAvx and HasAvx2 work just as well on words built by hand. A word whose leaf is not offered
 * stays 0, which reads as feature absent.
 */
#include "platform/os/CpuId.hpp"

#include <cpuid.h>

namespace tlv::platform {

namespace {

constexpr std::uint32_t OsxsaveBit = 1u << 27;

std::uint64_t readXcr0() {
  std::uint32_t eax = 0, edx = 0;
  // xgetbv with ECX = 0; only valid once OSXSAVE is known to be set.
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<std::uint64_t>(edx) << 32) | eax;
}

} // namespace

CpuIdWords ReadCpuId() {
  CpuIdWords words;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  words.maxLeaf = static_cast<std::uint32_t>(__get_cpuid_max(0, nullptr));
  if (words.maxLeaf >= 1 && __get_cpuid(1, &eax, &ebx, &ecx, &edx)) words.leaf1Ecx = ecx;
  if (words.maxLeaf >= 7 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) words.leaf7Ebx = ebx;
  if (words.leaf1Ecx & OsxsaveBit) words.xcr0 = readXcr0();
  return words;
}

bool HasAvx(const CpuIdWords& words) {
  constexpr std::uint32_t Avx = 1u << 28;
  // Bits 1 (XMM) and 2 (YMM): both must be set, so an xcr0 of 0x3 leaves 0x2 here and is refused.
  constexpr std::uint64_t AvxState = 0x6;
  return words.maxLeaf >= 1 && (words.leaf1Ecx & OsxsaveBit) && (words.leaf1Ecx & Avx) &&
         (words.xcr0 & AvxState) == AvxState;
}

bool HasAvx2(const CpuIdWords& words) {
  constexpr std::uint32_t Avx2 = 1u << 5;
  return HasAvx(words) && words.maxLeaf >= 7 && (words.leaf7Ebx & Avx2);
}

} // namespace tlv::platform
