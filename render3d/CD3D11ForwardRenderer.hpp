#pragma once
// The forward renderer component (engine slot 46): meshes, particles and lines with four lights,
// fog and an ambient colour drawn in one pass into the 3D composition target. A frame is recorded
// into a tlv::ForwardCommandList and replayed once by flush.
#include <array>
#include <utility>

#include "graphics/InputLayout.hpp"
#include "graphics/Shader.hpp"
#include "render3d/ForwardCommandList.hpp"
#include "render3d/RecordedStates.hpp"
#include "render3d/Render3DServices.hpp"

namespace tlv {

class IForwardRenderer {
public:
  virtual ~IForwardRenderer() = default;
  // Input layouts against VS 5 and VS 7, the instance and line buffers, the first list.
  virtual bool init() = 0;
  virtual bool isEmpty() const = 0;
  // Replays the frame's list into the 3D composition target, then resets it.
  virtual void flush() = 0;
  // Resets the list without drawing.
  virtual void clear() = 0;

  virtual void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& texture,
                        const Mat4x4& world, const ColorF& color) = 0;
  virtual void drawLine(const Vec3& from, const Vec3& to, const std::pair<Color, Color>& colors) = 0;
  virtual void drawParticles(const Mesh& mesh, const Array<Particle>& particles, uint32 offset, uint32 count,
                             const Optional<Texture>& texture) = 0;
  virtual void setBlendState(const BlendState& state) = 0;
  virtual BlendState getBlendState() const = 0;
  virtual void setRasterizerState(const RasterizerState& state) = 0;
  virtual RasterizerState getRasterizerState() const = 0;
  virtual void setDepthStencilState(const DepthStencilState& state) = 0;
  virtual DepthStencilState getDepthStencilState() const = 0;
  virtual void setStencilValue(uint8 value) = 0;
  virtual uint8 getStencilValue() const = 0;
  virtual void setSamplerState(int32 stage, uint32 slot, const SamplerState& state) = 0;
  virtual void setScissorRect(const Rect& rect) = 0;
  virtual Rect getScissorRect() const = 0;
  virtual void setTexture(int32 stage, uint32 slot, const Texture& texture) = 0;
  virtual bool setCustomVS(const VertexShader& shader) = 0;
  virtual void resetVS() = 0;
  virtual bool setCustomPS(const PixelShader& shader) = 0;
  virtual void resetPS() = 0;
  virtual void setConstant(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const Float4* data,
                           uint32 count) = 0;
  virtual void setTargetSize(const Size& size) = 0;
  virtual void setCamera(const Camera& camera) = 0;
  virtual const Camera& getCamera() const = 0;
  virtual void setViewport(const Rect& rect) = 0;
  virtual Rect getViewport() const = 0;
  // View-projection and its inverse: the last camera's (the default camera before any) for the
  // aspect ratio of the last target size.
  virtual const std::array<Mat4x4, 2>& getMatrices() const = 0;
  virtual void setFog(const Fog& fog) = 0;
  virtual const Fog& getFog() const = 0;
  virtual void setAmbientColor(const ColorF& color) = 0;
  virtual ColorF getAmbientColor() const = 0;
  virtual void setLight(uint32 index, const Light& light) = 0;
  virtual const Light& getLight(uint32 index) const = 0;
};

class CD3D11ForwardRenderer : public RecordedStates<CD3D11ForwardRenderer, IForwardRenderer> {
public:
  // Built-in shaders by mode: vertex 5, 6, 7 and pixel 20, 21, 22.
  static constexpr uint32 MeshVS = 5, ParticleVS = 6, LineVS = 7;
  static constexpr uint32 UntexturedPS = 20, TexturedPS = 21, LinePS = 22;
  // The resources of the first fog variant (five for each of programs 20 and 21) and of the first
  // light variant (one for each number of lights, 0 to 4).
  static constexpr uint32 FogVariantResource = 64830, LightVariantResource = 64846;

