/*
 * Turns a camera's eye, focus, up vector and projection numbers into matrices. The two factories
 * fill p0 to p5, whose meaning depends on the perspective flag, and projectionMatrix reads them
 * back by that flag. Nothing is cached, so a changed field takes effect at the next call.
 */
#include "render3d/Camera.hpp"

#include <cmath>

namespace tlv {

namespace {

Float3 f3(const Vec3& v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

// cot(a) of the half field of view: the degrees to radians product rounded to float, then
// halved; sine and cosine in single precision.
float cotHalfFov(double fovDegrees) {
  const float a = static_cast<float>(fovDegrees * 0.017453292519943295) * 0.5f;
  return std::cos(a) / std::sin(a);
}

} // namespace

Camera Camera::Perspective(const Vec3& eye, const Vec3& focus, const Vec3& up, double fovDegrees, double nearClip,
                           double farClip) {
  Camera c;
  c.eye = eye, c.focus = focus, c.up = up;
  c.p0 = fovDegrees, c.p1 = nearClip, c.p2 = farClip, c.p3 = c.p4 = c.p5 = 0.0;
  c.perspective = true;
  return c;
}

Camera Camera::Orthographic(const Vec3& eye, const Vec3& focus, const Vec3& up, double left, double right,
                            double bottom, double top, double nearClip, double farClip) {
  Camera c;
  c.eye = eye, c.focus = focus, c.up = up;
  c.p0 = left, c.p1 = right, c.p2 = bottom, c.p3 = top, c.p4 = nearClip, c.p5 = farClip;
  c.perspective = false;
  return c;
}

Mat4x4 Camera::viewMatrix() const {
  const Float3 e = f3(eye);
  // The focus must differ from the eye and up must not run along the view, or there is no
  // direction to normalise.
  const Float3 fw = normalize(f3(focus) - e);
  const Float3 r = normalize(cross(f3(up), fw));
  // Needs no normalize: both inputs are unit vectors at right angles.
  const Float3 u = cross(fw, r);
  return {{{r.x, u.x, fw.x, 0}, {r.y, u.y, fw.y, 0}, {r.z, u.z, fw.z, 0}, {-dot(r, e), -dot(u, e), -dot(fw, e), 1}}};
}

Mat4x4 Camera::projectionMatrix(double aspect) const {
  if (perspective) {
    const float h = cotHalfFov(p0);
    const float w = h / static_cast<float>(aspect);
    const float n = static_cast<float>(p1), f = static_cast<float>(p2);
    const float r = n / (n - f);
    return {{{w, 0, 0, 0}, {0, h, 0, 0}, {0, 0, -r, 1}, {0, 0, -r * f, 0}}};
  }
  const float l = static_cast<float>(p0), r = static_cast<float>(p1), b = static_cast<float>(p2),
              t = static_cast<float>(p3), n = static_cast<float>(p4), f = static_cast<float>(p5);
  // Left goes to -1 and right to 1: with 0 and 1280, x = 320 gives 2 * 320 / 1280 - 1 = -0.5.
  return {{{2 / (r - l), 0, 0, 0},
           {0, 2 / (t - b), 0, 0},
           {0, 0, 1 / (n - f), 0},
           {-(l + r) / (r - l), -(b + t) / (t - b), f / (f - n), 1}}};
}

// Row vectors meet the left factor first, so the view must stand before the projection.
Mat4x4 Camera::viewProjectionMatrix(double aspect) const { return viewMatrix() * projectionMatrix(aspect); }

Mat4x4 Camera::inverseViewProjectionMatrix(double aspect) const { return inverse(viewProjectionMatrix(aspect)); }

Mat4x4 Camera::billboardMatrix() const { return inverse(viewMatrix()); }

Mat4x4 Camera::shadowViewProjectionMatrix(double /*aspect*/) const {
  const float c = cotHalfFov(p0);
  const float n = static_cast<float>(p1);
  // Depth comes out as q * (z - n) / z: 0 at z = n and 1 at z = 8192. p0 is read as a field of
  // view, so the camera must be a perspective one.
  const float q = 8192.0f / (8192.0f - n);
  const Mat4x4 projection{{{c, 0, 0, 0}, {0, c, 0, 0}, {0, 0, q, 1}, {0, 0, -q * n, 0}}};
  return viewMatrix() * projection;
}

} // namespace tlv
