#pragma once
// Where a video picture goes in its region (aspect kept, centred, bars around it) and the draw
// of a texture straight onto the back buffer after the frame's flush.
#include "core/Geometry.hpp"

namespace tlv {

class Texture;

// The largest rectangle of the picture's aspect centred in the region; empty for an empty
// picture or region.
Rect FitPicture(const Size& picture, const Rect& region);

// Copies the texture (single-sampled) onto the back buffer, stretched over `viewport` in the
// back buffer's pixels; the render target's stored viewport is kept.
void DrawOnBackBuffer(const Texture& texture, const Rect& viewport);

} // namespace tlv
