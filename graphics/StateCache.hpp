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
  // opaque: the draws that follow have sources of alpha 1 (DescOfOpaque); targetAlphaUnseen:
  // nothing reads their target's alpha.
  void set(const BlendState& key, bool opaque = false, bool targetAlphaUnseen = false);
  size_t size() const { return states_.size(); }

private:
  struct Key {
    BlendState state;
    uint32 opaque = 0; // 0 blends, 1 opaque, 2 opaque with the target's alpha unseen
    bool operator==(const Key&) const = default;
  };
  std::unordered_map<Key, gpu::Ref<gpu::BlendState>, StateKeyHash<Key>> states_;
  Key last_{BlendState{0x22082600}, 0};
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
  void setVS(uint32 slot, const SamplerState& key, bool levelZero = false);
  // levelZero: reads mip level 0 only.
  void setPS(uint32 slot, const SamplerState& key, bool levelZero = false);
  size_t size() const { return states_.size(); }

private:
  struct Key {
    SamplerState state;
    uint32 levelZero = 0;
    bool operator==(const Key&) const = default;
  };
  const gpu::Ref<gpu::SamplerState>* find(const Key& key);

  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  std::unordered_map<Key, gpu::Ref<gpu::SamplerState>, StateKeyHash<Key>> states_;
  Key lastVS_[Slots];
  Key lastPS_[Slots];
};

} // namespace tlv
