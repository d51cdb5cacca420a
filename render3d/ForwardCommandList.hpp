#pragma once
// tlv::ForwardCommandList: the forward renderer's frame as it is recorded: the commands, the
// current states that persist from frame to frame, the handles kept alive until the next reset,
// and the recording operations. The per-instance and line data go to the buffers given at
// construction. Recording needs no GPU; the renderer replays the list.
#include <array>
#include <utility>

#include "core/Array.hpp"
#include "core/Geometry.hpp"
#include "core/Mat4x4.hpp"
#include "core/Optional.hpp"
#include "graphics/PipelineState.hpp"
#include "graphics/Shader.hpp"
#include "graphics/Texture.hpp"
#include "render3d/Camera.hpp"
#include "render3d/InstanceBuffer3D.hpp"
#include "render3d/Light.hpp"
#include "render3d/LineBuffer3D.hpp"
#include "render3d/Mesh.hpp"
#include "render3d/MeshStateRecorder.hpp"
#include "render3d/Render3DCommand.hpp"

namespace tlv {

// A light as the shaders read it: three vectors.
struct PackedLight {
  Float4 v[3]{};
  bool operator==(const PackedLight&) const noexcept = default;
};

class ForwardCommandList : public MeshStateRecorder<ForwardCommandType> {
public:
  static constexpr uint32 ParticleIndices = 6;

  ForwardCommandList(InstanceBuffer3D& instances, LineBuffer3D& lines);

  // Starts the next frame's list with the settings that persist; the viewport becomes the
  // scene size.
  void reset(const Size& sceneSize);
  // True when no instance and no line was recorded since the reset.
  bool isEmpty() const { return instances_.isEmpty() && lines_.isEmpty(); }

  void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& texture,
                const Mat4x4& world, const ColorF& color);
  void drawLine(const Vec3& from, const Vec3& to, const std::pair<Color, Color>& colors);
  // In draws of at most a batch of instances each.
  void drawParticles(const Mesh& mesh, const Array<Particle>& particles, uint32 offset, uint32 count,
                     const Optional<Texture>& texture);

  void setTargetSize(const Size& size);
  void setCamera(const Camera& camera);
  const Camera& getCamera() const;
  void setViewport(const Rect& rect);
  Rect getViewport() const { return viewport_; }
  // The view-projection matrix of the last camera and its inverse.
  const std::array<Mat4x4, 2>& getMatrices() const { return matrices_; }
  void setFog(const Fog& fog);
  const Fog& getFog() const;
  void setAmbientColor(const ColorF& color);
  ColorF getAmbientColor() const;
  // Slots 0 to 3; any other index records and stores nothing.
  void setLight(uint32 index, const Light& light);
  // An off light for an index past the slots.
  const Light& getLight(uint32 index) const;

  static PackedLight pack(const Light& light);

  const Array<Camera>& cameras() const { return cameras_; }
  const Array<Fog>& fogs() const { return fogs_; }
  const Array<PackedLight>& packedLights() const { return packedLights_; }
  double aspectRatio() const { return aspect_; }
  uint32 currentMeshId() const { return meshId_; }

private:
  void useLayout(ForwardLayout layout);
  void useMesh(const Mesh& mesh);
  // The shader-mode commands of a draw; true when one was recorded.
  bool useShaders(ForwardVS vs, ForwardPS ps);
  void recordDraw(uint32 start, uint32 count, ForwardVS vs, ForwardPS ps);
  void updateMatrices();

  InstanceBuffer3D& instances_;
  LineBuffer3D& lines_;
  ForwardLayout layout_ = ForwardLayout::None;
  uint32 meshId_ = 0;
  Array<Mesh> meshes_;
  Array<Camera> cameras_;
  Array<Fog> fogs_;
  Array<PackedLight> packedLights_;
  std::array<PackedLight, 4> currentLights_;
  Float4 ambient_;
  Rect viewport_{0, 0, 640, 480};
  // The renderer's own copies: the scene settings as given, the matrices and the aspect ratio.
  std::array<Light, 4> lights_;
  std::array<Mat4x4, 2> matrices_{Mat4x4::Identity(), Mat4x4::Identity()};
  double aspect_ = 4.0 / 3.0;
};

} // namespace tlv
