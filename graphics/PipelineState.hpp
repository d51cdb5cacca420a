#pragma once
// The packed pipeline-state keys, their presets and the default 2D render-state block.
// Keys compare bytewise; unused bits are zero, so equal states give equal keys.
#include <array>

#include "core/Geometry.hpp"
#include "core/Types.hpp"

namespace tlv {

// 4 bytes: enable (bits 0-2), source factor (3-7); destination factor (8-12), operation (13-15);
// alpha to coverage (16-18), source alpha factor (19-23); destination alpha factor (24-28),
// alpha operation (29-31).
struct BlendState {
  uint32 value = 0;

  constexpr BlendState() = default;
  constexpr explicit BlendState(uint32 packed) : value(packed) {}
  constexpr BlendState(bool enable, uint32 src, uint32 dest, uint32 op, bool alphaToCoverage, uint32 srcAlpha,
                       uint32 destAlpha, uint32 opAlpha)
      : value((enable ? 1u : 0u) | (src & 31) << 3 | (dest & 31) << 8 | (op & 7) << 13 |
              (alphaToCoverage ? 1u : 0u) << 16 | (srcAlpha & 31) << 19 | (destAlpha & 31) << 24 |
              (opAlpha & 7) << 29) {}

  constexpr uint32 enable() const { return value & 7; }
  constexpr uint32 srcBlend() const { return value >> 3 & 31; }
  constexpr uint32 destBlend() const { return value >> 8 & 31; }
  constexpr uint32 blendOp() const { return value >> 13 & 7; }
  constexpr uint32 alphaToCoverage() const { return value >> 16 & 7; }
  constexpr uint32 srcBlendAlpha() const { return value >> 19 & 31; }
  constexpr uint32 destBlendAlpha() const { return value >> 24 & 31; }
  constexpr uint32 blendOpAlpha() const { return value >> 29 & 7; }

  constexpr bool operator==(const BlendState&) const = default;

  static const BlendState Default;
  static const BlendState Opaque;
  static const BlendState Additive;
  static const BlendState Subtractive;
  static const BlendState Multiplicative;
  static const BlendState Multiplicative2X;
};

// 8 bytes: fill mode (bits 0-1), cull mode (2-3), front counter-clockwise (4), scissor (5),
// byte 0 of 64 or more: antialiased lines without multisampling; then the int32 depth bias.
struct RasterizerState {
  uint32 word0 = 0;
  int32 depthBias = 0;

  constexpr RasterizerState() = default;
  constexpr RasterizerState(uint32 low, int32 bias) : word0(low), depthBias(bias) {}

  constexpr uint32 fillMode() const { return word0 & 3; }
  constexpr uint32 cullMode() const { return word0 >> 2 & 3; }
  constexpr bool frontCounterClockwise() const { return (word0 >> 4 & 1) != 0; }
  constexpr bool scissorEnable() const { return (word0 >> 5 & 1) != 0; }
  constexpr bool antialiasedLines() const { return (word0 & 0xFF) >= 64; }

  constexpr bool operator==(const RasterizerState&) const = default;

  static const RasterizerState SolidCullBack;
  static const RasterizerState SolidCullFront;
  static const RasterizerState SolidCullNone;
  static const RasterizerState WireframeCullBack;
  static const RasterizerState WireframeCullFront;
  static const RasterizerState WireframeCullNone;
  static const RasterizerState SolidAntialiasedLines;
};

// 8 bytes: the depth word (test enable, write mask, uint16 comparison) and the stencil word
// (enable and stencil-only flag, front function and pass, front fail and back function,
// back pass and back fail, four bits each).
struct DepthStencilState {
  uint32 depth = 0;
  uint32 stencil = 0;

  constexpr DepthStencilState() = default;
  constexpr DepthStencilState(uint32 depthWord, uint32 stencilWord) : depth(depthWord), stencil(stencilWord) {}

  constexpr uint32 depthEnable() const { return depth & 0xFF; }
  constexpr uint32 depthWriteMask() const { return depth >> 8 & 0xFF; }
  constexpr uint32 depthFunc() const { return depth >> 16; }
  constexpr uint32 stencilEnable() const { return stencil & 0xF; }
  // Read by the 2D renderer to draw without colour output; the cache does not use it.
  constexpr uint32 stencilOnly() const { return stencil >> 4 & 0xF; }
  constexpr uint32 frontFunc() const { return stencil >> 8 & 0xF; }
  constexpr uint32 frontPass() const { return stencil >> 12 & 0xF; }
  constexpr uint32 frontFail() const { return stencil >> 16 & 0xF; }
  constexpr uint32 backFunc() const { return stencil >> 20 & 0xF; }
  constexpr uint32 backPass() const { return stencil >> 24 & 0xF; }
  constexpr uint32 backFail() const { return stencil >> 28 & 0xF; }
  // Whether draws under it test (and so may write) the depth-stencil buffer.
  constexpr bool usesBuffer() const { return depthEnable() != 0 || stencilEnable() != 0; }

  constexpr bool operator==(const DepthStencilState&) const = default;

