#pragma once
// The input-layout component (engine slot 35): vertex input layouts by id, bound only when
// the layout changes.
#include <memory>
#include <span>

#include "graphics/InputLayout.hpp"
#include "platform/gpu/Device.hpp"
#include "services/HandleManager.hpp"

namespace tlv {

// The record kept per id.
struct D3D11InputLayout {
  gpu::Ref<gpu::InputLayout> layout; // none for the null record
  bool created = false;
};

class ITalvoInputLayout {
public:
  virtual ~ITalvoInputLayout() = default;
  virtual bool init() = 0;
  virtual uint32 create(const Array<InputElementDesc>& elements, std::span<const uint8> vsBytecode) = 0;
  // The vertex shader's compiled code from the shader component; an empty shader has none.
  uint32 create(const Array<InputElementDesc>& elements, const VertexShader& vertexShader);
  virtual void release(uint32 id) = 0;
  virtual void bind(const InputLayout& layout) = 0;
};

class CD3D11InputLayout : public ITalvoInputLayout {
public:
  CD3D11InputLayout();
  ~CD3D11InputLayout() override;

  // Takes the device of the graphics component.
  bool init() override;
  // As init, on the given device (tests).
  bool init(gpu::Device* device);
  using ITalvoInputLayout::create;
  uint32 create(const Array<InputElementDesc>& elements, std::span<const uint8> vsBytecode) override;
  void release(uint32 id) override;
  void bind(const InputLayout& layout) override;

  size_t size() const { return layouts_.size(); }

private:
  gpu::Device* device_ = nullptr;
  HandleManager<D3D11InputLayout> layouts_;
  InputLayout bound_;
  uint32 boundId_ = 0;
};

} // namespace tlv
