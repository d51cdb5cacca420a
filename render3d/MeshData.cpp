/*
 * Builds the vertices and indices of basic solids and derives bounds and normals from mesh data.
 * Each shape lays out its vertices in a fixed order that its index loops rely on, so the two must
 * be changed together. Vertices are repeated where normals or texture coordinates differ at one
 * position. Triangles are wound so that cross(p1 - p0, p2 - p0) points to the visible side, the
 * same rule computeNormals uses.
 */
#include "render3d/MeshData.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tlv {

namespace {

constexpr float TwoPi = 6.2831855f;
constexpr float DegreesToRadians = 0.017453292f;
// An index with this value makes computeNormals pass over its whole triangle.
constexpr uint32 Skipped = 0xFFFFFFFFu;

float f(double v) { return static_cast<float>(v); }

// Sine and cosine of a single-precision angle, evaluated in double.
struct SinCos {
  float s, c;
  explicit SinCos(float angle)
      : s(static_cast<float>(std::sin(static_cast<double>(angle)))),
        c(static_cast<float>(std::cos(static_cast<double>(angle)))) {}
};

// Ring point i of a circle of n points.
SinCos ringPoint(uint32 i, uint32 n) {
  // i may equal n, which gives an angle of about a full turn; rounding then leaves the sine close
  // to zero but not exactly zero.
  const float step = TwoPi / static_cast<float>(n);
  return SinCos(static_cast<float>(i) * step);
}

// Fewer than 4 segments are raised to 4, so a quality of 0 still gives a closed shape.
uint32 clampQuality(uint32 quality, uint32 high) { return std::clamp(quality, 4u, high); }

void setCorners(Float3 (&corners)[4], const Float3& c0, const Float3& c1, const Float3& c2, const Float3& c3) {
  corners[0] = c0;
  corners[1] = c1;
  corners[2] = c2;
  corners[3] = c3;
}

} // namespace

MeshData MeshData::Box(const Vec3& size, bool inside) {
  const float hx = f(size.x) / 2, hy = f(size.y) / 2, hz = f(size.z) / 2;
  struct Face {
    Float3 normal;
    Float3 corners[4];
  };
  // Corners run top left, top right, bottom left, bottom right as seen from outside, matching uvs
  // below. Each face has its own four because the three faces meeting at a corner need different
  // normals.
  const Face faces[6] = {
      {{0, 0, -1}, {{-hx, hy, -hz}, {hx, hy, -hz}, {-hx, -hy, -hz}, {hx, -hy, -hz}}},
      {{1, 0, 0}, {{hx, hy, -hz}, {hx, hy, hz}, {hx, -hy, -hz}, {hx, -hy, hz}}},
      {{0, 0, 1}, {{hx, hy, hz}, {-hx, hy, hz}, {hx, -hy, hz}, {-hx, -hy, hz}}},
      {{0, 1, 0}, {{-hx, hy, hz}, {hx, hy, hz}, {-hx, hy, -hz}, {hx, hy, -hz}}},
      {{-1, 0, 0}, {{-hx, hy, hz}, {-hx, hy, -hz}, {-hx, -hy, hz}, {-hx, -hy, -hz}}},
      {{0, -1, 0}, {{-hx, -hy, -hz}, {hx, -hy, -hz}, {-hx, -hy, hz}, {hx, -hy, hz}}},
  };
  const Float2 uvs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  MeshData m;
  m.vertices.reserve(24);
  m.indices.reserve(36);
  for (uint32 k = 0; k < 6; ++k) {
    for (uint32 c = 0; c < 4; ++c) m.vertices.push_back({faces[k].corners[c], faces[k].normal, uvs[c]});
    const uint32 b = 4 * k;
    for (uint32 i : {b, b + 1, b + 2, b + 2, b + 1, b + 3}) m.indices.push_back(i);
  }
  // Mirroring through the centre moves each face to the opposite side while its normal and the
  // direction of its winding stay the same, so both now point inwards. The face with normal -z,
  // for example, ends up at +z. The indices need no change.
  if (inside) {
    for (MeshVertex& v : m.vertices) {
      v.position = -v.position;
      v.texcoord = {-v.texcoord.x, -v.texcoord.y};
    }
  }
  return m;
}

MeshData MeshData::Box(double size, bool inside) { return Box(Vec3{size, size, size}, inside); }

