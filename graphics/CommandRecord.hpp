#pragma once
// One record of a renderer's command list: a type code and its typed record in a few 32-bit words
// (words a record does not use are zero). Made with Make(type, record), read with as<R>(). The
// records that the 2D and the 3D lists share are here too.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/Types.hpp"

namespace tlv {

template <class Type, std::size_t Words>
struct CommandRecord {
  uint32 payload[Words];
  Type type;

  // A record whose payload begins with the bytes of `value`.
  template <class T>
  static CommandRecord Make(Type type, const T& value) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(payload));
    CommandRecord c{};
    c.type = type;
    std::memcpy(c.payload, &value, sizeof value);
    return c;
  }
  static CommandRecord Make(Type type) {
    CommandRecord c{};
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

  constexpr bool operator==(const CommandRecord&) const noexcept = default;
};

struct DrawRecord {
  uint32 indexCount;
};
// levelZero: the sampler reads mip level 0 only (the draws that follow show texels one to one).
struct SamplerRecord {
  uint32 word0, border, slot;
  uint32 levelZero = 0;
};
// opaque: every pixel of the draws that follow has alpha 1, so the state may blend as it would
// with such sources, without reading the target (PipelineState.hpp's OpaqueWriteMask).
struct BlendRecord {
  uint32 state;
  uint32 opaque = 0;
};
struct TextureRecord {
  uint32 texture, slot;
};
// A texture, a shader or a mesh by id.
struct ObjectRecord {
  uint32 id;
};
struct ConstantBufferRecord {
  uint32 stage, slot, offset, count; // stage 0: vertex; offset and count in 16-byte units of the frame's data
};

} // namespace tlv
