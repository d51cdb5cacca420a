#pragma once
// Input layouts of the 3D renderers, made against a built-in vertex shader's signature.
#include "graphics/InputLayout.hpp"
#include "graphics/Shader.hpp"

namespace tlv {

// The elements against the vertex shader's signature; empty when the shader has no bytecode or
// the layout cannot be made.
InputLayout InputLayoutFor(const Array<InputElementDesc>& elements, const VertexShader& shader);

// The eight mesh and instance elements (the forward, deferred and shadow mesh programs share
// their locations), against the vertex shader's signature.
InputLayout MeshInputLayout(const VertexShader& shader);

} // namespace tlv
