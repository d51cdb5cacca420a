#pragma once
// tlv::Render3DCommand: one recorded command of a 3D renderer's list: four payload words holding
// a typed record, and the command type. The forward list and the deferred list (which the shadow
// renderer shares) number their types apart; the records they share are graphics/CommandRecord's.
#include "core/Float4.hpp"
#include "core/Types.hpp"
#include "graphics/CommandRecord.hpp"

namespace tlv {

template <class Type>
using Render3DCommand = CommandRecord<Type, 4>;

enum class ForwardCommandType : uint32 {
  Begin = 0,
  InstanceBatch = 1, // the next batch of the instance buffer
  LineBatch = 2,     // the next batch of the line buffer
  Camera = 3,        // IndexRecord: the list's cameras
  Ambient = 4,       // Float4: the linear colour
  Light = 5,         // LightRecord
  Fog = 6,           // IndexRecord: the list's fogs
  InputLayout = 7,   // ForwardLayout
  Mesh = 8,          // ObjectRecord: a mesh id
  Draw = 9,          // InstancedDrawRecord
  Lines = 10,        // DrawRecord
  Blend = 11,        // BlendState
  Rasterizer = 12,   // RasterizerState
  DepthStencil = 13, // DepthStencilState
  StencilRef = 14,   // uint8
  Scissor = 15,      // Rect
  VSSampler = 16,    // SamplerRecord
  PSSampler = 17,    // SamplerRecord
  VSTexture = 18,    // TextureRecord
  PSTexture = 19,    // TextureRecord
  BuiltinVS = 20,    // ForwardVS
  BuiltinPS = 21,    // ForwardPS
  CustomVS = 22,     // ObjectRecord: a vertex-shader id
  CustomPS = 23,     // ObjectRecord: a pixel-shader id
  Constants = 24,    // ConstantBufferRecord
  Viewport = 25,     // Rect
};

enum class DeferredCommandType : uint32 {
  Begin = 0,
  InstanceBatch = 1,
  Camera = 2, // IndexRecord: the list's cameras
  Mesh = 3,   // ObjectRecord
  Draw = 4,   // InstancedDrawRecord
  Blend = 5,
  Rasterizer = 6,
  DepthStencil = 7,
  StencilRef = 8,
  Scissor = 9,
  VSSampler = 10,
  PSSampler = 11,
  VSTexture = 12,
  PSTexture = 13,
  BuiltinVS = 14, // int32: the list's vertex-shader mode
  BuiltinPS = 15, // int32: the list's pixel-shader mode
  CustomVS = 16,
  CustomPS = 17,
  Constants = 18,
};

using ForwardCommand = Render3DCommand<ForwardCommandType>;
using DeferredCommand = Render3DCommand<DeferredCommandType>;

static_assert(sizeof(ForwardCommand) == 20 && sizeof(DeferredCommand) == 20);

// The forward list's shader modes: the built-in program in effect, a custom one, or none yet (the
// next draw records its built-in program).
enum class ForwardVS : int32 { Lit = 0, Particle = 1, Line = 2, Custom = 3, Undetermined = 4 };
enum class ForwardPS : int32 { Untextured = 0, Textured = 1, Line = 2, Custom = 3, Undetermined = 4 };
enum class ForwardLayout : uint32 { None = 0, Mesh = 1, Line = 2 };

// An entry of one of the list's arrays (cameras, fogs).
struct IndexRecord {
  uint32 index;
};
// A light slot (0 to 3) and the entry of the list's packed lights it takes.
struct LightRecord {
  uint32 slot, packed;
};
struct InstancedDrawRecord {
  uint32 startIndex, indexCount, instanceCount;
};

// One 16-byte vector of a list's constant data.
struct alignas(16) ConstantVector {
  Float4 value;
};

} // namespace tlv
