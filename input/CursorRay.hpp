#pragma once
// The cursor ray: a client point turned into a world-space ray through the 3D camera.
#include <array>
#include <concepts>

#include "core/Geometry.hpp"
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
  r.getMatrices()[1];
  { r.getCamera().eye } -> std::convertible_to<Vec3>;
};

// The sixteen floats of a matrix of four rows of x, y, z, w (by subscript or as `r`).
template <class M>
RowMajor4x4 rowMajor(const M& m) {
  RowMajor4x4 out{};
  for (int i = 0; i < 4; ++i) {
    const auto& row = [&]() -> const auto& {
      if constexpr (requires { m[i].x; }) return m[i];
      else return m.r[i];
    }();
    out[i * 4 + 0] = static_cast<float>(row.x);
    out[i * 4 + 1] = static_cast<float>(row.y);
    out[i * 4 + 2] = static_cast<float>(row.z);
    out[i * 4 + 3] = static_cast<float>(row.w);
  }
  return out;
}

// The ray through the renderer's current camera, once the renderer offers one; none until then.
template <class R>
Optional<Ray> rayThroughCamera(const R* renderer, const Vec2& client, const Size& scene) {
  if constexpr (OffersCameraMatrices<R>) {
    if (!renderer) return none;
    return ScreenPointToRay(client, scene, rowMajor(renderer->getMatrices()[1]), Vec3(renderer->getCamera().eye));
  } else {
    return none;
  }
}

} // namespace detail

} // namespace tlv
