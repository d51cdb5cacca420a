#pragma once
// tlv::MeshStateRecorder: the part of a 3D command list the deferred, shadow and forward lists
// share: the pipeline states, samplers, textures, custom shaders and constants as they are
// recorded, each list with its own command types (ForwardCommandType, DeferredCommandType) and
// shader modes. Internal to render3d/.
#include <array>

#include "core/Array.hpp"
#include "core/Geometry.hpp"
#include "graphics/PipelineState.hpp"
#include "graphics/Shader.hpp"
#include "graphics/Texture.hpp"
#include "render3d/Render3DCommand.hpp"

namespace tlv {

template <class Type>
class MeshStateRecorder {
public:
  using Command = Render3DCommand<Type>;
  static constexpr uint32 Slots = 8;
  static constexpr uint32 MaxConstantVectors = 4096;

  // A list's starting states and its custom and undetermined shader modes.
  struct Setup {
    BlendState blend;
    DepthStencilState depthStencil;
    int32 vsCustom, vsUndetermined, psCustom, psUndetermined;
  };

  void setBlendState(const BlendState& state);
  BlendState getBlendState() const { return blend_; }
  void setRasterizerState(const RasterizerState& state);
  RasterizerState getRasterizerState() const { return rasterizer_; }
  void setDepthStencilState(const DepthStencilState& state);
  DepthStencilState getDepthStencilState() const { return depthStencil_; }
  void setStencilValue(uint8 value);
  uint8 getStencilValue() const { return stencilRef_; }
  // Stage 0 vertex, 1 pixel; other stages and slots above 7 are ignored.
  void setSamplerState(int32 stage, uint32 slot, const SamplerState& state);
  // Stage 0 the vertex shader's, any other the pixel shader's.
  const std::array<SamplerState, Slots>& getSamplerStates(int32 stage) const {
    return stage == 0 ? vsSamplers_ : psSamplers_;
  }
  void setScissorRect(const Rect& rect);
  Rect getScissorRect() const { return scissor_; }
  void setTexture(int32 stage, uint32 slot, const Texture& texture);
  bool setCustomVS(const VertexShader& shader);
  void resetVS();
  bool setCustomPS(const PixelShader& shader);
  void resetPS();
  // Copies `count` 16-byte vectors; ignored when `data` is not 16-byte aligned or count > 4096.
  void setConstant(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const Float4* data, uint32 count);

  const Array<Command>& commands() const { return commands_; }
  const Array<ConstantVector>& constantData() const { return constantData_; }
  const Array<ConstantBufferBase>& constantBuffers() const { return constantBuffers_; }
  int32 vsMode() const { return vsMode_; }
  int32 psMode() const { return psMode_; }

protected:
  explicit MeshStateRecorder(const Setup& setup);

  template <class Record>
  void record(Type type, const Record& value) {
    commands_.push_back(Command::Make(type, value));
  }
  void record(Type type) { commands_.push_back(Command::Make(type)); }
  // A reset's commands for the current states, empty texture slots and undetermined shaders;
  // the list resets `textures_` first.
  void recordStates();

  Array<Command> commands_;
  BlendState blend_;
  RasterizerState rasterizer_ = RasterizerState::SolidCullBack;
  DepthStencilState depthStencil_;
  uint8 stencilRef_ = 0;
  Rect scissor_{};
  std::array<SamplerState, Slots> vsSamplers_;
  std::array<SamplerState, Slots> psSamplers_;
  std::array<uint32, Slots> psTextures_{};
  std::array<uint32, Slots> vsTextures_{};
  Array<Texture> textures_;
  int32 vsMode_;
  int32 psMode_;
  Array<VertexShader> customVS_;
  Array<PixelShader> customPS_;
  Array<ConstantVector> constantData_;
  Array<ConstantBufferBase> constantBuffers_;

private:
  Setup setup_;
};

} // namespace tlv