  // Depth words.
  static constexpr uint32 DepthOff = 0x00080000;
  static constexpr uint32 DepthTest = 0x00070001;
  static constexpr uint32 DepthWrite = 0x00080101;
  static constexpr uint32 DepthTestWrite = 0x00070101;
  // Stencil words.
  static constexpr uint32 StencilOff = 0x11811800;
  static constexpr uint32 StencilIncrement = 0x17817811;
  static constexpr uint32 StencilDecrement = 0x18818811;
  static constexpr uint32 StencilReplace = 0x13813811;

  static const DepthStencilState Default2D;
  static const DepthStencilState Default3D;
};

// 8 bytes: address U (bits 0-3) and V (4-7), address W (byte 1), filter (byte 2), maximum
// anisotropy (byte 3), border colour R, G, B, A (bytes 4-7).
struct SamplerState {
  uint32 word0 = 0;
  uint32 border = 0;

  constexpr SamplerState() = default;
  constexpr SamplerState(uint32 low, uint32 borderColor) : word0(low), border(borderColor) {}

  constexpr uint32 addressU() const { return word0 & 0xF; }
  constexpr uint32 addressV() const { return word0 >> 4 & 0xF; }
  constexpr uint32 addressW() const { return word0 >> 8 & 0xFF; }
  constexpr uint32 filter() const { return word0 >> 16 & 0xFF; }
  constexpr uint32 maxAnisotropy() const { return word0 >> 24; }

  constexpr bool operator==(const SamplerState&) const = default;

  static const SamplerState RepeatNearest;
  static const SamplerState RepeatLinear;
  static const SamplerState RepeatAniso;
  static const SamplerState MirrorNearest;
  static const SamplerState MirrorLinear;
  static const SamplerState MirrorAniso;
  static const SamplerState ClampNearest;
  static const SamplerState ClampLinear;
  static const SamplerState ClampAniso;
};

inline constexpr BlendState BlendState::Default{0x22082629};
inline constexpr BlendState BlendState::Opaque{0x22082628};
inline constexpr BlendState BlendState::Additive{0x22082229};
inline constexpr BlendState BlendState::Subtractive{0x22086229};
inline constexpr BlendState BlendState::Multiplicative{0x22082309};
inline constexpr BlendState BlendState::Multiplicative2X{0x22082349};

inline constexpr RasterizerState RasterizerState::SolidCullBack{15, 0};
inline constexpr RasterizerState RasterizerState::SolidCullFront{11, 0};
inline constexpr RasterizerState RasterizerState::SolidCullNone{7, 0};
inline constexpr RasterizerState RasterizerState::WireframeCullBack{14, 0};
inline constexpr RasterizerState RasterizerState::WireframeCullFront{10, 0};
inline constexpr RasterizerState RasterizerState::WireframeCullNone{6, 0};
inline constexpr RasterizerState RasterizerState::SolidAntialiasedLines{0x47, 0};

inline constexpr DepthStencilState DepthStencilState::Default2D{DepthOff, StencilOff};
inline constexpr DepthStencilState DepthStencilState::Default3D{DepthTestWrite, StencilOff};

inline constexpr SamplerState SamplerState::RepeatNearest{0x10000111, 0};
inline constexpr SamplerState SamplerState::RepeatLinear{0x10150111, 0};
inline constexpr SamplerState SamplerState::RepeatAniso{0x10550111, 0};
inline constexpr SamplerState SamplerState::MirrorNearest{0x10000222, 0};
inline constexpr SamplerState SamplerState::MirrorLinear{0x10150222, 0};
inline constexpr SamplerState SamplerState::MirrorAniso{0x10550222, 0};
inline constexpr SamplerState SamplerState::ClampNearest{0x10000333, 0};
inline constexpr SamplerState SamplerState::ClampLinear{0x10150333, 0};
inline constexpr SamplerState SamplerState::ClampAniso{0x10550333, 0};

// The complete state of the 2D renderer as one value.
struct RenderState2D {
  std::array<float, 6> transform; // _11, _12, _21, _22, _31, _32
  BlendState blend;
  RasterizerState rasterizer;
  DepthStencilState depthStencil;
  Rect scissorRect;
  std::array<SamplerState, 8> vsSamplers;
  std::array<SamplerState, 8> psSamplers;
  uint16 depthValue = 0;
  uint8 stencilRef = 0;
};

namespace detail {

// The stencil words in the order off, increment, decrement, replace.
const std::array<uint32, 4>& stencilStateTable();
// Default2D then Default3D.
const std::array<DepthStencilState, 2>& depthStencilStateTable();
RenderState2D defaultRenderState2D();

// For a blending state and sources whose alpha is exactly 1: the colour-write mask (bits R, G, B,
// A = 1, 2, 4, 8) with which writing the source without blending gives the same pixels, each
// channel then being either the source or the destination as it was; -1 where some channel
// would be neither (or the state does not blend, or turns alpha into coverage). With
// `targetAlphaUnseen` (nothing reads the target's alpha), a mask that keeps only the target's
// alpha writes it too: the source's alpha goes there, and the draw needs no read of the target.
int32 OpaqueWriteMask(const BlendState& state, bool targetAlphaUnseen = false);
// Whether drawing with the state reads the target's alpha into its colours (a colour factor of
// the destination's alpha, or the saturated source alpha, which takes it).
bool ReadsTargetAlpha(const BlendState& state);

// 32-bit FNV-1a of the bytes of a key.
uint32 fnv1a(const void* data, size_t size);

} // namespace detail

} // namespace tlv
