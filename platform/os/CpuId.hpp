#pragma once
// The processor's feature words, as CPUID and XGETBV report them.
#include <cstdint>

namespace tlv::platform {

struct CpuIdWords {
  std::uint32_t maxLeaf = 0;  // leaf 0, EAX: the highest standard leaf
  std::uint32_t leaf1Ecx = 0; // leaf 1, ECX (0 when maxLeaf < 1)
  std::uint32_t leaf7Ebx = 0; // leaf 7 sub-leaf 0, EBX (0 when maxLeaf < 7)
  std::uint64_t xcr0 = 0;     // XGETBV(0); 0 unless the OS set OSXSAVE (leaf 1 ECX bit 27)
};

// Reads the words of the processor this runs on.
CpuIdWords ReadCpuId();

// AVX is there and the OS saves its registers (XMM and YMM state).
bool HasAvx(const CpuIdWords& words);
// AVX2 is there as well.
bool HasAvx2(const CpuIdWords& words);

} // namespace tlv::platform
