#pragma once
// The four pipeline-state caches of the graphics component: a key becomes a state object once
// and is applied only when it differs from the one applied last.
#include <unordered_map>

#include "graphics/PipelineState.hpp"
#include "platform/gpu/Device.hpp"

namespace tlv {

class D3D11Device;

template <class Key>
struct StateKeyHash {
  size_t operator()(const Key& key) const noexcept { return detail::fnv1a(&key, sizeof key); }
};

// Holds the device and immediate context of the blend, rasterizer and depth-stencil caches.
class D3D11StateCache {
public:
  // Takes the device and context of the device object.
  void init(const D3D11Device& device);

protected:
  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
};

class D3D11BlendState : public D3D11StateCache {
public:
  void set(const BlendState& key);
  size_t size() const { return states_.size(); }

private:
  std::unordered_map<BlendState, gpu::Ref<gpu::BlendState>, StateKeyHash<BlendState>> states_;
  BlendState last_{0x22082600};
};

class D3D11RasterizerState : public D3D11StateCache {
public:
  void set(const RasterizerState& key);
  // One scissor rectangle (x, y, x + width, y + height); not cached.
  void setScissorRect(const Rect& rect);
  size_t size() const { return states_.size(); }

private:
  std::unordered_map<RasterizerState, gpu::Ref<gpu::RasterizerState>, StateKeyHash<RasterizerState>> states_;
  RasterizerState last_{12, 0};
};

class D3D11DepthStencilState : public D3D11StateCache {
public:
  void set(const DepthStencilState& key);
  void setStencilRef(uint8 reference);
  uint8 stencilRef() const { return stencilRef_; }
  size_t size() const { return states_.size(); }

private:
  std::unordered_map<DepthStencilState, gpu::Ref<gpu::DepthStencilState>, StateKeyHash<DepthStencilState>> states_;
  DepthStencilState last_{0x00000000, 0x11811000};
  uint8 stencilRef_ = 0;
};

class D3D11SamplerState {
public:
  static constexpr uint32 Slots = 8;

  // Takes the device and context, and sets the last key of all 16 slots to the initial key.
  void init(const D3D11Device& device);
  void setVS(uint32 slot, const SamplerState& key);
  void setPS(uint32 slot, const SamplerState& key);
  size_t size() const { return states_.size(); }

private:
  const gpu::Ref<gpu::SamplerState>* find(const SamplerState& key);

  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  std::unordered_map<SamplerState, gpu::Ref<gpu::SamplerState>, StateKeyHash<SamplerState>> states_;
  SamplerState lastVS_[Slots];
  SamplerState lastPS_[Slots];
};

} // namespace tlv
