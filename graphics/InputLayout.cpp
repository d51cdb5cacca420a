/*
 * Wraps ids from the engine's input-layout component in shared handles; without the component a
 * layout gets id 0.
 */
#include "graphics/InputLayout.hpp"

#include "graphics/CD3D11InputLayout.hpp"

namespace tlv {

InputLayout::InputLayout() : handle_(TalvoHandle<Handle>::Make(0)) {}

InputLayout::InputLayout(const Array<InputElementDesc>& elements, std::span<const uint8> vsBytecode) {
  ITalvoInputLayout* component = TalvoEngine::GetInputLayout();
  handle_ = TalvoHandle<Handle>::Make(component ? component->create(elements, vsBytecode) : 0);
}

InputLayout::InputLayout(const Array<InputElementDesc>& elements, const VertexShader& vertexShader) {
  ITalvoInputLayout* component = TalvoEngine::GetInputLayout();
  handle_ = TalvoHandle<Handle>::Make(component ? component->create(elements, vertexShader) : 0);
}

InputLayout::InputLayout(uint32 id) : handle_(TalvoHandle<Handle>::Make(id)) {}

// Swaps in a handle of id 0 rather than a null pointer, because id() dereferences handle_
// untested; copies that share the old handle keep their layout.
void InputLayout::release() { handle_ = TalvoHandle<Handle>::Make(0); }

} // namespace tlv
