/*
 * Projects the bounding box of each drawn instance to the window and marks the rectangle round its
 * eight corners.
 */
#include "render3d/DrawAreas.hpp"

#include <algorithm>

namespace tlv {

void MarkInstanceAreas(D3D11RenderTarget& targets, const OrientedBox& box, const InstanceBuffer3D& instances,
                       uint32 first, uint32 count, const Mat4x4& viewProjection, const gpu::Viewport& v) {
  // Widened to 64 bits so that first + count cannot wrap round and pass the test.
  if (uint64{first} + count > instances.instanceCount()) {
    targets.markDrawnEverywhere();
    return;
  }
  const Mat4x4* worlds = instances.matrices() + first;
  const Float4 centre{static_cast<float>(box.center.x), static_cast<float>(box.center.y),
                      static_cast<float>(box.center.z), 1.0f};
  const Float4 axes[3] = {{static_cast<float>(box.size.x / 2), 0, 0, 0},
                          {0, static_cast<float>(box.size.y / 2), 0, 0},
                          {0, 0, static_cast<float>(box.size.z / 2), 0}};
  for (uint32 i = 0; i < count; ++i) {
    // Clip positions are affine in the corner: the centre's, plus or minus each half edge's.
    const Float4 c = centre * worlds[i] * viewProjection;
    Float4 e[3];
    for (int k = 0; k < 3; ++k) e[k] = axes[k] * worlds[i] * viewProjection;
    float left = 0, top = 0, right = 0, bottom = 0;
    for (int corner = 0; corner < 8; ++corner) {
      Float4 p = c;
      for (int k = 0; k < 3; ++k) {
        // Each bit of corner picks a side on one axis: 5 is binary 101, so +x, -y, +z.
        const float sign = (corner >> k & 1) ? 1.0f : -1.0f;
        p.x += sign * e[k].x;
        p.y += sign * e[k].y;
        p.w += sign * e[k].w;
      }
      // Written as a negation so that a NaN also ends here; dividing by a w of zero or less would
      // give a false rectangle.
      if (!(p.w > 1.0e-6f)) {
        targets.markDrawnEverywhere();
        return;
      }
      const float x = v.topLeftX + (p.x / p.w + 1.0f) * 0.5f * v.width;
      // Clip y points up and window y down, hence the minus: y / w = 0.5 in a height of 720 lands
      // 180 below topLeftY.
      const float y = v.topLeftY + (1.0f - p.y / p.w) * 0.5f * v.height;
      left = corner == 0 ? x : std::min(left, x);
      right = corner == 0 ? x : std::max(right, x);
      top = corner == 0 ? y : std::min(top, y);
      bottom = corner == 0 ? y : std::max(bottom, y);
    }
    targets.markDrawnArea(left, top, right, bottom);
  }
}

} // namespace tlv
