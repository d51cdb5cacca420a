#pragma once
// tlv::Size: a width and a height in pixels.
#include "core/Types.hpp"

namespace tlv {

struct Size {
  int32 width = 0;
  int32 height = 0;

  friend constexpr bool operator==(const Size&, const Size&) = default;
};

} // namespace tlv
