#pragma once
// A glyph source with fixed metrics, for layout tests. Every face name gives a font whose cell
// is the requested height; printable glyphs are solid boxes, the space and the control
// characters have no bitmap. Any existing non-empty file and any non-empty bytes register.
#include <memory>

#include "platform/fonts/Backend.hpp"

namespace tlv::fonts::fake {

constexpr int32 Ascent(int32 height) noexcept { return height - height / 4; }
// Printable glyphs: a box of BoxSize x BoxSize standing on the baseline, OriginX right of the pen.
constexpr int32 BoxSize(int32 height) noexcept { return height / 2 > 0 ? height / 2 : 1; }
constexpr int32 OriginX = 1;
constexpr int32 Advance(int32 height) noexcept { return BoxSize(height) + 3; }
// The space (and every control character).
constexpr int32 SpaceAdvance(int32 height) noexcept { return height / 4; }

std::unique_ptr<Backend> Create();

} // namespace tlv::fonts::fake
