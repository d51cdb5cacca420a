// The shape generators and the whole-mesh computations: the generators' documented vertices,
// indices and clamps, a property sweep over every generator (indices in range, triangles facing
// the way of their normals), bounding boxes, and angle-weighted normals with their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "render3d/MeshData.hpp"

namespace tlv::test {
namespace {

// Compares one component at a time against an absolute tolerance, so a wrong component is reported
// by itself. The checks do not stop the test. A caller that needs more room passes its own
// tolerance, as one of the angle-weighted normals does with 1e-5f.
void expectNear(const Float3& a, const Float3& b, float tolerance = 1e-6f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(MeshShapes, CountsAndBoundingBoxes) {
  struct Case {
    const char* what;
    MeshData mesh;
    size_t vertices, indices;
    Vec3 center, size;
  };
  // The counts follow from the layout. A box has 6 faces of 4 vertices and 6 indices: 24 and 36. A
  // sphere of quality 24 has 25 rows of 49 vertices, 1225, and 24 * 48 cells of 6 indices, 6912. A
  // cylinder of quality 4 has two caps of 5 vertices and 5 side pairs, 20; a cone has one base of
  // 5 and 5 side pairs, 15.
  const Case cases[] = {
      {"Box (2, 4, 6)", MeshData::Box(Vec3{2, 4, 6}, false), 24, 36, {0, 0, 0}, {2, 4, 6}},
      {"Box 1 inside", MeshData::Box(1.0, true), 24, 36, {0, 0, 0}, {1, 1, 1}},
      {"Plane (2, 1) axis 0", MeshData::Plane(Vec2{2, 1}, Vec2{1, 1}, Vec2{0, 0}, 0), 8, 12, {0, 0, 0}, {2, 0, 1}},
      {"Plane 2 without an axis is upright", MeshData::Plane(2.0, Vec2{1, 1}, Vec2{0, 0}), 8, 12, {0, 0, 0}, {2, 2, 0}},
      {"Plane axis 2", MeshData::Plane(Vec2{2, 4}, Vec2{1, 1}, Vec2{0, 0}, 2), 8, 12, {0, 0, 0}, {0, 2, 4}},
      {"Plane of an unknown axis sits at the origin",
       MeshData::Plane(Vec2{2, 4}, Vec2{1, 1}, Vec2{0, 0}, 5),
       8,
       12,
       {0, 0, 0},
       {0, 0, 0}},
      {"Sphere (1, 24)", MeshData::Sphere(1, 24, false), 1225, 6912, {0, 0, 0}, {2, 2, 2}},
      {"Disc (1, 0, 4)", MeshData::Disc(1, 0, 4), 10, 24, {0, 0, 0}, {2, 0, 2}},
      {"Cylinder (1, 2, 4)", MeshData::Cylinder(1, 2, 4), 20, 48, {0, 0, 0}, {2, 2, 2}},
      {"Cone (1, 1, 4) stands on y = 0", MeshData::Cone(1, 1, 4), 15, 24, {0, 0.5, 0}, {2, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.mesh.vertices.size(), c.vertices);
    EXPECT_EQ(c.mesh.indices.size(), c.indices);
    const OrientedBox box = c.mesh.computeBoundingBox();
    // The orientation is compared exactly, as the identity is expected whatever the shape; centre
    // and size leave room for rounding.
    EXPECT_EQ(box.orientation, (Float4{0, 0, 0, 1}));
    EXPECT_NEAR(box.center.x, c.center.x, 1e-6);
    EXPECT_NEAR(box.center.y, c.center.y, 1e-6);
    EXPECT_NEAR(box.center.z, c.center.z, 1e-6);
    EXPECT_NEAR(box.size.x, c.size.x, 1e-6);
    EXPECT_NEAR(box.size.y, c.size.y, 1e-6);
    EXPECT_NEAR(box.size.z, c.size.z, 1e-6);
  }

  MeshData same;
  // Three vertices at one position make the smallest and largest corner equal, so the box shrinks
  // to that point with size 0. This differs from the mesh without vertices below, whose centre is
  // 0 as well.
  same.vertices.assign(3, MeshVertex{{1, 2, 3}, {}, {}});
  const OrientedBox point = same.computeBoundingBox();
  EXPECT_EQ(point.center, (Vec3{1, 2, 3}));
  EXPECT_EQ(point.size, (Vec3{0, 0, 0}));
  EXPECT_EQ(MeshData{}.computeBoundingBox(), OrientedBox{}) << "no vertices: identity, centre and size 0";
}

TEST(MeshShapes, DocumentedVertices) {
  // One vertex to look up in one mesh. The mesh is built anew for each probe, so a probe can be
  // added or moved without touching the others.
  struct Probe {
    const char* what;
    MeshData mesh;
    size_t index;
    Float3 position, normal;
    Float2 uv;
  };
  // The indices encode the layout. Box vertex 12 is corner 0 of face 3, as each face has 4. In the
  // sphere of quality 24, 12 * 49 + 12 is row 12 of 24, the equator, and column 12 of 48, a
  // quarter turn, hence uv (0.25, 0.5). Plane corner 3 has the plain uv (1, 1), so scale (2, 3)
  // and offset (0.5, 0.25) give (2.5, 3.25). The cylinder's side starts at vertex 10, top and
  // bottom alternating.
  const Probe probes[] = {
      {"Box (2, 4, 6) vertex 0", MeshData::Box(Vec3{2, 4, 6}, false), 0, {-1, 2, -3}, {0, 0, -1}, {0, 0}},
      {"Box (2, 4, 6) first +Y corner", MeshData::Box(Vec3{2, 4, 6}, false), 12, {-1, 2, 3}, {0, 1, 0}, {0, 0}},
      {"Box (2, 4, 6) last -Y corner", MeshData::Box(Vec3{2, 4, 6}, false), 23, {1, -2, 3}, {0, -1, 0}, {1, 1}},
      {"Box 1 inside vertex 0", MeshData::Box(1.0, true), 0, {0.5f, -0.5f, 0.5f}, {0, 0, -1}, {0, 0}},
      {"Box 1 inside vertex 1", MeshData::Box(1.0, true), 1, {-0.5f, -0.5f, 0.5f}, {0, 0, -1}, {-1, 0}},
      {"Plane corner 0", MeshData::Plane(Vec2{2, 1}, Vec2{1, 1}, Vec2{0, 0}, 0), 0, {-1, 0, 0.5f}, {0, 1, 0}, {0, 0}},
      {"Plane corner 1", MeshData::Plane(Vec2{2, 1}, Vec2{1, 1}, Vec2{0, 0}, 0), 1, {1, 0, 0.5f}, {0, 1, 0}, {1, 0}},
      {"Plane corner 2", MeshData::Plane(Vec2{2, 1}, Vec2{1, 1}, Vec2{0, 0}, 0), 2, {-1, 0, -0.5f}, {0, 1, 0}, {0, 1}},
      {"Plane corner 3", MeshData::Plane(Vec2{2, 1}, Vec2{1, 1}, Vec2{0, 0}, 0), 3, {1, 0, -0.5f}, {0, 1, 0}, {1, 1}},
      {"Plane back corner 3",
       MeshData::Plane(Vec2{2, 1}, Vec2{1, 1}, Vec2{0, 0}, 0),
       7,
       {1, 0, -0.5f},
       {0, -1, 0},
       {1, 1}},
      {"Plane uv scale and offset",
       MeshData::Plane(Vec2{2, 1}, Vec2{2, 3}, Vec2{0.5, 0.25}, 0),
       3,
       {1, 0, -0.5f},
       {0, 1, 0},
       {2.5f, 3.25f}},
      {"upright Plane corner 0",
       MeshData::Plane(1.0, Vec2{1, 1}, Vec2{0, 0}, 1),
       0,
       {-0.5f, 0.5f, 0},
       {0, 0, -1},
       {0, 0}},
      {"Plane of an unknown axis keeps its uv",
       MeshData::Plane(1.0, Vec2{2, 3}, Vec2{0, 0}, -1),
       3,
       {0, 0, 0},
       {0, 0, 0},
       {2, 3}},
      {"Sphere top pole", MeshData::Sphere(1, 24, false), 0, {0, 1, 0}, {0, 1, 0}, {0, 0}},
      {"Sphere bottom pole", MeshData::Sphere(1, 24, false), 24 * 49, {0, -1, 0}, {0, -1, 0}, {0, 1}},
      {"Sphere equator at column 12 (90 degrees)",
       MeshData::Sphere(2, 24, false),
       12 * 49 + 12,
       {0, 0, 2},
       {0, 0, 1},
       {12.0f / 48, 0.5f}},
      {"inside Sphere normal points in",
       MeshData::Sphere(2, 24, true),
       12 * 49 + 12,
       {0, 0, 2},
       {0, 0, -1},
       {12.0f / 48, 0.5f}},
      {"Disc ring point 0", MeshData::Disc(1, 0, 4), 1, {0, 0, 1}, {0, 1, 0}, {0.5f, 0}},
      {"Disc ring point 1", MeshData::Disc(1, 0, 4), 2, {1, 0, 0}, {0, 1, 0}, {0, 0.5f}},
      {"Disc back centre", MeshData::Disc(1, 0, 4), 5, {0, 0, 0}, {0, -1, 0}, {0.5f, 0.5f}},
      {"Disc back ring point 0", MeshData::Disc(1, 0, 4), 6, {0, 0, 1}, {0, -1, 0}, {0.5f, 0}},
      {"Disc axis 1 ring point 0", MeshData::Disc(2, 1, 4), 1, {0, 2, 0}, {0, 0, -1}, {0.5f, 0}},
      {"Disc axis 2 ring point 1", MeshData::Disc(2, 2, 4), 2, {0, 0, 2}, {1, 0, 0}, {0, 0.5f}},
      {"Disc of an unknown axis: zero ring", MeshData::Disc(2, 3, 4), 2, {0, 0, 0}, {0, 0, 0}, {0, 0}},
      {"Disc of an unknown axis: centre", MeshData::Disc(2, 3, 4), 0, {0, 0, 0}, {0, 0, 0}, {0.5f, 0.5f}},
      {"Cylinder bottom ring point 1", MeshData::Cylinder(1, 2, 4), 2, {1, -1, 0}, {0, -1, 0}, {1, 0.5f}},
      {"Cylinder top ring point 1", MeshData::Cylinder(1, 2, 4), 7, {1, 1, 0}, {0, 1, 0}, {1, 0.5f}},
      {"Cylinder vertex 10", MeshData::Cylinder(1, 2, 4), 10, {0, 1, 1}, {0, 0, 1}, {1, 0}},
      {"Cylinder vertex 13", MeshData::Cylinder(1, 2, 4), 13, {1, -1, 0}, {1, 0, 0}, {0.75f, 1}},
      {"Cylinder vertex 18 closes the side", MeshData::Cylinder(1, 2, 4), 18, {0, 1, 1}, {0, 0, 1}, {0, 0}},
      {"Cylinder vertex 19", MeshData::Cylinder(1, 2, 4), 19, {0, -1, 1}, {0, 0, 1}, {0, 1}},
      {"Cone apex of ring point 1", MeshData::Cone(1, 1, 4), 7, {0, 1, 0}, {1, 0, 0}, {0.5f, 0.5f}},
      {"Cone side ring point 1", MeshData::Cone(1, 1, 4), 8, {1, 0, 0}, {1, 0, 0}, {1, 0.5f}},
      {"Cone closing ring point", MeshData::Cone(1, 1, 4), 14, {0, 0, 1}, {0, 0, 1}, {0.5f, 0}},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    // Must come before the lookup below: the fatal check ends the test instead of letting a short
    // mesh be read past its end.
    ASSERT_LT(p.index, p.mesh.vertices.size());
    const MeshVertex& v = p.mesh.vertices[p.index];
    expectNear(v.position, p.position);
    expectNear(v.normal, p.normal);
    EXPECT_NEAR(v.texcoord.x, p.uv.x, 1e-6f);
    EXPECT_NEAR(v.texcoord.y, p.uv.y, 1e-6f);
  }
}

TEST(MeshShapes, InsideBoxNegatesZerosAndKeepsItsIndices) {
  const MeshData in = MeshData::Box(1.0, true), out = MeshData::Box(1.0, false);
  // Equal indices are enough to turn the box inside out. Negating all positions leaves the cross
  // product of two edges unchanged, so a face keeps its direction and normal but moves to the
  // opposite side. Vertex 0 goes from z = -0.5 to z = 0.5 and still has the normal (0, 0, -1),
  // which now points to the centre.
  EXPECT_EQ(in.indices, out.indices);
  const MeshVertex& v0 = in.vertices[0];
  // An ordinary comparison treats -0 and 0 as equal, so only the sign bit can show that the zeros
  // were negated too.
  EXPECT_TRUE(std::signbit(v0.texcoord.x) && std::signbit(v0.texcoord.y)) << "uv (0, 0) negated is (-0, -0)";
  EXPECT_TRUE(std::signbit(in.vertices[1].texcoord.y));
  for (size_t i = 0; i < in.vertices.size(); ++i) {
    EXPECT_EQ(in.vertices[i].position, -out.vertices[i].position) << i;
    EXPECT_EQ(in.vertices[i].normal, out.vertices[i].normal) << i;
  }
  const std::vector<uint32> firstFace{0, 1, 2, 2, 1, 3};
  EXPECT_TRUE(std::equal(firstFace.begin(), firstFace.end(), out.indices.begin()));
  // The sixth face starts at index 5 * 6 = 30 with vertex 5 * 4 = 20, and ends at index 35 with
  // its last corner, 23.
  EXPECT_EQ(out.indices[30], 20u);
  EXPECT_EQ(out.indices[35], 23u);
}

TEST(MeshShapes, IndexListsAndUnreferencedVertices) {
  // The front fan closes by going from ring vertex 4 back to 1, so no ring point is doubled. The
  // back half has its centre at 5 and goes round the ring the other way, 6, 9, 8, 7, so that it
  // faces the opposite side.
  EXPECT_EQ(MeshData::Disc(1, 0, 4).indices,
            (Array<uint32>{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 6, 9, 5, 9, 8, 5, 8, 7, 5, 7, 6, 5}));
  // The back uses its own vertices 4 to 7, with both triangles wound against those of the front:
  // 0, 1, 2 becomes 5, 4, 6.
  EXPECT_EQ(MeshData::Plane(1.0, Vec2{1, 1}, Vec2{0, 0}, 0).indices,
            (Array<uint32>{0, 1, 2, 2, 1, 3, 5, 4, 6, 7, 5, 6}));
  const MeshData cone = MeshData::Cone(1, 1, 4);
  // Side pairs follow the 5 base vertices as apex, ring point: 5 and 6, 7 and 8, up to 13 and 14.
  // Four side triangles need only the apexes 5, 7, 9 and 11, while ring point 14 is still needed
  // to close the last one.
  EXPECT_EQ(std::count(cone.indices.begin(), cone.indices.end(), 13u), 0) << "the extra apex is never drawn";
  for (uint32 v = 0; v < 15; ++v)
    if (v != 13) {
      EXPECT_GT(std::count(cone.indices.begin(), cone.indices.end(), v), 0) << v;
    }
  // The last side triangle joins the apex and ring point of pair 3, vertices 11 and 12, to the
  // closing ring point 14.
  EXPECT_EQ(std::vector<uint32>(cone.indices.end() - 3, cone.indices.end()), (std::vector<uint32>{11, 12, 14}));
  const MeshData cylinder = MeshData::Cylinder(1, 2, 4);
  // Side pair 3 is 10 + 2 * 3 = 16 and 17. Its quad ends at 18 and 19, which repeat the positions
  // of 10 and 11 but carry u = 0 instead of 1, so the texture does not run backwards across the
  // seam.
  EXPECT_EQ(std::vector<uint32>(cylinder.indices.end() - 6, cylinder.indices.end()),
            (std::vector<uint32>{18, 16, 19, 17, 19, 16}))
      << "the last side quad uses the closing pair";
  // A row has 2 * 4 + 1 = 9 vertices, so vertex 9 lies directly below vertex 0. The inside list is
  // the outside cell read from back to front, which reverses the winding of both triangles.
  const MeshData sphere = MeshData::Sphere(1, 4, false), inside = MeshData::Sphere(1, 4, true);
  EXPECT_EQ(std::vector<uint32>(sphere.indices.begin(), sphere.indices.begin() + 6),
            (std::vector<uint32>{0, 1, 9, 10, 9, 1}));
  EXPECT_EQ(std::vector<uint32>(inside.indices.begin(), inside.indices.begin() + 6),
            (std::vector<uint32>{1, 9, 10, 9, 1, 0}));
}

TEST(MeshShapes, QualityClamps) {
  struct Case {
    const char* what;
    std::function<MeshData(uint32)> make;
    uint32 low, lowest, high, highest;
  };
  // Each row pairs a quality outside the range with the limit it is clamped to. For the sphere 2
  // becomes 4 and 500 becomes 100; the other shapes go from 4 to 1000.
  const Case cases[] = {
      {"Sphere", [](uint32 q) { return MeshData::Sphere(1, q, false); }, 2, 4, 500, 100},
      {"Disc", [](uint32 q) { return MeshData::Disc(1, 0, q); }, 3, 4, 5000, 1000},
      {"Cylinder", [](uint32 q) { return MeshData::Cylinder(1, 1, q); }, 3, 4, 5000, 1000},
      {"Cone", [](uint32 q) { return MeshData::Cone(1, 1, q); }, 3, 4, 5000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MeshData low = c.make(c.low), lowest = c.make(c.lowest), high = c.make(c.high), highest = c.make(c.highest);
    EXPECT_EQ(low.vertices, lowest.vertices);
    EXPECT_EQ(low.indices, lowest.indices);
    EXPECT_EQ(high.vertices, highest.vertices);
    EXPECT_EQ(high.indices, highest.indices);
    // Guards against a generator that ignores its quality, which would pass the four comparisons
    // above. A sphere goes from 5 * 9 = 45 vertices at quality 4 to 6 * 11 = 66 at quality 5.
    EXPECT_NE(c.make(c.lowest + 1).vertices.size(), lowest.vertices.size());
  }
}

// Every generator, every axis and both insides: indices in range, whole triangles, and each
// triangle facing the side its vertices' normals point to.
TEST(MeshShapes, EveryTriangleFacesItsNormals) {
  struct Shape {
    std::string what;
    MeshData mesh;
  };
  std::vector<Shape> shapes;
  for (bool inside : {false, true}) {
    shapes.push_back({"Box inside " + std::to_string(inside), MeshData::Box(Vec3{1, 2, 3}, inside)});
    // 3 lies below the clamp and 1000 above the sphere's, so clamped meshes are swept as well; 63
    // adds a count that is not divisible by 4.
    for (uint32 q : {3u, 4u, 63u, 1000u})
      shapes.push_back(
          {"Sphere q" + std::to_string(q) + " inside " + std::to_string(inside), MeshData::Sphere(1.5, q, inside)});
  }
  // Axis 3 is the unknown one. Its labels must keep the words "axis 3", because the check at the
  // end of the loop recognises these meshes by that text.
  for (int32 axis : {0, 1, 2, 3}) {
    shapes.push_back({"Plane axis " + std::to_string(axis), MeshData::Plane(Vec2{2, 3}, Vec2{1, 1}, Vec2{0, 0}, axis)});
    for (uint32 q : {3u, 4u, 63u, 1000u})
      shapes.push_back({"Disc axis " + std::to_string(axis) + " q" + std::to_string(q), MeshData::Disc(2, axis, q)});
  }
  for (uint32 q : {3u, 4u, 63u, 1000u}) {
    shapes.push_back({"Cylinder q" + std::to_string(q), MeshData::Cylinder(1, 2, q)});
    shapes.push_back({"Cone q" + std::to_string(q), MeshData::Cone(1, 2, q)});
  }
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.what);
    const MeshData& m = s.mesh;
    // Whole triangles are a precondition of the loop below, which reads t + 1 and t + 2 without a
    // check of its own.
    ASSERT_EQ(m.indices.size() % 3, 0u);
    ASSERT_FALSE(m.indices.empty());
    // Corners are counted and judged once per shape, so a wrongly wound mesh of high quality gives
    // one failure instead of thousands.
    size_t facing = 0, wrong = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      const uint32 i[3] = {m.indices[t], m.indices[t + 1], m.indices[t + 2]};
      ASSERT_TRUE(i[0] < m.vertices.size() && i[1] < m.vertices.size() && i[2] < m.vertices.size()) << t;
      const Float3 p0 = m.vertices[i[0]].position, p1 = m.vertices[i[1]].position, p2 = m.vertices[i[2]].position;
      // The winding sets the direction. For the first triangle of Plane (2, 1) on axis 0 the edges
      // are (2, 0, 0) and (0, 0, -1), and their cross product (0, 2, 0) points along the normal
      // (0, 1, 0). The length is twice the triangle's area, which is what the degenerate test
      // measures.
      const Float3 face = cross(p1 - p0, p2 - p0);
      // Degenerate: the cells at the poles, meshes of an unknown axis.
      if (length(face) < 1e-5f) continue;
      for (uint32 k : i) {
        // All three corners are tested, since smooth shapes have a different normal at each. A
        // normal at a right angle to the face gives 0 and counts as wrong.
        const Float3 n = m.vertices[k].normal;
        if (dot(face, n) > 0)
          ++facing;
        else
          ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u);
    const bool degenerate = s.what.find("axis 3") != std::string::npos;
    // Without this a mesh whose triangles were all skipped would pass with wrong at 0.
    EXPECT_EQ(facing == 0, degenerate) << "only a mesh of an unknown axis has no facing triangle";
  }
}

// Two triangles sharing the edge p0-p1, at right angles to each other.
MeshData hinge() {
  MeshData m;
  // The normals start at (9, 9, 9), which is no unit vector, so one that was not written stands
  // out. The leg of length 2 to vertex 3 makes the angles at vertices 0 and 1 differ; with length
  // 1 both would get the same normal and the weighting would not show.
  m.vertices = {
      {{0, 0, 0}, {9, 9, 9}, {}}, {{0, 1, 0}, {9, 9, 9}, {}}, {{1, 0, 0}, {9, 9, 9}, {}}, {{0, 0, -2}, {9, 9, 9}, {}}};
  // The second triangle runs along the shared edge in the opposite direction, 1 to 0, which gives
  // it the face normal (1, 0, 0).
  m.indices = {0, 1, 2, 1, 0, 3};
  return m;
}

TEST(MeshNormals, WeightedByTheCornerAngles) {
  MeshData m = hinge();
  ASSERT_TRUE(m.computeNormals());
  // Face normals: (0, 0, -1) for (0, 1, 2) and (1, 0, 0) for (1, 0, 3). Corner angles: 90, 45,
  // 45 degrees in the first; at vertex 1 atan 2, at vertex 0 90, at vertex 3 atan 0.5 in the second.
  const float quarter = std::numbers::pi_v<float> / 4;
  const float atan2_ = std::atan(2.0f);
  const auto unit = [](float x, float y, float z) { return normalize(Float3{x, y, z}); };
  // Both faces meet vertex 0 at 90 degrees, so the weights are equal and the result lies halfway
  // between the two face normals.
  expectNear(m.vertices[0].normal, unit(2 * quarter, 0, -2 * quarter));
  expectNear(m.vertices[1].normal, unit(atan2_, 0, -quarter), 1e-5f);
  // Vertices 2 and 3 belong to one triangle each, so normalizing cancels the weight and leaves the
  // plain face normal.
  expectNear(m.vertices[2].normal, Float3{0, 0, -1});
  expectNear(m.vertices[3].normal, Float3{1, 0, 0});
  // Vertex 1 weighs the faces 1.107 to 0.785, giving x = 0.816 against 0.707 at vertex 0. The
  // difference of about 0.109 would be 0 if the angles were left out.
  EXPECT_GT(std::abs(m.vertices[1].normal.x - m.vertices[0].normal.x), 0.1f) << "unequal weights, unequal normals";
}

TEST(MeshNormals, FailuresLeaveTheNormals) {
  struct Case {
    const char* what;
    std::function<void(MeshData&)> change;
    bool result;
  };
  // Index 4 is the smallest one out of range for 4 vertices. The 7 sits in the second triangle, so
  // the first is valid and the call must still leave its normals alone. 0xFFFFFFFF is no error: it
  // drops its triangle and the call succeeds.
  const Case cases[] = {
      {"no vertices", [](MeshData& m) { m.vertices.clear(); }, false},
      {"no indices", [](MeshData& m) { m.indices.clear(); }, false},
      {"index 7 of 4 vertices", [](MeshData& m) { m.indices[4] = 7; }, false},
      {"index 4 of 4 vertices", [](MeshData& m) { m.indices[0] = 4; }, false},
      {"a skipped triangle", [](MeshData& m) { m.indices[4] = 0xFFFFFFFFu; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshData m = hinge();
    c.change(m);
    // Copied after the change, because some cases edit the vertices themselves; the comparison is
    // to show only what computeNormals did.
    const MeshData before = m;
    EXPECT_EQ(m.computeNormals(), c.result);
    if (!c.result) {
      EXPECT_EQ(m.vertices, before.vertices);
      continue;
    }
    // Only the first triangle counts: vertex 3 belongs to none and gets a zero normal.
    expectNear(m.vertices[0].normal, Float3{0, 0, -1});
    expectNear(m.vertices[1].normal, Float3{0, 0, -1});
    expectNear(m.vertices[3].normal, Float3{0, 0, 0});
  }
}

} // namespace
} // namespace tlv::test
