#pragma once
// tlv::Line: a segment from begin to end.
#include "core/Color.hpp"
#include "core/Geometry.hpp"

namespace tlv {

struct Line {
  Vec2 begin;
  Vec2 end;

  constexpr bool operator==(const Line&) const noexcept = default;
  // One pixel thick, square caps; returns the line.
  const Line& draw(const Color& color) const;
};

} // namespace tlv
