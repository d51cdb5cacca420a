/*
 * Wraps one iconv handle: the constructor opens it, convert feeds it buffers and translates its
 * errors into Status, and the destructor closes it if opening succeeded.
 */
#include "platform/text/Iconv.hpp"

#include <cerrno>
#include <iconv.h>

namespace tlv::platform {

namespace {
const auto failedHandle = reinterpret_cast<iconv_t>(-1);
}

Iconv::Iconv(const char* toCode, const char* fromCode) noexcept : handle_(iconv_open(toCode, fromCode)) {}

Iconv::~Iconv() {
  if (valid()) iconv_close(static_cast<iconv_t>(handle_));
}

bool Iconv::valid() const noexcept { return static_cast<iconv_t>(handle_) != failedHandle; }

Iconv::Status Iconv::convert(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft) noexcept {
  if (!valid()) return Status::Failed;
  char* src = const_cast<char*>(in);
  const std::size_t r = iconv(static_cast<iconv_t>(handle_), &src, &inLeft, &out, &outLeft);
  in = src;
  // Any count other than -1 is success: iconv returns how many characters it converted
  // irreversibly. By now `in` has moved past whatever was converted, on errors too.
  if (r != static_cast<std::size_t>(-1)) return Status::Done;
  switch (errno) {
  case E2BIG: return Status::OutputFull;
  case EINVAL: return Status::Incomplete;
  default: return Status::Invalid;
  }
}

void Iconv::reset() noexcept {
  if (valid()) iconv(static_cast<iconv_t>(handle_), nullptr, nullptr, nullptr, nullptr);
}

} // namespace tlv::platform
