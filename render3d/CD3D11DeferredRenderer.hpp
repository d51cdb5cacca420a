#pragma once
// The deferred 3D renderer component (engine slot 45): meshes recorded into a
// tlv::DeferredCommandList, replayed once a frame into the G-buffer (albedo, distance, normal),
// lit by an ambient colour and up to 128 lights with fog and one shadow-casting light, and
// composed into the 3D composition target.
#include <array>

#include "graphics/InputLayout.hpp"
#include "graphics/Shader.hpp"
#include "render3d/DeferredCommandList.hpp"
#include "render3d/Light.hpp"
#include "render3d/RecordedStates.hpp"
#include "render3d/Render3DServices.hpp"

namespace tlv {

class IDeferredRenderer {
public:
  virtual ~IDeferredRenderer() = default;
  // The input layout against VS 2, the instance buffer, the first list and the default light.
  virtual bool init() = 0;
  // Nothing recorded since the last flush.
  virtual bool isEmpty() const = 0;
  // Replays the frame into the G-buffer, then resets the list.
  virtual void flush() = 0;
  // Resets the list without drawing.
  virtual void clear() = 0;
  // The lighting pass; shadows: the shadow map was drawn this frame.
  virtual void drawLighting(bool shadows) = 0;
  // Albedo times light, with the fog colour, into the 3D composition target.
  virtual void drawComposition() = 0;

  virtual void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& texture,
                        const Mat4x4& world, const ColorF& color) = 0;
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
  virtual void setTargetSize(const Size& size) = 0;
  virtual void setCamera(const Camera& camera) = 0;
  virtual const Camera& getCamera() const = 0;
  // View-projection and its inverse, as last computed by setCamera or setTargetSize.
  virtual const std::array<Mat4x4, 2>& getMatrices() const = 0;
  virtual void setFog(const Fog& fog) = 0;
  virtual const Fog& getFog() const = 0;
  virtual void setAmbientColor(const ColorF& color) = 0;
  virtual const ColorF& getAmbientColor() const = 0;
  // Indices 0 to 127; any other stores nothing, and reads an off light.
  virtual void setLight(int32 index, const Light& light) = 0;
  virtual const Light& getLight(int32 index) const = 0;
  virtual void setAntiAliasing(int32 mode) = 0;
  virtual int32 getAntiAliasing() const = 0;
  virtual void setShadowParameters(const ShadowParameters& parameters) = 0;
};

class CD3D11DeferredRenderer : public RecordedStates<CD3D11DeferredRenderer, IDeferredRenderer> {
public:
  static constexpr uint32 MeshVS = 2, LightingVS = 4;
  static constexpr uint32 UntexturedPS = 11, TexturedPS = 12, LightingPS = 14, CompositionPS = 19;
  static constexpr int32 MaxLights = 128;

  // The light-accumulation buffers as the shaders read them.
  struct LightingVSConstants {
    Mat4x4 viewMatrix;
    float tanHalfFOV = 0;
    float viewAspect = 0;
    float unused[2] = {};
  };
  struct LightEntry {
    Float4 position;
    Float4 diffuseColor;
    Float4 attenuation;
  };
  struct alignas(16) LightingPSConstants {
    LightEntry lights[128];
    Float4 ambientColor;
    Float3 cameraPosition;
    uint32 numberOfDirectionalLights = 0;
    uint32 numberOfLights = 0;
    float unused0[3] = {};
    Float4 fogParam;
    uint32 hasShadowLight = 0;
    Float3 shadowLightNormal;
    Mat4x4 lightViewProjectionMatrix;
    Float2 shadowTextureUVDelta;
    float unused1[2] = {};
  };
  static_assert(sizeof(LightingVSConstants) == 80);
  static_assert(sizeof(LightingPSConstants) == 6304);

  CD3D11DeferredRenderer();
  ~CD3D11DeferredRenderer() override;

