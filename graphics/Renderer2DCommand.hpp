#pragma once
// One record of the 2D renderer's command list: six payload words and a type code. Words a type
// does not use are zero.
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
  // A record of up to six words.
  static Renderer2DCommand Words(Renderer2DCommandType type, uint32 w0, uint32 w1 = 0, uint32 w2 = 0,
                                 uint32 w3 = 0) {
    Renderer2DCommand c{};
    c.type = type;
    c.payload[0] = w0;
    c.payload[1] = w1;
    c.payload[2] = w2;
    c.payload[3] = w3;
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
