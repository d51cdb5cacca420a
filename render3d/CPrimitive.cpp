/*
 * Builds a fixed table of meshes once and hands out references into it.
 */
#include "render3d/CPrimitive.hpp"

namespace tlv {

bool CPrimitive::init() {
  meshes_[0] = Mesh(MeshData::Plane(Vec2{1, 1}, Vec2{1, 1}, Vec2{0, 0}, 0));
  meshes_[1] = Mesh(MeshData::Box(1.0, false));
  meshes_[2] = Mesh(MeshData::Sphere(1.0, 24, false));
  meshes_[3] = Mesh(MeshData::Disc(1.0, 0, 63));
  meshes_[4] = Mesh(MeshData::Cylinder(1.0, 1.0, 63));
  meshes_[5] = Mesh(MeshData::Cone(1.0, 1.0, 63));
  meshes_[6] = Mesh(MeshData::Plane(Vec2{1, 1}, Vec2{1, 1}, Vec2{0, 0}, 1));
  return true;
}

// none_ is a member, so the reference for index 7 or more stays valid as long as the component
// lives.
const Mesh& CPrimitive::getMesh(uint32 index) { return index < Count ? meshes_[index] : none_; }

} // namespace tlv
