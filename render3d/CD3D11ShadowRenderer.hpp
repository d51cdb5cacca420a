#pragma once
// The shadow renderer component (engine slot 47): the meshes that cast shadows, recorded into a
// tlv::DeferredCommandList and drawn once a frame, depth only, into the shadow map as seen from
// the shadow light.
#include <array>

#include "graphics/InputLayout.hpp"
#include "graphics/Shader.hpp"
#include "render3d/DeferredCommandList.hpp"
#include "render3d/RecordedStates.hpp"
#include "render3d/Render3DServices.hpp"

namespace tlv {

class IShadowRenderer {
public:
  virtual ~IShadowRenderer() = default;
  // The input layout against VS 2, the instance buffer and the first list.
  virtual bool init() = 0;
  // Nothing recorded since the last flush.
  virtual bool isEmpty() const = 0;
  // Draws the recorded meshes' depth into the shadow map, then resets the list.
  virtual void flush() = 0;
  // Resets the list without drawing.
  virtual void clear() = 0;
  // The fourth argument is not read.
  virtual void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& unread,
                        const Mat4x4& world) = 0;
  virtual void setBlendState(const BlendState& state) = 0;
  virtual BlendState getBlendState() const = 0;
  virtual void setRasterizerState(const RasterizerState& state) = 0;
  virtual RasterizerState getRasterizerState() const = 0;
  virtual void setDepthStencilState(const DepthStencilState& state) = 0;
  virtual DepthStencilState getDepthStencilState() const = 0;
  virtual void setStencilValue(uint8 value) = 0;
  virtual uint8 getStencilValue() const = 0;
  virtual void setSamplerState(int32 stage, uint32 slot, const SamplerState& state) = 0;
  virtual const std::array<SamplerState, 8>& getSamplerStates(int32 stage) const = 0;
  virtual void setScissorRect(const Rect& rect) = 0;
  virtual Rect getScissorRect() const = 0;
  virtual void setTexture(int32 stage, uint32 slot, const Texture& texture) = 0;
  virtual bool setCustomVS(const VertexShader& shader) = 0;
  virtual void resetVS() = 0;
  virtual bool setCustomPS(const PixelShader& shader) = 0;
  virtual void resetPS() = 0;
  virtual void setConstant(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const Float4* data,
                           uint32 count) = 0;
  // Does nothing: the shadow map keeps its size.
  virtual void setTargetSize(const Size& size) = 0;
  virtual void setShadowParameters(const ShadowParameters& parameters) = 0;
};

class CD3D11ShadowRenderer : public RecordedStates<CD3D11ShadowRenderer, IShadowRenderer> {
public:
  static constexpr uint32 DepthVS = 3, DepthPS = 13;

  CD3D11ShadowRenderer();
  ~CD3D11ShadowRenderer() override;

  // Takes the engine's 3D services.
  bool init() override;
  // As init, with the services given; false unless they are complete.
  bool init(const Render3DServices& services);
  void flush() override;
  void clear() override { list_.reset(); }
  void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& unread,
                const Mat4x4& world) override;
  const std::array<SamplerState, 8>& getSamplerStates(int32 stage) const override {
    return list_.getSamplerStates(stage);
  }
  void setTargetSize(const Size&) override {}
  void setShadowParameters(const ShadowParameters& parameters) override { shadow_ = parameters; }

  const DeferredCommandList& commandList() const { return list_; }
  const ShadowParameters& shadowParameters() const { return shadow_; }
  // The light matrix of the last flush, as uploaded.
  const Mat4x4& viewProjection() const { return viewProjection_; }
  ConstantBufferBase vertexConstantBuffer() const { return vsBuffer_; }

private:
  friend class RecordedStates<CD3D11ShadowRenderer, IShadowRenderer>;
  Render3DServices services_;
  InputLayout meshLayout_;
  InstanceBuffer3D instances_;
  DeferredCommandList list_{instances_, DeferredCommandList::Shadow};
  ConstantBufferBase vsBuffer_;
  ConstantBufferBase psBuffer_;
  ShadowParameters shadow_;
  Mat4x4 viewProjection_ = Mat4x4::Identity();
};

} // namespace tlv
