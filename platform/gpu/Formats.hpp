#pragma once
// What the layer knows of each format it supports.
#include <optional>

#include "platform/gpu/Descriptors.hpp"

namespace tlv::gpu {

enum class FormatKind : uint8 { Unorm, Srgb, Float, Uint, Sint, Depth, DepthTypeless };

struct FormatInfo {
  Format format;
  uint32 bytesPerPixel;
  uint32 components;
  FormatKind kind;
  bool stencil;      // depth formats with a stencil part
  bool renderTarget; // usable as a colour target
  bool texture;      // usable as a texture
  bool vertex;       // usable as a vertex element
};

// Null for a format the layer does not support.
const FormatInfo* FindFormat(Format format);
uint32 BytesPerPixel(Format format);
bool IsDepthFormat(Format format);

// The format a number read from outside names (Unknown for 0); empty for a number no format has.
std::optional<Format> FormatOfNumber(uint32 number);

// Full mip chain length of a texture: down to 1 × 1.
uint32 FullMipCount(uint32 width, uint32 height);

} // namespace tlv::gpu