// Axis 0 lies in xz facing +y, axis 1 in xy facing -z, and axis 2 in yz facing +x.
MeshData MeshData::Plane(const Vec2& size, const Vec2& uvScale, const Vec2& uvOffset, int32 axis) {
  const float a = f(size.x) / 2, b = f(size.y) / 2;
  Float3 corners[4]{};
  Float3 normal{};
  switch (axis) {
  case 0:
    setCorners(corners, {-a, 0, b}, {a, 0, b}, {-a, 0, -b}, {a, 0, -b});
    normal = {0, 1, 0};
    break;
  case 1:
    setCorners(corners, {-a, b, 0}, {a, b, 0}, {-a, -b, 0}, {a, -b, 0});
    normal = {0, 0, -1};
    break;
  case 2:
    setCorners(corners, {0, a, -b}, {0, a, b}, {0, -a, -b}, {0, -a, b});
    normal = {1, 0, 0};
    break;
  default: break; // a degenerate mesh at the origin
  }
  const float ox = f(uvOffset.x), oy = f(uvOffset.y), sx = f(uvScale.x), sy = f(uvScale.y);
  // A scale of 2 with an offset of 0.5 makes the coordinate run from 0.5 to 2.5.
  const Float2 uvs[4] = {{ox, oy}, {ox + sx, oy}, {ox, oy + sy}, {ox + sx, oy + sy}};
  MeshData m;
  m.vertices.reserve(8);
  for (uint32 c = 0; c < 4; ++c) m.vertices.push_back({corners[c], normal, uvs[c]});
  for (uint32 c = 0; c < 4; ++c) m.vertices.push_back({corners[c], -normal, uvs[c]});
  // The second six indices use the copies with negated normals and wind the other way, so the
  // plane has a face on both sides.
  m.indices = {0, 1, 2, 2, 1, 3, 5, 4, 6, 7, 5, 6};
  return m;
}

MeshData MeshData::Plane(double size, const Vec2& uvScale, const Vec2& uvOffset, int32 axis) {
  return Plane(Vec2{size, size}, uvScale, uvOffset, axis);
}

MeshData MeshData::Plane(const Vec2& size, const Vec2& uvScale, const Vec2& uvOffset) {
  return Plane(size, uvScale, uvOffset, 1);
}

MeshData MeshData::Plane(double size, const Vec2& uvScale, const Vec2& uvOffset) {
  return Plane(Vec2{size, size}, uvScale, uvOffset, 1);
}

// Uses n rows from the +y pole downwards and 2n columns around. Quality 4 gives 5 rows of 9
// vertices, 45 in all, and 192 indices.
MeshData MeshData::Sphere(double radius, uint32 quality, bool inside) {
  const uint32 n = clampQuality(quality, 100);
  const uint32 columns = 2 * n;
  const float r = f(radius);
  const float rowStep = 180.0f / static_cast<float>(n);
  const float columnStep = 360.0f / static_cast<float>(columns);
  MeshData m;
  m.vertices.reserve(static_cast<size_t>(n + 1) * (columns + 1));
  for (uint32 i = 0; i <= n; ++i) {
    const SinCos phi(static_cast<float>(i) * rowStep * DegreesToRadians);
    // Runs to columns inclusive: the last vertex repeats the first position with u = 1 instead of
    // 0, so the texture does not run backwards across the seam.
    for (uint32 j = 0; j <= columns; ++j) {
      const SinCos theta(static_cast<float>(j) * columnStep * DegreesToRadians);
      Float3 normal{theta.c * phi.s, phi.c, theta.s * phi.s};
      // Taken before the normal is flipped; otherwise an inside sphere would have its points
      // mirrored as well.
      const Float3 position = normal * r;
      if (inside) normal = -normal;
      m.vertices.push_back(
          {position,
           normal,
           {static_cast<float>(j) / static_cast<float>(columns), static_cast<float>(i) / static_cast<float>(n)}});
    }
  }
  m.indices.reserve(static_cast<size_t>(12) * n * n);
  for (uint32 i = 0; i < n; ++i) {
    for (uint32 j = 0; j < columns; ++j) {
      // a and b are neighbours in one row, c and d lie below them in the next. At the poles one
      // triangle of each quad shrinks to practically no area.
      const uint32 a = i * (columns + 1) + j, b = a + 1, c = a + columns + 1, d = c + 1;
      if (!inside) {
        for (uint32 k : {a, b, c, d, c, b}) m.indices.push_back(k);
      } else {
        // The outside list read backwards, which reverses both triangles.
        for (uint32 k : {b, c, d, c, b, a}) m.indices.push_back(k);
      }
    }
  }
  return m;
}

