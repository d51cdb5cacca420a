#include "media/QRGrid.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tlv::detail {

namespace {

// Solves the 8 x 8 system in place (last column the right side); false when it is singular.
bool solveEight(std::array<std::array<double, 9>, 8>& a) {
  for (int c = 0; c < 8; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 8; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    if (!(std::fabs(a[pivot][c]) > 1e-12)) return false;
    std::swap(a[pivot], a[c]);
    for (int r = 0; r < 8; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
    }
  }
  return true;
}

// The two equation rows that one pair gives for m0 .. m7 (m8 = 1).
void pairRows(const Vec2& f, const Vec2& t, double* r0, double* r1) {
  const double u = f.x, v = f.y, x = t.x, y = t.y;
  const double row0[9] = {u, v, 1, 0, 0, 0, -u * x, -v * x, x};
  const double row1[9] = {0, 0, 0, u, v, 1, -u * y, -v * y, y};
  std::copy(row0, row0 + 9, r0);
  std::copy(row1, row1 + 9, r1);
}

// Moves a point set to its centroid and scales it to a mean distance of sqrt(2).
struct Normaliser {
  Vec2 centre;
  double scale = 1;
  explicit Normaliser(std::span<const Vec2> points) {
    for (const Vec2& p : points) centre += p;
    centre = centre / static_cast<double>(points.size());
    double mean = 0;
    for (const Vec2& p : points) mean += (p - centre).length();
    mean /= static_cast<double>(points.size());
    scale = mean > 0 ? std::sqrt(2.0) / mean : 1;
  }
  Vec2 apply(const Vec2& p) const { return (p - centre) * scale; }
};

} // namespace

std::optional<Homography> Homography::inverse() const {
  const auto& a = m;
  Homography r;
  r.m = {a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
         a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
         a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
  const double det = a[0] * r.m[0] + a[1] * r.m[3] + a[2] * r.m[6];
  if (!std::isfinite(det) || std::fabs(det) < 1e-300) return std::nullopt;
  for (double& v : r.m) v /= det;
  return r;
}

std::optional<Homography> SolveHomography(const std::array<Vec2, 4>& from, const std::array<Vec2, 4>& to) {
  std::array<std::array<double, 9>, 8> a{};
  for (int i = 0; i < 4; ++i) pairRows(from[i], to[i], a[2 * i].data(), a[2 * i + 1].data());
  if (!solveEight(a)) return std::nullopt;
  Homography h;
  for (int i = 0; i < 8; ++i) h.m[i] = a[i][8] / a[i][i];
  h.m[8] = 1;
  for (const double v : h.m) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return h;
}

std::optional<Homography> FitHomography(std::span<const GridPoint> points) {
  // The mapping back, picture to module (g8 = 1), in normalised coordinates: each known module
  // coordinate c of a picture point (x, y) gives g_a x + g_b y + g_c - c (g6 x + g7 y) = c.
  std::vector<Vec2> modules, pictures;
  int equations = 0;
  for (const GridPoint& p : points) {
    modules.push_back(p.module), pictures.push_back(p.picture);
    equations += p.knowsU + p.knowsV;
  }
  if (equations < 8) return std::nullopt;
  const Normaliser nm(modules), np(pictures);
  std::array<std::array<double, 9>, 8> a{};
  for (const GridPoint& p : points) {
    const Vec2 m = nm.apply(p.module), q = np.apply(p.picture);
    for (int axis = 0; axis < 2; ++axis) {
      if (!(axis == 0 ? p.knowsU : p.knowsV)) continue;
      const double c = axis == 0 ? m.x : m.y;
      double row[9] = {0, 0, 0, 0, 0, 0, -c * q.x, -c * q.y, c};
      row[axis * 3] = q.x, row[axis * 3 + 1] = q.y, row[axis * 3 + 2] = 1;
      for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 9; ++k) a[j][k] += row[j] * row[k];
    }
  }
  if (!solveEight(a)) return std::nullopt;
  std::array<double, 9> g;
  for (int i = 0; i < 8; ++i) g[i] = a[i][8] / a[i][i];
  g[8] = 1;
  // Back = Tm^-1 G Tp with T(p) = s (p - c); the mapping wanted is its inverse.
  const double sm = nm.scale, sp = np.scale;
  const std::array<double, 9> tPicture = {sp, 0, -sp * np.centre.x, 0, sp, -sp * np.centre.y, 0, 0, 1};
  const std::array<double, 9> tModuleInv = {1 / sm, 0, nm.centre.x, 0, 1 / sm, nm.centre.y, 0, 0, 1};
  auto multiply = [](const std::array<double, 9>& x, const std::array<double, 9>& y) {
    std::array<double, 9> r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r[i * 3 + j] += x[i * 3 + k] * y[k * 3 + j];
    return r;
  };
  Homography back;
  back.m = multiply(tModuleInv, multiply(g, tPicture));
  auto h = back.inverse();
  if (!h || !std::isfinite(h->m[8]) || std::fabs(h->m[8]) < 1e-300) return std::nullopt;
  const double scale = h->m[8];
  for (double& v : h->m) v /= scale;
  for (const double v : h->m) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return h;
}

} // namespace tlv::detail
