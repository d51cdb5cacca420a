#pragma once
// tlv::InputLayout: the handle of a vertex input layout held by the input-layout component,
// and the description of one vertex input element.
#include <memory>
#include <span>
#include <string>

#include "core/Array.hpp"
#include "core/Types.hpp"
#include "services/TalvoHandle.hpp"

namespace tlv {

class ITalvoInputLayout;
class VertexShader;

struct InputElementDesc {
  std::string semanticName;
  uint32 semanticIndex = 0;
  uint32 format = 0;
  uint32 inputSlot = 0;
  uint32 alignedByteOffset = 0;
  uint32 inputSlotClass = 0; // 0 per vertex, 1 per instance
  uint32 instanceDataStepRate = 0;
};

class InputLayout {
public:
  struct Handle {
    using Component = ITalvoInputLayout;
  };

  // Empty (id 0).
  InputLayout();
  // A layout of the elements for the vertex shader whose compiled code is `vsBytecode`; id 0
  // when it cannot be made.
  InputLayout(const Array<InputElementDesc>& elements, std::span<const uint8> vsBytecode);
  // A layout of the elements for the vertex shader; id 0 when it cannot be made.
  InputLayout(const Array<InputElementDesc>& elements, const VertexShader& vertexShader);
  // Holds an id the component made with `create`.
  explicit InputLayout(uint32 id);

  uint32 id() const { return handle_->id(); }
  bool isEmpty() const { return id() == 0; }
  void release();
  bool operator==(const InputLayout& other) const { return id() == other.id(); }

private:
  std::shared_ptr<TalvoHandle<Handle>> handle_;
};

} // namespace tlv
