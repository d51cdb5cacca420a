#pragma once
// tlv::DeferredCommandList: the frame of the deferred and the shadow renderer as it is recorded:
// the commands, the current states that persist from frame to frame, the handles kept alive
// until the next reset, and the recording operations. The per-instance data goes to the buffer
// given at construction. Recording needs no GPU; the renderers replay the list.
#include <array>

#include "core/Array.hpp"
#include "core/Geometry.hpp"
#include "core/Mat4x4.hpp"
#include "core/Optional.hpp"
#include "graphics/PipelineState.hpp"
#include "graphics/Shader.hpp"
#include "graphics/Texture.hpp"
#include "render3d/Camera.hpp"
#include "render3d/InstanceBuffer3D.hpp"
#include "render3d/Mesh.hpp"
#include "render3d/MeshStateRecorder.hpp"
#include "render3d/Render3DCommand.hpp"

namespace tlv {

// The shadow light's camera and switch; each renderer holds its own copy.
struct ShadowParameters {
  Vec3 eye{5, 25, -45};
  Vec3 focus{0, 0, 0};
  double nearClip = 1.0;
  double unused = 1024.0;
  double fieldOfView = 45.0; // degrees
  int32 enabled = 1;

  // Up (0, 1, 0), far plane 1,000,000.
  Camera camera() const;
  bool operator==(const ShadowParameters&) const noexcept = default;
};

static_assert(sizeof(ShadowParameters) == 80);

class DeferredCommandList : public MeshStateRecorder<DeferredCommandType> {
public:
  // The vertex-shader modes: 0 built-in, 1 custom, 2 undetermined (the next draw records the
  // built-in one). The pixel-shader modes differ per list.
  struct Modes {
    DepthStencilState depthStencil;
    int32 psCustom = 2;
    int32 psUndetermined = 3;
  };
  // The deferred list: GREATER_EQUAL; pixel 0 untextured, 1 textured, 2 custom, 3 undetermined.
  static constexpr Modes Deferred{DepthStencilState::Default3D, 2, 3};
  // The shadow list: LESS_EQUAL; pixel 0 built-in, 1 custom, 2 undetermined.
  static constexpr Modes Shadow{{0x00040101, DepthStencilState::StencilOff}, 1, 2};
  static constexpr int32 VSBuiltin = 0, VSCustom = 1, VSUndetermined = 2;
  // The built-in pixel modes: the deferred list's two G-buffer programs, the shadow list's one.
  static constexpr int32 PSUntextured = 0, PSTextured = 1, PSDepth = 0;

  DeferredCommandList(InstanceBuffer3D& instances, const Modes& modes);

  // Starts the next frame's list with the states that persist and the last camera; the instance
  // buffer starts a new frame too.
  void reset();
  // True when no instance was recorded since the reset.
  bool isEmpty() const { return instances_.isEmpty(); }

  // With a texture: pixel-shader mode 1 and the texture at pixel slot 0; without: mode 0.
  void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Texture* texture, const Mat4x4& world,
                const Float4& color);

  void setCamera(const Camera& camera);
  // The last recorded camera (the default camera before any).
  const Camera& getCamera() const;

  const Array<Camera>& cameras() const { return cameras_; }
  const Modes& modes() const { return modes_; }
  uint32 currentMeshId() const { return meshId_; }
  size_t retainedTextures() const { return textures_.size(); }
  size_t retainedMeshes() const { return meshes_.size(); }

private:
  void recordDraw(uint32 start, uint32 count, int32 vs, int32 ps);

  InstanceBuffer3D& instances_;
  Modes modes_;
  Array<Camera> cameras_;
  uint32 meshId_ = 0;
  Array<Mesh> meshes_;
};

} // namespace tlv
