/*
 * Clears two MXCSR bits for the calling thread and writes the others back unchanged.
 */
#include "platform/os/FloatingPoint.hpp"

#include <xmmintrin.h>

namespace tlv::platform {

void KeepDenormals() {
  constexpr unsigned kFlushToZero = 0x8000;
  constexpr unsigned kDenormalsAreZero = 0x0040;
  _mm_setcsr(_mm_getcsr() & ~(kFlushToZero | kDenormalsAreZero));
}

} // namespace tlv::platform
