#pragma once
// tlv::Renderer2DCommandList: the 2D renderer's records of one frame and a mirror of every
// recorded state, so that a setter records only what changes. Textures, shaders, render targets
// and constant buffers named by a record are kept alive until the next reset.
#include <array>

#include "core/Array.hpp"
#include "core/Geometry.hpp"
#include "core/Mat3x2.hpp"
#include "graphics/PipelineState.hpp"
#include "graphics/Renderer2DCommand.hpp"
#include "graphics/Shader.hpp"
#include "graphics/Texture.hpp"

namespace tlv {

class Renderer2DCommandList {
public:
  static constexpr uint32 Slots = 8;
  static constexpr uint32 MaxConstantVectors = 4096;

  struct alignas(16) Vector4 {
    uint32 words[4];
  };

  Renderer2DCommandList();

  // Starts a frame's list: re-records every state of the mirror; all texture slots empty, no
  // custom shader; `defaultTarget` (the back buffer, standing for the 2D scene target) becomes the
  // current target without a record.
  void reset(const Texture& defaultTarget = {});

  // Called by every shape after it wrote its indices; merges into the last Draw when nothing
  // was recorded in between. A texel-exact draw of the built-in programs (each pixel centre on a
  // texel centre of the texture in slot 0) samples slot 0 with the nearest texel of level 0, the
  // same pixels as any filter at lower cost; the mirror keeps the sampler that was set. An opaque
  // draw (every vertex colour of alpha 1 and, textured, an opaque texture in slot 0 that the
  // sampler's border cannot make transparent) of the built-in programs is drawn without
  // blending where the blend state then gives the same pixels (OpaqueWriteMask); the mirror
  // keeps the blend state that was set.
  void addDraw(uint32 indexCount, VertexShaderMode2D vsMode, PixelShaderMode2D psMode, bool texelExact = false,
               bool opaque = false);
  // False unless a custom vertex shader is set.
  bool addQuads(uint32 indexCount, PixelShaderMode2D psMode);
  void nextBatch();

  void setTransform(const Mat3x2& m);
  void setDepthValue(uint16 value);
  void setBlendState(const BlendState& state);
  void setRasterizerState(const RasterizerState& state);
  void setDepthStencilState(const DepthStencilState& state);
  void setStencilRef(uint8 value);
  void setScissorRect(const Rect& rect);
  void setVSSampler(uint32 slot, const SamplerState& state);
  void setPSSampler(uint32 slot, const SamplerState& state);
  void setVSTexture(uint32 slot, const Texture& texture);
  void setPSTexture(uint32 slot, const Texture& texture);
  void setRenderTarget(const Texture& target);
  // False while a custom shader of that stage is set.
  bool setCustomVS(const VertexShader& shader);
  bool setCustomPS(const PixelShader& shader);
  void resetVS();
  void resetPS();
  // data: n 16-byte vectors, 16-byte aligned, n at most 4096; otherwise ignored.
  void setConstantBuffer(uint32 stage, uint32 slot, const ConstantBufferBase& buffer, const void* data, uint32 n);
  // True when setConstantBuffer records such data.
  static bool RecordsConstants(const void* data, uint32 n) noexcept;

  // What the draws need to know of the texture in pixel slot 0, read when the slot changes.
  struct SlotTexture {
    Size size;
    TextureFormat format = TextureFormat::Unknown;
    bool mipped = false;
    bool opaque = false;
  };
  const SlotTexture& psTexture0() const { return psTexture0_; }

  // The records and what they name.
  const Array<Renderer2DCommand>& commands() const { return commands_; }
  const Array<Vector4>& constantData() const { return constantData_; }
  const Array<ConstantBufferBase>& constantBuffers() const { return constantBuffers_; }
  const Array<Texture>& keptTextures() const { return keptTextures_; }

  // The mirror.
  const Mat3x2& transform() const { return transform_; }
  float maxScaling() const { return maxScaling_; }
  uint16 depthValue() const { return depthValue_; }
  BlendState blendState() const { return blendState_; }
  RasterizerState rasterizerState() const { return rasterizerState_; }
  DepthStencilState depthStencilState() const { return depthStencilState_; }
  uint8 stencilRef() const { return stencilRef_; }
  Rect scissorRect() const { return scissorRect_; }
  const std::array<SamplerState, Slots>& vsSamplers() const { return vsSamplers_; }
  const std::array<SamplerState, Slots>& psSamplers() const { return psSamplers_; }
  VertexShaderMode2D vsMode() const { return vsMode_; }
  PixelShaderMode2D psMode() const { return psMode_; }
  const Texture& renderTarget() const { return renderTarget_; }

private:
  void record(const Renderer2DCommand& command) { commands_.push_back(command); }
  void recordTransform();
  // Records slot 0's sampler as the next draw needs it, nearest or as set; true when recorded.
  bool recordPSSampler0(bool nearest);
  // Records the blend state as the next draw needs it, for opaque sources or as set; true when
  // recorded.
  bool recordBlend(bool opaque);
  void readPSTexture0(const Texture& texture);

  Array<Renderer2DCommand> commands_;
  Mat3x2 transform_;
  float maxScaling_ = 1.0f;
  uint16 depthValue_ = 0;
  BlendState blendState_ = BlendState::Default;
  bool recordedOpaque_ = false; // what the records last set: blendState_ for opaque sources
  SlotTexture psTexture0_;
  RasterizerState rasterizerState_ = RasterizerState::SolidCullNone;
  DepthStencilState depthStencilState_ = DepthStencilState::Default2D;
  uint8 stencilRef_ = 0;
  Rect scissorRect_;
  std::array<SamplerState, Slots> vsSamplers_;
  std::array<SamplerState, Slots> psSamplers_;
  SamplerState recordedPSSampler0_; // what the records last set in slot 0
  bool recordedLevelZero_ = false;
  VertexShaderMode2D vsMode_ = VertexShaderMode2D::Unset;
  PixelShaderMode2D psMode_ = PixelShaderMode2D::Unset;
  std::array<uint32, Slots> psTextureIds_{};
  std::array<uint32, Slots> vsTextureIds_{};
  Texture renderTarget_;
  Array<Texture> keptTextures_;
  Texture noTexture_; // the empty texture each frame keeps first, made once
  Array<VertexShader> keptVertexShaders_;
  Array<PixelShader> keptPixelShaders_;
  Array<Vector4> constantData_;
  Array<ConstantBufferBase> constantBuffers_;
};

namespace detail {
// |T(1, 1) - T(0, 0)| / sqrt(2): the scale of the mapped unit diagonal.
float maxScalingOf(const Mat3x2& m);
// The state with point filtering for minification, magnification and mipmaps; a comparison or
// other special filter stays.
SamplerState nearestOf(const SamplerState& s);
} // namespace detail

} // namespace tlv
