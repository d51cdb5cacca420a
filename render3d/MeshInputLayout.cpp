/*
 * Builds Direct3D 11 input layouts from an element list and the bytecode of the vertex shader that
 * will consume it.
 */
#include "render3d/MeshInputLayout.hpp"

#include <span>

#include "graphics/CD3D11Shader.hpp"
#include "platform/gpu/Descriptors.hpp"

namespace tlv {

InputLayout InputLayoutFor(const Array<InputElementDesc>& elements, const VertexShader& shader) {
  const D3D11VertexShader* vs = shader.getData();
  if (!vs || vs->bytecode.size() == 0) return {};
  return InputLayout(elements, std::span<const uint8>(vs->bytecode.data(), static_cast<size_t>(vs->bytecode.size())));
}

InputLayout MeshInputLayout(const VertexShader& shader) {
  using enum gpu::Format;
  using gpu::Number;
  // Slot 0 holds MeshVertex, so offsets 0, 12 and 24 must follow that struct. Slots 1 and 2
  // advance once per instance: four Float4 at 0, 16, 32 and 48 (64 bytes) for MATRIX, and one
  // Float4 for COLOR.
  const Array<InputElementDesc> elements = {
      {"POSITION", 0, Number(R32G32B32_Float), 0, 0, 0, 0},   {"NORMAL", 0, Number(R32G32B32_Float), 0, 12, 0, 0},
      {"TEXCOORD", 0, Number(R32G32_Float), 0, 24, 0, 0},     {"MATRIX", 0, Number(R32G32B32A32_Float), 1, 0, 1, 1},
      {"MATRIX", 1, Number(R32G32B32A32_Float), 1, 16, 1, 1}, {"MATRIX", 2, Number(R32G32B32A32_Float), 1, 32, 1, 1},
      {"MATRIX", 3, Number(R32G32B32A32_Float), 1, 48, 1, 1}, {"COLOR", 0, Number(R32G32B32A32_Float), 2, 0, 1, 1},
  };
  return InputLayoutFor(elements, shader);
}

} // namespace tlv
