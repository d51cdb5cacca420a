#pragma once
// The cursor ray: a client point turned into a world-space ray through the 3D camera.
#include <array>
#include <concepts>

#include "core/Geometry.hpp"
#include "core/Mat4x4.hpp"
#include "core/Optional.hpp"
#include "core/Ray.hpp"
#include "core/Vec3.hpp"

namespace tlv {

// A 4 x 4 matrix stored row by row, applied to row vectors (p x M).
using RowMajor4x4 = std::array<float, 16>;

// The ray from the eye through the far-plane point under `client` in a scene of `scene` pixels;
// none when the scene has no area or the point gives no direction.
Optional<Ray> ScreenPointToRay(const Vec2& client, const Size& scene, const RowMajor4x4& inverseViewProjection,
                               const Vec3& eye);

namespace detail {

// A renderer that offers its current camera and its matrix block (view-projection, inverse).
template <class R>
concept OffersCameraMatrices = requires(const R& r) {
  { r.getMatrices()[1] } -> std::convertible_to<const Mat4x4&>;
  { r.getCamera().eye } -> std::convertible_to<Vec3>;
};

// The sixteen floats of the matrix, row by row.
inline RowMajor4x4 rowMajor(const Mat4x4& m) {
  RowMajor4x4 out{};
  for (int i = 0; i < 4; ++i) {
    out[i * 4 + 0] = m.r[i].x;
    out[i * 4 + 1] = m.r[i].y;
    out[i * 4 + 2] = m.r[i].z;
    out[i * 4 + 3] = m.r[i].w;
  }
  return out;
}

// The ray through the renderer's current camera; none without a renderer.
template <OffersCameraMatrices R>
Optional<Ray> rayThroughCamera(const R* renderer, const Vec2& client, const Size& scene) {
  if (!renderer) return none;
  return ScreenPointToRay(client, scene, rowMajor(renderer->getMatrices()[1]), Vec3(renderer->getCamera().eye));
}

} // namespace detail

} // namespace tlv
