/*
 * Ties a mesh id to a shared handle and asks the mesh component, when there is one, to create the
 * mesh and count its indices.
 */
#include "render3d/Mesh.hpp"

#include "render3d/CMeshD3D11.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {
using Holder = TalvoHandle<Mesh::Handle>;
} // namespace

Mesh::Mesh() : handle_(Holder::Make(0)) {}

Mesh::Mesh(const MeshData& data) {
  ITalvoMesh* meshes = TalvoEngine::GetMesh();
  handle_ = Holder::Make(meshes ? meshes->create(data, false) : 0);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetCreated();
}

// Without a mesh component this is 0, which makes drawMesh return early.
uint32 Mesh::indexCount() const {
  ITalvoMesh* meshes = TalvoEngine::GetMesh();
  return meshes ? meshes->indexCount(id()) : 0;
}

} // namespace tlv
