#pragma once
// tlv::MeshStateReplay: the replay of the commands the 3D lists share (those of
// tlv::MeshStateRecorder): pipeline states, samplers and textures through the state caches and the
// texture table, custom shaders and constant buffers through the shader table, all handed in.
// Internal to render3d/.
#include <cstddef>

#include "graphics/RenderServices.hpp"
#include "graphics/Shader.hpp"
#include "render3d/MeshStateRecorder.hpp"

namespace tlv {

template <class Type>
class MeshStateReplay {
public:
  MeshStateReplay(const RenderServices& services, const MeshStateRecorder<Type>& list) : s_(services), list_(list) {}

  // Applies a shared command; false, doing nothing, for any other type.
  bool replay(const Render3DCommand<Type>& c);

private:
  void setSampler(ShaderStage stage, const SamplerRecord& r);
  void setTexture(ShaderStage stage, const TextureRecord& r);
  // The n-th Constants command binds the list's n-th buffer and uploads its data.
  void bindConstants(const ConstantBufferRecord& r);

  const RenderServices& s_;
  const MeshStateRecorder<Type>& list_;
  std::size_t constantRecord_ = 0;
};

} // namespace tlv
