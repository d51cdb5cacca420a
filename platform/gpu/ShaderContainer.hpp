#pragma once
// The shader container: one GLSL 4.50 program with what the layer needs to bind it.
//
// Layout, little-endian:
//   "TLSH"  uint32 version (1)  uint32 stage (0 vertex, 1 pixel)
//   uint32 n, n inputs:    uint8 length, semantic name (ASCII), uint32 index, uint32 location, uint32 format
//   uint32 n, n buffers:   uint32 constant-buffer slot, uint32 uniform-block binding
//   uint32 n, n textures:  uint32 texture slot, uint32 sampler slot, uint32 kind, uint32 texture unit
//   uint32 output count (colour targets written; 0: none)
//   uint32 length, GLSL source (UTF-8)
// Inputs are the vertex shader's input signature (system values such as the vertex id are not
// listed); the GLSL declares each input at its location, each uniform block and sampler at its
// binding or unit. Units and bindings 0-15 are meant for the vertex stage, 16-31 for the pixel stage.
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/Descriptors.hpp"

namespace tlv::gpu {

enum class ShaderStage : uint32 { Vertex = 0, Pixel = 1 };
enum class TextureKind : uint32 { Texture2D = 0, Texture2DMS = 1, Texture2DShadow = 2 };

struct ShaderInput {
  std::string semantic;
  uint32 semanticIndex = 0;
  uint32 location = 0;
  Format format = Format::Unknown;
};

struct ConstantBufferBinding {
  uint32 slot = 0;
  uint32 binding = 0;
};

struct TextureBinding {
  uint32 textureSlot = 0;
  uint32 samplerSlot = 0;
  TextureKind kind = TextureKind::Texture2D;
  uint32 unit = 0;
};

struct ShaderContainer {
  static constexpr uint32 Version = 1;

  ShaderStage stage = ShaderStage::Vertex;
  std::vector<ShaderInput> inputs;
  std::vector<ConstantBufferBinding> constantBuffers;
  std::vector<TextureBinding> textures;
  uint32 outputCount = 0;
  std::string source;
};

// Whether the data starts with the container's magic.
bool HasShaderContainerMagic(const void* data, size_t size);
// Empty when the data is no well-formed container.
std::optional<ShaderContainer> ParseShaderContainer(const void* data, size_t size);
std::vector<uint8> WriteShaderContainer(const ShaderContainer& container);

} // namespace tlv::gpu