MeshData MeshData::Disc(double radius, int32 axis, uint32 quality) {
  const uint32 n = clampQuality(quality, 1000);
  const float r = f(radius);
  Float3 front{};
  switch (axis) {
  case 0: front = {0, 1, 0}; break;
  case 1: front = {0, 0, -1}; break;
  case 2: front = {1, 0, 0}; break;
  default: break;
  }
  const Float3 back = -front;
  // For another axis the ring keeps its default values and the normals are zero, but the vertex
  // and index counts are the same as for a valid disc.
  const bool valid = axis >= 0 && axis <= 2;
  Array<MeshVertex> ring(n);
  for (uint32 i = 0; i < n && valid; ++i) {
    const SinCos p = ringPoint(i, n);
    Float3 position;
    // Sine and cosine are assigned to the axes so that the same index order faces front in each
    // case.
    if (axis == 0)
      position = {r * p.s, 0, r * p.c};
    else if (axis == 1)
      position = {r * p.s, r * p.c, 0};
    else
      position = {0, r * p.c, r * p.s};
    ring[i] = {position, {}, {0.5f - 0.5f * p.s, 0.5f - 0.5f * p.c}};
  }
  MeshData m;
  // Centre 0 and ring 1 to n form the front; centre n + 1 and ring n + 2 to 2n + 1 form the back.
  m.vertices.reserve(2 * n + 2);
  m.vertices.push_back({{}, front, {0.5f, 0.5f}});
  for (const MeshVertex& v : ring) m.vertices.push_back({v.position, valid ? front : Float3{}, v.texcoord});
  m.vertices.push_back({{}, back, {0.5f, 0.5f}});
  for (const MeshVertex& v : ring) m.vertices.push_back({v.position, valid ? back : Float3{}, v.texcoord});

  m.indices.reserve(6 * n);
  for (uint32 i = 0; i + 1 < n; ++i)
    for (uint32 k : {0u, i + 1, i + 2}) m.indices.push_back(k);
  // Closes the fan from the last ring point to the first.
  for (uint32 k : {0u, n, 1u}) m.indices.push_back(k);
  // Walking the front indices backwards reverses the winding, and n + 1 shifts them to the back
  // vertices. With n = 4 the front triangle 0, 1, 2 becomes 7, 6, 5.
  for (uint32 i = 3 * n; i-- > 0;) m.indices.push_back(m.indices[i] + n + 1);
  return m;
}

MeshData MeshData::Cylinder(double radius, double height, uint32 quality) {
  const uint32 n = clampQuality(quality, 1000);
  const float r = f(radius), hh = f(height) / 2;
  MeshData m;
  // Order: bottom centre, n bottom points, top centre, n top points, then n side pairs of top and
  // bottom, and one more pair for the seam. With n = 4 that is 20 vertices.
  m.vertices.resize(4 * n + 4);
  Array<MeshVertex>& v = m.vertices;
  v[0] = {{0, -hh, 0}, {0, -1, 0}, {0.5f, 0.5f}};
  v[n + 1] = {{0, hh, 0}, {0, 1, 0}, {0.5f, 0.5f}};
  for (uint32 i = 0; i < n; ++i) {
    const SinCos p = ringPoint(i, n);
    v[1 + i] = {{r * p.s, -hh, r * p.c}, {0, -1, 0}, {0.5f + 0.5f * p.s, 0.5f + 0.5f * p.c}};
    v[n + 2 + i] = {{r * p.s, hh, r * p.c}, {0, 1, 0}, {0.5f + 0.5f * p.s, 0.5f - 0.5f * p.c}};
    const float u = 1.0f - static_cast<float>(i) / static_cast<float>(n);
    v[2 * n + 2 + 2 * i] = {{r * p.s, hh, r * p.c}, {p.s, 0, p.c}, {u, 0}};
    v[2 * n + 3 + 2 * i] = {{r * p.s, -hh, r * p.c}, {p.s, 0, p.c}, {u, 1}};
  }
  // Repeats side point 0 with u = 0; the first pair has u = 1.
  v[4 * n + 2] = {{0, hh, r}, {0, 0, 1}, {0, 0}};
  v[4 * n + 3] = {{0, -hh, r}, {0, 0, 1}, {0, 1}};

  Array<uint32>& x = m.indices;
  x.reserve(12 * n);
  for (uint32 i = 0; i + 1 < n; ++i)
    for (uint32 k : {i + 2, i + 1, 0u}) x.push_back(k);
  for (uint32 k : {1u, n, 0u}) x.push_back(k);
  for (uint32 i = 0; i + 1 < n; ++i)
    for (uint32 k : {n + 1, n + 2 + i, n + 3 + i}) x.push_back(k);
  for (uint32 k : {n + 1, 2 * n + 1, n + 2}) x.push_back(k);
  for (uint32 i = 0; i < n; ++i) {
    // Side pairs are two apart, so t2 and b2 belong to the next pair. For the last i they are 4n +
    // 2 and 4n + 3, the seam pair, and no wrap-around is needed.
    const uint32 t = 2 * n + 2 + 2 * i, b = t + 1, t2 = t + 2, b2 = t + 3;
    for (uint32 k : {t2, t, b2, b, b2, t}) x.push_back(k);
  }
  return m;
}

