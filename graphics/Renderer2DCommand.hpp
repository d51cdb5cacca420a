#pragma once
// One record of the 2D renderer's command list: a type code and its typed record (up to six
// words; words a record does not use are zero). Made with Make(type, record), read with as<R>().
#include <cstring>
#include <type_traits>

#include "core/Types.hpp"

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

enum class PixelShaderMode2D : uint32 { Shape = 0, Textured = 1, TexturedA8 = 2, Custom = 3, Unset = 4 };

// The records of the types that carry more than a state value.
struct DrawRecord {
  uint32 indexCount; // Draw, DrawQuads
};
struct SamplerRecord {
  uint32 word0, border, slot; // SetVSSampler, SetPSSampler
};
struct TextureRecord {
  uint32 texture, slot; // SetVSTexture, SetPSTexture
};
struct ObjectRecord {
  uint32 id; // SetRenderTarget (a texture), SetCustomVS, SetCustomPS (a shader)
};
struct ConstantBufferRecord {
  uint32 stage, slot, offset, count; // stage 0: vertex; offset and count in 16-byte units of the frame's data
};

struct Renderer2DCommand {
  uint32 payload[6];
  Renderer2DCommandType type;

  // A record whose payload begins with the bytes of `value` (unused words stay unwritten).
  template <class T>
  static Renderer2DCommand Make(Renderer2DCommandType type, const T& value) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(payload));
    Renderer2DCommand c{};
    c.type = type;
    std::memcpy(c.payload, &value, sizeof value);
    return c;
  }
  static Renderer2DCommand Make(Renderer2DCommandType type) {
    Renderer2DCommand c{};
    c.type = type;
    return c;
  }
  // The payload read as T.
  template <class T>
  T as() const {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(payload));
    T value;
    std::memcpy(&value, payload, sizeof value);
    return value;
  }
};

static_assert(sizeof(Renderer2DCommand) == 28);

} // namespace tlv
