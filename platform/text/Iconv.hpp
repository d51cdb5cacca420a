#pragma once
// A converter between two character sets through the C library's iconv.
#include <cstddef>

namespace tlv::platform {

class Iconv {
public:
  enum class Status {
    Done,       // all input consumed
    Invalid,    // `in` points at a sequence that is invalid or has no mapping
    Incomplete, // `in` points at a sequence cut off by the end of the input
    OutputFull, // more output room is needed
    Failed,     // the converter could not be opened
  };

  Iconv(const char* toCode, const char* fromCode) noexcept;
  ~Iconv();
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool valid() const noexcept;
  // Converts as much as possible, advancing `in`/`out` and lowering the counts.
  Status convert(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft) noexcept;
  // Back to the initial shift state.
  void reset() noexcept;

private:
  void* handle_;
};

} // namespace tlv::platform
