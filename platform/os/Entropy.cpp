/*
 * Loops over getrandom until the buffer is full, since one call may return fewer bytes than asked
 * or be interrupted by a signal.
 */
#include "platform/os/Entropy.hpp"

#include <cerrno>
#include <sys/random.h>
#include <system_error>

namespace tlv::platform {

void FillRandomBytes(void* dst, std::size_t size) {
  auto* p = static_cast<unsigned char*>(dst);
  while (size > 0) {
    const ssize_t got = getrandom(p, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    p += got;
    size -= static_cast<std::size_t>(got);
  }
}

} // namespace tlv::platform
