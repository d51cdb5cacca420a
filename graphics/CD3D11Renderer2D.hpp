#pragma once
// The 2D renderer component (engine slot 36): not yet built beyond its state mirror; it draws
// nothing.
#include <array>

#include "core/Geometry.hpp"
#include "core/Mat3x2.hpp"
#include "graphics/PipelineState.hpp"

namespace tlv {

class Texture;
struct FloatRect;
struct Color;

class ITalvoRenderer2D {
public:
  virtual ~ITalvoRenderer2D() = default;
  virtual bool init() = 0;
  // One textured rectangle (left, top, right, bottom) with its uv rectangle and colour.
  virtual void addTexturedRect(const Texture&, const FloatRect&, const FloatRect&, const Color&) {}
  virtual void setTransform(const Mat3x2& transform) = 0;
  virtual Mat3x2 getTransform() const = 0;
  virtual void setDepthValue(uint16 value) = 0;
  virtual uint16 getDepthValue() const = 0;
  virtual void setBlendState(const BlendState& state) = 0;
  virtual BlendState getBlendState() const = 0;
  virtual void setRasterizerState(const RasterizerState& state) = 0;
  virtual RasterizerState getRasterizerState() const = 0;
  virtual void setDepthStencilState(const DepthStencilState& state) = 0;
  virtual DepthStencilState getDepthStencilState() const = 0;
  virtual void setStencilRef(uint8 value) = 0;
  virtual uint8 getStencilRef() const = 0;
  // Stage 0 is the vertex stage, 1 the pixel stage; other stages are ignored.
  virtual void setSamplerState(uint32 stage, uint32 slot, const SamplerState& state) = 0;
  // The eight keys of stage 0 (vertex), or of the pixel stage for any other value.
  virtual std::array<SamplerState, 8> getSamplerStates(uint32 stage) const = 0;
  virtual void setScissorRect(const Rect& rect) = 0;
  virtual Rect getScissorRect() const = 0;
};

class CD3D11Renderer2D : public ITalvoRenderer2D {
public:
  CD3D11Renderer2D();

  bool init() override;
  void setTransform(const Mat3x2& transform) override { transform_ = transform; }
  Mat3x2 getTransform() const override { return transform_; }
  void setDepthValue(uint16 value) override { state_.depthValue = value; }
  uint16 getDepthValue() const override { return state_.depthValue; }
  void setBlendState(const BlendState& state) override { state_.blend = state; }
  BlendState getBlendState() const override { return state_.blend; }
  void setRasterizerState(const RasterizerState& state) override { state_.rasterizer = state; }
  RasterizerState getRasterizerState() const override { return state_.rasterizer; }
  void setDepthStencilState(const DepthStencilState& state) override { state_.depthStencil = state; }
  DepthStencilState getDepthStencilState() const override { return state_.depthStencil; }
  void setStencilRef(uint8 value) override { state_.stencilRef = value; }
  uint8 getStencilRef() const override { return state_.stencilRef; }
  void setSamplerState(uint32 stage, uint32 slot, const SamplerState& state) override;
  std::array<SamplerState, 8> getSamplerStates(uint32 stage) const override;
  void setScissorRect(const Rect& rect) override { state_.scissorRect = rect; }
  Rect getScissorRect() const override { return state_.scissorRect; }

private:
  Mat3x2 transform_;
  RenderState2D state_;
};

} // namespace tlv