  // Takes the engine's 3D services.
  bool init() override;
  // As init, with the services given; false unless they are complete (the full-screen triangle
  // may be missing: the passes then draw nothing).
  bool init(const Render3DServices& services);
  void flush() override;
  void clear() override { list_.reset(); }
  void drawLighting(bool shadows) override;
  void drawComposition() override;

  void drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>& texture,
                const Mat4x4& world, const ColorF& color) override;
  const std::array<SamplerState, 8>& getSamplerStates(int32 stage) const override {
    return list_.getSamplerStates(stage);
  }
  void setTargetSize(const Size& size) override;
  void setCamera(const Camera& camera) override;
  const Camera& getCamera() const override { return list_.getCamera(); }
  const std::array<Mat4x4, 2>& getMatrices() const override { return matrices_; }
  void setFog(const Fog& fog) override { fog_ = fog; }
  const Fog& getFog() const override { return fog_; }
  void setAmbientColor(const ColorF& color) override { ambient_ = color; }
  const ColorF& getAmbientColor() const override { return ambient_; }
  void setLight(int32 index, const Light& light) override;
  const Light& getLight(int32 index) const override;
  void setAntiAliasing(int32 mode) override { antiAliasing_ = mode; }
  int32 getAntiAliasing() const override { return antiAliasing_; }
  void setShadowParameters(const ShadowParameters& parameters) override { shadow_ = parameters; }

  const DeferredCommandList& commandList() const { return list_; }
  const InstanceBuffer3D& instanceBuffer() const { return instances_; }
  // The lighting program of a fog mode (0 to 4) for frames without a shadow map, once such a
  // frame has needed it.
  const PixelShader& shadowlessLighting(uint32 mode) const { return shadowlessLighting_.at(mode); }
  const ShadowParameters& shadowParameters() const { return shadow_; }
  // Test seam: whether a shadowed lighting pass may light the background apart, by the
  // G-buffer's depth, with the shadowless program (on by default).
  void allowBackgroundApart(bool allow) { backgroundApart_ = allow; }
  // The constants as last uploaded.
  const LightingVSConstants& lightingVSConstants() const { return lightingVS_; }
  const LightingPSConstants& lightingPSConstants() const { return lightingPS_; }
  // The buffers the passes bind at slot 0 (copies share the buffer).
  ConstantBufferBase lightingVSBuffer() const { return lightingVSBuffer_; }
  ConstantBufferBase lightingPSBuffer() const { return lightingPSBuffer_; }
  ConstantBufferBase compositionBuffer() const { return compositionBuffer_; }
  ConstantBufferBase meshVSBuffer() const { return meshVSBuffer_; }

private:
  friend class RecordedStates<CD3D11DeferredRenderer, IDeferredRenderer>;
  Render3DServices services_;
  InputLayout meshLayout_;
  // The lighting programs without the shadow-casting light, by fog mode.
  static constexpr uint32 ShadowlessLightingResource = 64841;
  std::array<PixelShader, 5> shadowlessLighting_;
  uint32 shadowlessTried_ = 0;
  bool backgroundApart_ = true;
  // Whether every mesh of the last flush wrote its depth, so that the depth's clear marks the
  // pixels nothing was drawn at.
  bool depthMarksDrawn_ = true;
  const PixelShader& shadowlessProgram(uint32 mode);
  InstanceBuffer3D instances_;
  DeferredCommandList list_{instances_, DeferredCommandList::Deferred};
  ConstantBufferBase meshVSBuffer_;
  ConstantBufferBase meshPSBuffer_;
  ConstantBufferBase lightingVSBuffer_;
  ConstantBufferBase lightingPSBuffer_;
  std::array<Mat4x4, 2> matrices_{Mat4x4::Identity(), Mat4x4::Identity()};
  ConstantBufferBase compositionBuffer_;
  Fog fog_;
  ColorF ambient_{0.1, 0.1, 0.1, 1.0};
  std::array<Light, MaxLights> lights_{};
  int32 antiAliasing_ = 1;
  ShadowParameters shadow_;
  LightingVSConstants lightingVS_{};
  LightingPSConstants lightingPS_{};
};

} // namespace tlv
