#pragma once
// Plane-to-plane mappings between a QR symbol's module grid and the picture it is seen in.
#include <array>
#include <optional>
#include <span>

#include "core/Geometry.hpp"

namespace tlv::detail {

// A projective mapping: (u, v) goes to ((m0 u + m1 v + m2) / w, (m3 u + m4 v + m5) / w) with
// w = m6 u + m7 v + m8.
struct Homography {
  std::array<double, 9> m = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  Vec2 map(double u, double v) const {
    const double w = m[6] * u + m[7] * v + m[8];
    return {(m[0] * u + m[1] * v + m[2]) / w, (m[3] * u + m[4] * v + m[5]) / w};
  }
  Vec2 map(const Vec2& p) const { return map(p.x, p.y); }
  std::optional<Homography> inverse() const;
};

// The mapping that takes each `from` point to its `to` point; none when three are in a line.
std::optional<Homography> SolveHomography(const std::array<Vec2, 4>& from, const std::array<Vec2, 4>& to);

// A point of the grid seen in the picture; where only one of its module coordinates is known
// (a point on an edge), the other is ignored.
struct GridPoint {
  Vec2 module;
  Vec2 picture;
  bool knowsU = true;
  bool knowsV = true;
};

// The least-squares mapping from module coordinates to the picture over the points; none when
// they do not fix one.
std::optional<Homography> FitHomography(std::span<const GridPoint> points);

} // namespace tlv::detail
