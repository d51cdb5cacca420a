/*
 * Takes a client point back through the inverse view-projection matrix at depth 1 and aims a
 * unit-length ray at it from the eye.
 */
#include "input/CursorRay.hpp"

#include <cmath>

namespace tlv {

Optional<Ray> ScreenPointToRay(const Vec2& client, const Size& scene, const RowMajor4x4& m, const Vec3& eye) {
  if (scene.width <= 0 || scene.height <= 0) return none;
  const float ndcX = static_cast<float>(client.x / (scene.width * 0.5) - 1.0);
  // Client y grows downwards, so the sign flips: in a scene 600 high, 0 gives 1 and 600 gives -1.
  const float ndcY = static_cast<float>(-(client.y / (scene.height * 0.5) - 1.0));
  const float v[4] = {ndcX, ndcY, 1.0f, 1.0f};
  float q[4];
  for (int c = 0; c < 4; ++c) q[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
  for (int c = 0; c < 3; ++c) q[c] /= q[3];
  const Vec3 d{q[0] - eye.x, q[1] - eye.y, q[2] - eye.z};
  const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Written as a negation so that NaN, too, ends in none.
  if (!(length > 0.0) || !std::isfinite(length)) return none;
  return Ray{eye, d * (1.0 / length)};
}

} // namespace tlv
