#pragma once
// The state operations the 3D renderers share, each recorded into the renderer's command list:
// the renderer derives from RecordedStates<itself, its interface> and gives it access to its
// `list_`. The interface keeps its own order of operations; this only supplies their bodies.
#include "graphics/Shader.hpp"
#include "render3d/MeshStateRecorder.hpp"

namespace tlv {

template <class Renderer, class Interface>
class RecordedStates : public Interface {
public:
  bool isEmpty() const override { return list().isEmpty(); }
  void setBlendState(const BlendState& state) override { list().setBlendState(state); }
  BlendState getBlendState() const override { return list().getBlendState(); }
  void setRasterizerState(const RasterizerState& state) override { list().setRasterizerState(state); }
  RasterizerState getRasterizerState() const override { return list().getRasterizerState(); }
  void setDepthStencilState(const DepthStencilState& state) override { list().setDepthStencilState(state); }
  DepthStencilState getDepthStencilState() const override { return list().getDepthStencilState(); }
  void setStencilValue(uint8 value) override { list().setStencilValue(value); }
  uint8 getStencilValue() const override { return list().getStencilValue(); }
  void setSamplerState(int32 stage, uint32 slot, const SamplerState& state) override {
    list().setSamplerState(stage, slot, state);
  }
  void setScissorRect(const Rect& rect) override { list().setScissorRect(rect); }
  Rect getScissorRect() const override { return list().getScissorRect(); }
  void setTexture(int32 stage, uint32 slot, const Texture& texture) override {
    list().setTexture(stage, slot, texture);
  }
  bool setCustomVS(const VertexShader& shader) override { return list().setCustomVS(shader); }
  void resetVS() override { list().resetVS(); }
  bool setCustomPS(const PixelShader& shader) override { return list().setCustomPS(shader); }
  void resetPS() override { list().resetPS(); }
  void setConstant(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const Float4* data,
                   uint32 count) override {
    list().setConstant(stage, slot, buffer, data, count);
  }

private:
  auto& list() { return static_cast<Renderer&>(*this).list_; }
  const auto& list() const { return static_cast<const Renderer&>(*this).list_; }
};

} // namespace tlv
