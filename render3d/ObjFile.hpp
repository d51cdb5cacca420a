#pragma once
// Reading Wavefront OBJ files (and their MTL materials) into CPU meshes, one part per run of faces
// of one shape with one material; every index the loader gives is checked before use.
#include <optional>
#include <string_view>

#include "core/Array.hpp"
#include "core/String.hpp"
#include "io/FileSystem.hpp"
#include "render3d/MeshData.hpp"
#include "render3d/Model.hpp"

namespace tlv::detail {

struct ObjPart {
  String name;
  MeshData data;
  Material material;
};

// The parts of an OBJ file or embedded resource; MTL files are looked up beside the file (for a
// resource, from the working folder). None, after a Fail line, when the file cannot be read.
std::optional<Array<ObjPart>> readOBJFile(const FilePath& path);
// The parts of OBJ text in memory whose "mtllib" lines all read `mtl`; texture paths are made
// full from the working folder.
std::optional<Array<ObjPart>> readOBJ(std::string_view obj, std::string_view mtl);

} // namespace tlv::detail
