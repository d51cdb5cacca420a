#pragma once
// tlv::MeshData: a CPU triangle mesh (vertices and 32-bit triangle-list indices), the six shape
// generators and the whole-mesh computations (bounding box, angle-weighted normals).
#include <cstddef>

#include "core/Array.hpp"
#include "core/Float4.hpp"
#include "core/Geometry.hpp"
#include "core/Types.hpp"
#include "core/Vec3.hpp"

namespace tlv {

// Also the GPU vertex format: POSITION at 0, NORMAL at 12, TEXCOORD at 24, stride 32.
struct MeshVertex {
  Float3 position;
  Float3 normal;
  Float2 texcoord;

  constexpr bool operator==(const MeshVertex&) const noexcept = default;
};

static_assert(sizeof(MeshVertex) == 32);
static_assert(offsetof(MeshVertex, position) == 0);
static_assert(offsetof(MeshVertex, normal) == 12);
static_assert(offsetof(MeshVertex, texcoord) == 24);

// The bounding box of a mesh: identity orientation, centre and full edge lengths.
struct OrientedBox {
  Float4 orientation{0.0f, 0.0f, 0.0f, 1.0f};
  Vec3 center;
  Vec3 size;

  constexpr bool operator==(const OrientedBox&) const noexcept = default;
};

struct MeshData {
  Array<MeshVertex> vertices;
  Array<uint32> indices;

  // Six faces of four vertices (-Z, +X, +Z, +Y, -X, -Y); inside negates positions and uvs so the
  // faces look inwards.
  static MeshData Box(const Vec3& size, bool inside);
  static MeshData Box(double size, bool inside);
  // A two-sided quad: axis 0 lies in XZ facing +Y, 1 in XY facing -Z, 2 in YZ facing +X;
  // without an axis, 1.
  static MeshData Plane(const Vec2& size, const Vec2& uvScale, const Vec2& uvOffset, int32 axis);
  static MeshData Plane(double size, const Vec2& uvScale, const Vec2& uvOffset, int32 axis);
  static MeshData Plane(const Vec2& size, const Vec2& uvScale, const Vec2& uvOffset);
  static MeshData Plane(double size, const Vec2& uvScale, const Vec2& uvOffset);
  // Quality (rows) clamped to 4..100.
  static MeshData Sphere(double radius, uint32 quality, bool inside);
  // A two-sided disc; quality clamped to 4..1000.
  static MeshData Disc(double radius, int32 axis, uint32 quality);
  // Around Y, centred on the origin; quality clamped to 4..1000.
  static MeshData Cylinder(double radius, double height, uint32 quality);
  // Base at y = 0, apex at (0, height, 0); quality clamped to 4..1000.
  static MeshData Cone(double radius, double height, uint32 quality);

  OrientedBox computeBoundingBox() const;
  // Replaces every normal by the angle-weighted mean of its triangles' normals. Triangles that
  // hold 0xFFFFFFFF are skipped; false, with nothing changed, when there are no vertices or no
  // indices or an index is past the vertices.
  bool computeNormals();
};

} // namespace tlv
