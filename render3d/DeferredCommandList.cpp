/*
 * Records mesh draws as commands and joins repeated draws into instanced ones. drawMesh first
 * takes room for one instance, then records mesh, texture and shader mode as needed and last the
 * draw itself, so instances lie in the order of their draws. reset opens each frame by writing the
 * camera, the states and the empty mesh into the list.
 */
#include "render3d/DeferredCommandList.hpp"

#include <algorithm>

namespace tlv {

namespace {

using C = DeferredCommandType;

} // namespace

Camera ShadowParameters::camera() const {
  return Camera::Perspective(eye, focus, {0, 1, 0}, fieldOfView, nearClip, 1000000.0);
}

DeferredCommandList::DeferredCommandList(InstanceBuffer3D& instances, const Modes& modes)
    : MeshStateRecorder(
          {BlendState::Opaque, modes.depthStencil, VSCustom, VSUndetermined, modes.psCustom, modes.psUndetermined}),
      instances_(instances), modes_(modes) {}

void DeferredCommandList::reset() {
  commands_.clear();
  record(C::Begin);
  // Copied before assign, which replaces the array this camera sits in.
  const Camera camera = cameras_.empty() ? Camera{} : cameras_.back();
  cameras_.assign(1, camera);
  record(C::Camera, IndexRecord{0});
  // Entry 0 stays the empty texture (and the empty mesh below): no new handle every frame.
  if (textures_.empty())
    textures_.emplace_back();
  else
    textures_.erase(textures_.begin() + 1, textures_.end());
  recordStates();
  if (meshes_.empty())
    meshes_.emplace_back();
  else
    meshes_.erase(meshes_.begin() + 1, meshes_.end());
  // Back to the empty mesh, so the first draw of a real mesh records its bind.
  meshId_ = meshes_.front().id();
  record(C::Mesh, ObjectRecord{meshId_});
  constantData_.clear();
  constantBuffers_.clear();
  instances_.reset();
  record(C::InstanceBatch);
}

void DeferredCommandList::recordDraw(uint32 start, uint32 count, int32 vs, int32 ps) {
  bool vsChanged = false;
  // A custom shader stays in force; only a built-in or undetermined mode is switched here.
  if (vs != vsMode_ && vsMode_ != VSCustom) {
    record(C::BuiltinVS, vs);
    vsMode_ = vs;
    vsChanged = true;
  }
  if (ps != psMode_ && psMode_ != modes_.psCustom) {
    record(C::BuiltinPS, ps);
    psMode_ = ps;
  } else if (!vsChanged && !commands_.empty() && commands_.back().type == C::Draw) {
    // The same index range straight after a draw only raises its instance count: three such calls
    // leave one record with instanceCount 3. A command in between, such as a new mesh, prevents
    // this, so joined draws share one state.
    DeferredCommand& last = commands_.back();
    InstancedDrawRecord draw = last.as<InstancedDrawRecord>();
    if (draw.startIndex == start && draw.indexCount == count) {
      ++draw.instanceCount;
      last = DeferredCommand::Make(C::Draw, draw);
      return;
    }
  }
  record(C::Draw, InstancedDrawRecord{start, count, 1});
}

void DeferredCommandList::drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Texture* texture,
                                   const Mat4x4& world, const Float4& color) {
  const uint32 n = mesh.indexCount();
  if (startIndex >= n) return;
  indexCount = std::min(indexCount, n - startIndex);
  Mat4x4* matrix = nullptr;
  Float4* colour = nullptr;
  // Comes before the mesh and draw commands, so that no draw is recorded without its instance when
  // there is no room.
  if (!instances_.allocate(1, commands_, &matrix, &colour)) return;
  *matrix = world;
  *colour = color;
  // Compared with the last mesh only: drawing A, B, A retains A twice.
  if (mesh.id() != meshId_) {
    meshes_.push_back(mesh);
    record(C::Mesh, ObjectRecord{mesh.id()});
    meshId_ = mesh.id();
  }
  if (texture) setTexture(1, 0, *texture);
  recordDraw(startIndex, indexCount, VSBuiltin, texture ? PSTextured : PSUntextured);
}

void DeferredCommandList::setCamera(const Camera& camera) {
  cameras_.push_back(camera);
  // Index 0 is the camera carried over by reset, so the first one set in a frame gets 1.
  record(C::Camera, IndexRecord{static_cast<uint32>(cameras_.size() - 1)});
}

const Camera& DeferredCommandList::getCamera() const {
  static const Camera byDefault;
  return cameras_.empty() ? byDefault : cameras_.back();
}

} // namespace tlv