  // The constant buffers as the shaders read them.
  struct VSConstants {
    Mat4x4 viewProjection;
    Float4 ambient;
    PackedLight lights[4];
  };
  struct PSConstants {
    Float3 cameraPosition;
    uint32 fogType = 0;
    Float4 fogParam;
    Float4 fogColor;
  };
  static_assert(sizeof(VSConstants) == 272);
  static_assert(sizeof(PSConstants) == 48);

  CD3D11ForwardRenderer();
  ~CD3D11ForwardRenderer() override;

  // Takes the engine's 3D services.
  bool init() override;
  // As init, with the services given; false unless they are complete.
  bool init(const Render3DServices& services);
  void flush() override;
  void clear() override;

  void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& texture,
                const Mat4x4& world, const ColorF& color) override {
    list_.drawMesh(mesh, startIndex, indexCount, texture, world, color);
  }
  void drawLine(const Vec3& from, const Vec3& to, const std::pair<Color, Color>& colors) override {
    list_.drawLine(from, to, colors);
  }
  void drawParticles(const Mesh& mesh, const Array<Particle>& particles, uint32 offset, uint32 count,
                     const Optional<Texture>& texture) override {
    list_.drawParticles(mesh, particles, offset, count, texture);
  }
  void setTargetSize(const Size& size) override { list_.setTargetSize(size); }
  void setCamera(const Camera& camera) override { list_.setCamera(camera); }
  const Camera& getCamera() const override { return list_.getCamera(); }
  void setViewport(const Rect& rect) override { list_.setViewport(rect); }
  Rect getViewport() const override { return list_.getViewport(); }
  const std::array<Mat4x4, 2>& getMatrices() const override { return list_.getMatrices(); }
  void setFog(const Fog& fog) override { list_.setFog(fog); }
  const Fog& getFog() const override { return list_.getFog(); }
  void setAmbientColor(const ColorF& color) override { list_.setAmbientColor(color); }
  ColorF getAmbientColor() const override { return list_.getAmbientColor(); }
  void setLight(uint32 index, const Light& light) override { list_.setLight(index, light); }
  const Light& getLight(uint32 index) const override { return list_.getLight(index); }

  const ForwardCommandList& commandList() const { return list_; }
  // The constants of the last replay, as uploaded.
  const VSConstants& vsConstants() const { return vsConstants_; }
  const PSConstants& psConstants() const { return psConstants_; }
  // The constant buffers the replay binds at slot 0 of each stage (copies share the buffer).
  ConstantBufferBase vertexConstantBuffer() const { return vsBuffer_; }
  ConstantBufferBase pixelConstantBuffer() const { return psBuffer_; }
  // The replay binds, in place of pixel program 20 or 21 (the Untextured and Textured modes), a
  // variant of it that computes only the current fog mode's factor; empty for the other modes and
  // when the variant is missing (the program itself is bound then).
  const PixelShader& fogVariant(ForwardPS mode, int32 fogMode) const;
  // In place of vertex program 5 the replay binds a variant of it for the number of lights in
  // use (those up to the last one with a colour, 0 to 4); empty when the variant is missing.
  const VertexShader& lightVariant(uint32 lights) const;

private:
  friend class RecordedStates<CD3D11ForwardRenderer, IForwardRenderer>;
  class Replay;
  void resetList();

  Render3DServices services_;
  InstanceBuffer3D instances_;
  LineBuffer3D lines_;
  ForwardCommandList list_{instances_, lines_};
  InputLayout meshLayout_;
  InputLayout lineLayout_;
  ConstantBufferBase vsBuffer_;
  ConstantBufferBase psBuffer_;
  VSConstants vsConstants_{};
  PSConstants psConstants_{};
  std::array<PixelShader, 10> fogVariants_;
  std::array<VertexShader, 5> lightVariants_;
};

} // namespace tlv
