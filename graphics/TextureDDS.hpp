#pragma once
// Float samples read back from a texture for DDS saving: width x height elements of one size
// (rows top to bottom, no gaps), the texture's bits unchanged.
#include <array>

#include "core/Array.hpp"
#include "core/Types.hpp"

namespace tlv {

template <std::size_t ElementBytes>
struct SampleGrid {
  using Element = std::array<uint8, ElementBytes>;
  Array<Element> samples;
  int32 width = 0;
  int32 height = 0;

  bool isEmpty() const noexcept { return samples.empty(); }
};

} // namespace tlv
