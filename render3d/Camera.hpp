#pragma once
// tlv::Camera: the 3D camera value (eye, focus, up and a perspective or orthographic projection)
// and its matrices, computed in single precision for row vectors. The projections write reversed
// depth (near plane 1, far plane 0); the shadow projection alone writes ordinary depth.
#include "core/Mat4x4.hpp"
#include "core/Vec3.hpp"

namespace tlv {

struct Camera {
  Vec3 eye{0, 4, -16};
  Vec3 focus{0, 1, 0};
  Vec3 up{0, 1, 0};
  // Perspective: vertical field of view in degrees, near, far. Orthographic: left, right,
  // bottom, top, near, far.
  double p0 = 45.0;
  double p1 = 0.1;
  double p2 = 1000000.0;
  double p3 = 0.0;
  double p4 = 0.0;
  double p5 = 0.0;
  bool perspective = true;

  static Camera Perspective(const Vec3& eye, const Vec3& focus, const Vec3& up, double fovDegrees, double nearClip,
                            double farClip);
  static Camera Orthographic(const Vec3& eye, const Vec3& focus, const Vec3& up, double left, double right,
                             double bottom, double top, double nearClip, double farClip);

  Mat4x4 viewMatrix() const;
  // aspect = width / height; the orthographic projection ignores it.
  Mat4x4 projectionMatrix(double aspect) const;
  Mat4x4 viewProjectionMatrix(double aspect) const;
  Mat4x4 inverseViewProjectionMatrix(double aspect) const;
  // The camera's own world transform: rows right, up, forward and the eye.
  Mat4x4 billboardMatrix() const;
  // The view times a square perspective projection whose far plane is 8192 (ordinary depth);
  // the aspect is ignored.
  Mat4x4 shadowViewProjectionMatrix(double aspect) const;

  constexpr bool operator==(const Camera&) const noexcept = default;
};

} // namespace tlv
