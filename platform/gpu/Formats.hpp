#pragma once
// What the layer knows of each format it supports.
#include "core/Types.hpp"

namespace tlv::gpu {

enum class FormatKind : uint8 { Unorm, Srgb, Float, Uint, Sint, Depth, DepthTypeless };

struct FormatInfo {
  uint32 format;
  uint32 bytesPerPixel;
  uint32 components;
  FormatKind kind;
  bool stencil;      // depth formats with a stencil part
  bool renderTarget; // usable as a colour target
  bool texture;      // usable as a texture
  bool vertex;       // usable as a vertex element
};

// Null for a format the layer does not support.
const FormatInfo* FindFormat(uint32 format);
uint32 BytesPerPixel(uint32 format);
bool IsDepthFormat(uint32 format);

// Full mip chain length of a texture: down to 1 × 1.
uint32 FullMipCount(uint32 width, uint32 height);

} // namespace tlv::gpu
