#pragma once
// Descriptions of GPU objects and pipeline states. Enumerated fields use the numbers that the
// packed state keys and texture formats of the graphics component are built from.
#include <type_traits>

#include "core/Types.hpp"

namespace tlv::gpu {

// The number an enumerated value carries (state keys, stored files, recorded calls).
template <class E>
requires std::is_enum_v<E>
constexpr std::underlying_type_t<E> Number(E e) { return static_cast<std::underlying_type_t<E>>(e); }

// Texture and vertex formats (the graphics component's TextureFormat numbers). The integer
// vectors of two to four components are named for shader signatures; the layer supports none.
enum class Format : uint32 {
  Unknown = 0,
  R32G32B32A32_Float = 2,
  R32G32B32A32_Uint = 3,
  R32G32B32A32_Sint = 4,
  R32G32B32_Float = 6,
  R32G32B32_Uint = 7,
  R32G32B32_Sint = 8,
  R16G16B16A16_Float = 10,
  R32G32_Float = 16,
  R32G32_Uint = 17,
  R32G32_Sint = 18,
  R32G8X24_Typeless = 19,
  D32_Float_S8X24_Uint = 20,
  R32_Float_X8X24_Typeless = 21,
  R8G8B8A8_Typeless = 27,
  R8G8B8A8_Unorm = 28,
  R8G8B8A8_Unorm_SRGB = 29,
  R8G8B8A8_Uint = 30,
  R16G16_Float = 34,
  R32_Typeless = 39,
  D32_Float = 40,
  R32_Float = 41,
  R32_Uint = 42,
  R32_Sint = 43,
  R24G8_Typeless = 44,
  D24_Unorm_S8_Uint = 45,
  R24_Unorm_X8_Typeless = 46,
  R16_Float = 54,
  D16_Unorm = 55,
  R16_Uint = 57,
  A8_Unorm = 65,
  B8G8R8A8_Unorm = 87,
};

enum class Usage : uint32 { Default = 0, Immutable = 1, Dynamic = 2, Staging = 3 };

namespace BindFlag {
constexpr uint32 VertexBuffer = 0x1;
constexpr uint32 IndexBuffer = 0x2;
constexpr uint32 ConstantBuffer = 0x4;
constexpr uint32 ShaderResource = 0x8;
constexpr uint32 RenderTarget = 0x20;
constexpr uint32 DepthStencil = 0x40;
} // namespace BindFlag

namespace CpuAccess {
constexpr uint32 Write = 0x10000;
constexpr uint32 Read = 0x20000;
} // namespace CpuAccess

struct SampleDesc {
  uint32 count = 1;
  uint32 quality = 0;
};

struct Texture2DDesc {
  uint32 width = 0;
  uint32 height = 0;
  uint32 mipLevels = 1; // 0: the full chain
  uint32 arraySize = 1;
  Format format = Format::Unknown;
  SampleDesc sampleDesc;
  Usage usage = Usage::Default;
  uint32 bindFlags = 0;
  uint32 cpuAccessFlags = 0;
  uint32 miscFlags = 0;
};

struct BufferDesc {
  uint32 byteWidth = 0;
  Usage usage = Usage::Default;
  uint32 bindFlags = 0;
  uint32 cpuAccessFlags = 0;
  uint32 miscFlags = 0;
  uint32 structureByteStride = 0;
};

// Initial data of one subresource (mip level).
struct SubresourceData {
  const void* sysMem = nullptr;
  uint32 sysMemPitch = 0;
  uint32 sysMemSlicePitch = 0;
};

// What each kind of view sees of its texture; Unknown in a view not yet described.
enum class RtvDimension : uint32 { Unknown = 0, Texture2D = 4, Texture2DMS = 6 };
enum class DsvDimension : uint32 { Unknown = 0, Texture2D = 3, Texture2DMS = 5 };
enum class SrvDimension : uint32 { Unknown = 0, Texture2D = 4, Texture2DMS = 6 };

struct RenderTargetViewDesc {
  Format format = Format::Unknown;
  RtvDimension viewDimension = RtvDimension::Texture2D;
  uint32 mipSlice = 0;
};

struct DepthStencilViewDesc {
  Format format = Format::Unknown;
  DsvDimension viewDimension = DsvDimension::Texture2D;
  uint32 flags = 0;
  uint32 mipSlice = 0;
};

struct ShaderResourceViewDesc {
  Format format = Format::Unknown;
  SrvDimension viewDimension = SrvDimension::Texture2D;
  uint32 mostDetailedMip = 0;
  uint32 mipLevels = 1; // 0xFFFFFFFF: all levels from mostDetailedMip
};

// Blend factors, operations, comparison functions, stencil operations, fill and cull modes,
// filters and address modes.
enum class Blend : uint32 {
  Zero = 1,
  One = 2,
  SrcColor = 3,
  InvSrcColor = 4,
  SrcAlpha = 5,
  InvSrcAlpha = 6,
  DestAlpha = 7,
  InvDestAlpha = 8,
  DestColor = 9,
  InvDestColor = 10,
  SrcAlphaSat = 11,
  BlendFactor = 14,
  InvBlendFactor = 15,
  Src1Color = 16,
  InvSrc1Color = 17,
  Src1Alpha = 18,
  InvSrc1Alpha = 19
};
enum class BlendOp : uint32 { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
enum class Comparison : uint32 {
  Never = 1,
  Less = 2,
  Equal = 3,
  LessEqual = 4,
  Greater = 5,
  NotEqual = 6,
  GreaterEqual = 7,
  Always = 8
};
enum class StencilOp : uint32 {
  Keep = 1,
  Zero = 2,
  Replace = 3,
  IncrSat = 4,
  DecrSat = 5,
  Invert = 6,
  Incr = 7,
  Decr = 8
};
enum class FillMode : uint32 { Wireframe = 2, Solid = 3 };
enum class CullMode : uint32 { None = 1, Front = 2, Back = 3 };
// A filter is made of the bits below; the common ones are named.
enum class Filter : uint32 {
  MinMagMipPoint = 0x00,
  MinMagMipLinear = 0x15,
  Anisotropic = 0x55,
  ComparisonMinMagMipLinear = 0x94,
  ComparisonAnisotropic = 0xD5
};
namespace FilterBit {
constexpr uint32 MipLinear = 0x01, MagLinear = 0x04, MinLinear = 0x10, Anisotropic = 0x40, Comparison = 0x80;
}
enum class AddressMode : uint32 { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };

namespace ColorWrite {
constexpr uint8 All = 0xF;
}

struct RenderTargetBlendDesc {
  bool blendEnable = false;
  Blend srcBlend = Blend::One;
  Blend destBlend = Blend::Zero;
  BlendOp blendOp = BlendOp::Add;
  Blend srcBlendAlpha = Blend::One;
  Blend destBlendAlpha = Blend::Zero;
  BlendOp blendOpAlpha = BlendOp::Add;
  uint8 renderTargetWriteMask = ColorWrite::All;
};

struct BlendDesc {
  bool alphaToCoverageEnable = false;
  bool independentBlendEnable = false;
  RenderTargetBlendDesc renderTarget[8];
};

struct RasterizerDesc {
  FillMode fillMode = FillMode::Solid;
  CullMode cullMode = CullMode::Back;
  bool frontCounterClockwise = false;
  int32 depthBias = 0;
  float depthBiasClamp = 0.0f;
  float slopeScaledDepthBias = 0.0f;
  bool depthClipEnable = true;
  bool scissorEnable = false;
  bool multisampleEnable = false;
  bool antialiasedLineEnable = false;
};

struct DepthStencilOpDesc {
  StencilOp stencilFailOp = StencilOp::Keep;
  StencilOp stencilDepthFailOp = StencilOp::Keep;
  StencilOp stencilPassOp = StencilOp::Keep;
  Comparison stencilFunc = Comparison::Always;
};

namespace DepthWrite {
constexpr uint32 Zero = 0, All = 1;
}

struct DepthStencilDesc {
  bool depthEnable = true;
  uint32 depthWriteMask = DepthWrite::All;
  Comparison depthFunc = Comparison::Less;
  bool stencilEnable = false;
  uint8 stencilReadMask = 0xFF;
  uint8 stencilWriteMask = 0xFF;
  DepthStencilOpDesc frontFace;
  DepthStencilOpDesc backFace;
};

struct SamplerDesc {
  Filter filter = Filter::MinMagMipLinear;
  AddressMode addressU = AddressMode::Clamp;
  AddressMode addressV = AddressMode::Clamp;
  AddressMode addressW = AddressMode::Clamp;
  float mipLODBias = 0.0f;
  uint32 maxAnisotropy = 1;
  Comparison comparisonFunc = Comparison::Never;
  float borderColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float minLOD = -3.402823466e+38f;
  float maxLOD = 3.402823466e+38f;
};

enum class InputClass : uint32 { PerVertex = 0, PerInstance = 1 };
constexpr uint32 AppendAlignedElement = 0xFFFFFFFF;

// One vertex input element; the name must outlive the creation call.
struct InputElementDesc {
  const char* semanticName = nullptr;
  uint32 semanticIndex = 0;
  Format format = Format::Unknown;
  uint32 inputSlot = 0;
  uint32 alignedByteOffset = 0;
  InputClass inputSlotClass = InputClass::PerVertex;
  uint32 instanceDataStepRate = 0;
};

enum class MapType : uint32 { Read = 1, Write = 2, ReadWrite = 3, WriteDiscard = 4, WriteNoOverwrite = 5 };
constexpr uint32 MapFlagDoNotWait = 0x100000;

struct MappedSubresource {
  void* data = nullptr;
  uint32 rowPitch = 0;
  uint32 depthPitch = 0;
};

struct Box {
  uint32 left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 1;
};

struct Viewport {
  float topLeftX = 0, topLeftY = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};

struct ScissorRect {
  int32 left = 0, top = 0, right = 0, bottom = 0;
};

enum class Topology : uint32 {
  Undefined = 0,
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5
};

namespace ClearFlag {
constexpr uint32 Depth = 0x1, Stencil = 0x2;
}

// Constant-buffer, texture and sampler slots per stage.
constexpr uint32 ConstantBufferSlots = 14;
constexpr uint32 ShaderResourceSlots = 16;
constexpr uint32 SamplerSlots = 16;
constexpr uint32 VertexBufferSlots = 16;
constexpr uint32 RenderTargetSlots = 8;
constexpr uint32 ViewportSlots = 16;

enum class DriverType : uint32 { Unknown = 0, Hardware = 1, Reference = 2, Null = 3, Software = 4, Warp = 5 };

enum class FeatureLevel : uint32 { Level10_0 = 0xA000, Level10_1 = 0xA100, Level11_0 = 0xB000 };

namespace CreateDeviceFlag {
constexpr uint32 SingleThreaded = 0x1;
constexpr uint32 PreventInternalThreadingOptimizations = 0x8;
} // namespace CreateDeviceFlag

enum class SwapEffect : uint32 { Discard = 0 };
namespace SwapChainFlag {
constexpr uint32 AllowModeSwitch = 2;
}
namespace BufferUsage {
constexpr uint32 ShaderInput = 0x10;
constexpr uint32 RenderTargetOutput = 0x20;
} // namespace BufferUsage

struct SwapChainDesc {
  uint32 width = 0;
  uint32 height = 0;
  uint32 refreshNumerator = 0;
  uint32 refreshDenominator = 1;
  Format format = Format::R8G8B8A8_Unorm;
  uint32 scanlineOrdering = 0;
  uint32 scaling = 0;
  SampleDesc sampleDesc;
  uint32 bufferUsage = BufferUsage::RenderTargetOutput;
  uint32 bufferCount = 1;
  // The window that shows the frames (an SDL window made with SDL_WINDOW_OPENGL); null: the
  // frames stay offscreen.
  void* outputWindow = nullptr;
  bool windowed = true;
  SwapEffect swapEffect = SwapEffect::Discard;
  uint32 flags = 0;
};

} // namespace tlv::gpu