// The base lies at y = 0 and the tip at y = height, whereas Cylinder is centred on the origin.
MeshData MeshData::Cone(double radius, double height, uint32 quality) {
  const uint32 n = clampQuality(quality, 1000);
  const float r = f(radius), h = f(height);
  MeshData m;
  m.vertices.resize(3 * n + 3);
  Array<MeshVertex>& v = m.vertices;
  v[0] = {{0, 0, 0}, {0, -1, 0}, {0.5f, 0.5f}};
  for (uint32 i = 0; i < n; ++i) {
    const SinCos p = ringPoint(i, n);
    v[1 + i] = {{r * p.s, 0, r * p.c}, {0, -1, 0}, {0.5f + 0.5f * p.s, 0.5f + 0.5f * p.c}};
    // The tip is repeated for each side point so that every copy can carry that point's normal.
    v[n + 1 + 2 * i] = {{0, h, 0}, {p.s, 0, p.c}, {0.5f, 0.5f}};
    v[n + 2 + 2 * i] = {{r * p.s, 0, r * p.c}, {p.s, 0, p.c}, {0.5f + 0.5f * p.s, 0.5f - 0.5f * p.c}};
  }
  const SinCos last = ringPoint(n, n);
  v[3 * n + 1] = {{0, h, 0}, {last.s, 0, last.c}, {0.5f, 0.5f}}; // referenced by no index
  // The position is written out exactly instead of using the rounded sine, so the side closes on
  // ring point 0.
  v[3 * n + 2] = {{0, 0, r}, {last.s, 0, last.c}, {0.5f, 0}};

  Array<uint32>& x = m.indices;
  x.reserve(6 * n);
  for (uint32 i = 0; i + 1 < n; ++i)
    for (uint32 k : {i + 2, i + 1, 0u}) x.push_back(k);
  for (uint32 k : {1u, n, 0u}) x.push_back(k);
  // Tip i, ring point i and ring point i + 1; for the last i the third index is 3n + 2, the seam
  // vertex.
  for (uint32 i = 0; i < n; ++i)
    for (uint32 k : {n + 1 + 2 * i, n + 2 + 2 * i, n + 4 + 2 * i}) x.push_back(k);
  return m;
}

// The extent is measured along the mesh's own axes over all vertices, including ones no index
// uses. Corners (-1, 0, -1) and (1, 2, 1) give centre (0, 1, 0) and size (2, 2, 2). Without
// vertices the default box is returned.
OrientedBox MeshData::computeBoundingBox() const {
  OrientedBox box;
  if (vertices.empty()) return box;
  Float3 lo = vertices.front().position, hi = lo;
  for (const MeshVertex& v : vertices) {
    lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
    hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
  }
  const Float3 center = (lo + hi) * 0.5f;
  const Float3 size = hi - lo;
  box.center = {center.x, center.y, center.z};
  box.size = {size.x, size.y, size.z};
  return box;
}

bool MeshData::computeNormals() {
  if (vertices.empty() || indices.empty()) return false;
  const size_t count = vertices.size();
  // One or two indices left over after the last full triangle are ignored.
  const size_t faces = indices.size() / 3;
  // All indices are checked before any normal is written, so a false result leaves the mesh as it
  // was.
  for (size_t i = 0; i < faces * 3; ++i)
    if (indices[i] != Skipped && indices[i] >= count) return false;

  // The interior angle between two edges leaving a corner.
  const auto angle = [](const Float3& a, const Float3& b) {
    // Rounding can push the product of two unit vectors just past 1, where acos would return NaN.
    const float d = std::clamp(dot(normalize(a), normalize(b)), -1.0f, 1.0f);
    return std::acos(d);
  };
  Array<Float3> sums(count);
  for (size_t t = 0; t < faces; ++t) {
    const uint32 i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
    if (i0 == Skipped || i1 == Skipped || i2 == Skipped) continue;
    const Float3 p0 = vertices[i0].position, p1 = vertices[i1].position, p2 = vertices[i2].position;
    const Float3 n = normalize(cross(p1 - p0, p2 - p0));
    // Weighting by the corner angle makes the result independent of how a flat face is split: a
    // right angle cut into two of 45 degrees adds as much as one of 90. Vertices that share a
    // position but not an index are not joined, so the edges of a Box stay hard.
    sums[i0] = sums[i0] + n * angle(p1 - p0, p2 - p0);
    sums[i1] = sums[i1] + n * angle(p2 - p1, p0 - p1);
    sums[i2] = sums[i2] + n * angle(p0 - p2, p1 - p2);
  }
  for (size_t i = 0; i < count; ++i) vertices[i].normal = normalize(sums[i]);
  return true;
}

} // namespace tlv
