#pragma once
// The shader component (engine slot 34): every vertex and pixel shader in the "VertexShader" and
// "PixelShader" tables, the 8 + 27 built-in programs, the bind cache of each stage and the
// binding of constant buffers.
#include <memory>

#include "core/Array.hpp"
#include "core/String.hpp"
#include "graphics/Shader.hpp"
#include "io/ByteArray.hpp"
#include "io/IReader.hpp"
#include "platform/gpu/Device.hpp"
#include "services/HandleManager.hpp"

namespace tlv {

class ShaderCompiler;

// The records: the shader container and the GPU object made from it (at creation with
// preload, else at first use).
struct D3D11VertexShader {
  ByteArray bytecode;
  gpu::Ref<gpu::VertexShader> shader;
  // The object, made now when missing; null when the device refuses the bytecode.
  gpu::VertexShader* get(gpu::Device* device);
};

struct D3D11PixelShader {
  ByteArray bytecode;
  gpu::Ref<gpu::PixelShader> shader;
  gpu::PixelShader* get(gpu::Device* device);
};

// Indices of the built-in programs (resource 64700 + index, 64800 + index).
namespace BuiltinVS {
constexpr uint32 Sprite = 0;             // 2D sprite and shape vertices
constexpr uint32 FullScreenTriangle = 1; // three vertices from the vertex id
constexpr uint32 Count = 8;
} // namespace BuiltinVS

namespace BuiltinPS {
constexpr uint32 Shape = 0;           // the vertex colour
constexpr uint32 StencilShape = 1;    // no output
constexpr uint32 Textured = 2;        // texture x colour
constexpr uint32 StencilTextured = 3; // discards alpha < 0.5, no output
constexpr uint32 A8 = 4;              // colour with the texture's alpha
constexpr uint32 Copy = 5;
constexpr uint32 Resolve2 = 6;
constexpr uint32 Resolve4 = 7;
constexpr uint32 CopyToLinear = 8;
constexpr uint32 Resolve2ToLinear = 9;
constexpr uint32 Resolve4ToLinear = 10;
constexpr uint32 CopyToGamma = 23;
constexpr uint32 AntiAliasLow = 24;
constexpr uint32 AntiAliasMedium = 25;
constexpr uint32 AntiAliasHigh = 26;
constexpr uint32 Count = 27;
} // namespace BuiltinPS

class ITalvoShader {
public:
  virtual ~ITalvoShader() = default;
  virtual bool init() = 0;
  virtual bool CompileShader(const FilePath& path, ByteArray& bytecode, ShaderStage stage, const String& entryPoint,
                             uint32 flags) = 0;
  virtual uint32 createVS(IReader& reader, bool preload) = 0;
  virtual uint32 createPS(IReader& reader, bool preload) = 0;
  virtual void releaseVS(uint32 id) = 0;
  virtual void releasePS(uint32 id) = 0;
  virtual const D3D11VertexShader* getVSData(uint32 id) = 0;
  virtual const D3D11PixelShader* getPSData(uint32 id) = 0;
  virtual const VertexShader& getBuiltinVS(uint32 index) = 0;
  virtual const PixelShader& getBuiltinPS(uint32 index) = 0;
  virtual void setVS(uint32 id) = 0;
  virtual void setPS(uint32 id) = 0;
  virtual void setBuiltinVS(uint32 index) = 0;
  virtual void setBuiltinPS(uint32 index) = 0;
  virtual void setConstantBuffer(ShaderStage stage, uint32 slot, ConstantBufferBase& buffer) = 0;
  // The device the component was initialised with (constant buffers are made on it); null before.
  virtual gpu::Device* getDevice() = 0;
};

class CD3D11Shader : public ITalvoShader {
public:
  CD3D11Shader();
  ~CD3D11Shader() override;

  // Takes the device of the graphics component and the engine's configuration.
  bool init() override;
  // Takes the given device; preload as "D3D11.bPreloadShader".
  bool init(gpu::Device& device, bool preload);

  bool CompileShader(const FilePath& path, ByteArray& bytecode, ShaderStage stage, const String& entryPoint,
                     uint32 flags) override;
  uint32 createVS(IReader& reader, bool preload) override;
  uint32 createPS(IReader& reader, bool preload) override;
  void releaseVS(uint32 id) override;
  void releasePS(uint32 id) override;
  const D3D11VertexShader* getVSData(uint32 id) override;
  const D3D11PixelShader* getPSData(uint32 id) override;
  const VertexShader& getBuiltinVS(uint32 index) override;
  const PixelShader& getBuiltinPS(uint32 index) override;
  void setVS(uint32 id) override;
  void setPS(uint32 id) override;
  void setBuiltinVS(uint32 index) override;
  void setBuiltinPS(uint32 index) override;
  void setConstantBuffer(ShaderStage stage, uint32 slot, ConstantBufferBase& buffer) override;
  gpu::Device* getDevice() override { return device_; }

  // The ids last bound through this component.
  uint32 currentVS() const noexcept { return currentVS_; }
  uint32 currentPS() const noexcept { return currentPS_; }

private:
  std::unique_ptr<ShaderCompiler> compiler_;
  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  HandleManager<D3D11VertexShader> vertexShaders_;
  HandleManager<D3D11PixelShader> pixelShaders_;
  Array<VertexShader> builtinVS_;
  Array<PixelShader> builtinPS_;
  uint32 currentVS_ = 0;
  uint32 currentPS_ = 0;
};

} // namespace tlv
