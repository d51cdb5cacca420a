#pragma once
// The records of the 2D renderer's command list: the type codes and the shader modes; the records
// are those of graphics/CommandRecord.hpp, six words each.
#include "core/Types.hpp"
#include "graphics/CommandRecord.hpp"

namespace tlv {

enum class Renderer2DCommandType : uint32 {
  Begin = 0,
  NextBatch = 1,
  Draw = 2,
  DrawQuads = 3,
  SetTransform = 4,
  SetDepthValue = 5,
  SetBlendState = 6,
  SetRasterizerState = 7,
  SetDepthStencilState = 8,
  SetStencilRef = 9,
  SetScissorRect = 10,
  SetVSSampler = 11,
  SetPSSampler = 12,
  SetVSTexture = 13,
  SetPSTexture = 14,
  SetRenderTarget = 15,
  SetVSMode = 16,
  SetPSMode = 17,
  SetCustomVS = 18,
  SetCustomPS = 19,
  SetConstantBuffer = 20,
};

enum class VertexShaderMode2D : uint32 { Builtin = 0, Custom = 1, Unset = 2 };

// TexturedWhite: Textured where every vertex colour is white, drawn by the texture alone.
enum class PixelShaderMode2D : uint32 {
  Shape = 0,
  Textured = 1,
  TexturedA8 = 2,
  Custom = 3,
  Unset = 4,
  TexturedWhite = 5
};

// One record: six words, enough for a Mat3x2.
using Renderer2DCommand = CommandRecord<Renderer2DCommandType, 6>;

static_assert(sizeof(Renderer2DCommand) == 28);

} // namespace tlv
