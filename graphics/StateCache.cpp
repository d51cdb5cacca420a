/*
 * Spares the device repeated state creation and the context repeated binding. A set call compares
 * its key with the last applied one, then looks up or creates the state object, applies it and
 * remembers the key. init() must run first, since without a device the set calls do nothing.
 */
#include "graphics/StateCache.hpp"

#include "graphics/D3D11Device.hpp"
#include "graphics/PipelineStateDesc.hpp"

namespace tlv {

namespace {

// Maps beyond this many entries are emptied before the next one goes in (not the blend map).
constexpr size_t kMaxEntries = 1024;
// Each slot starts with this key, so a first set of exactly this sampler with levelZero off binds
// nothing.
constexpr SamplerState kInitialSampler{0x10000000, 0};

} // namespace

void D3D11StateCache::init(const D3D11Device& device) {
  device_ = device.getDevice();
  context_ = device.getContext();
}

void D3D11BlendState::set(const BlendState& state, bool opaque, bool targetAlphaUnseen) {
  // The third value matters only for opaque draws: targetAlphaUnseen without opaque still gives 0,
  // so both calls share one state.
  const Key key{state, opaque ? (targetAlphaUnseen ? 2u : 1u) : 0u};
  if (key == last_ || !device_) return;
  auto it = states_.find(key);
  if (it == states_.end()) {
    gpu::Ref<gpu::BlendState> made;
    // On failure last_ stays as it was, so the next call with this key tries again.
    if (gpu::Failed(device_->createBlendState(opaque ? DescOfOpaque(state, targetAlphaUnseen) : DescOf(state), &made)))
      return;
    it = states_.emplace(key, std::move(made)).first;
  }
  const float factor[4] = {0, 0, 0, 0};
  context_->omSetBlendState(it->second, factor, 0xFFFFFFFF);
  last_ = key;
}

void D3D11RasterizerState::set(const RasterizerState& key) {
  if (key == last_ || !device_) return;
  auto it = states_.find(key);
  if (it == states_.end()) {
    gpu::Ref<gpu::RasterizerState> state;
    if (gpu::Failed(device_->createRasterizerState(DescOf(key), &state))) return;
    // Emptying comes before the insertion, so the iterator taken from emplace stays valid.
    if (states_.size() >= kMaxEntries) states_.clear();
    it = states_.emplace(key, std::move(state)).first;
  }
  context_->rsSetState(it->second);
  last_ = key;
}

void D3D11RasterizerState::setScissorRect(const Rect& rect) {
  if (!context_) return;
  // Position and size become edges: x 10, width 100 gives right edge 110.
  const gpu::ScissorRect r{rect.x, rect.y, rect.x + rect.w, rect.y + rect.h};
  context_->rsSetScissorRects(1, &r);
}

void D3D11DepthStencilState::set(const DepthStencilState& key) {
  if (key == last_ || !device_) return;
  auto it = states_.find(key);
  if (it == states_.end()) {
    gpu::Ref<gpu::DepthStencilState> state;
    if (gpu::Failed(device_->createDepthStencilState(DescOf(key), &state))) return;
    if (states_.size() >= kMaxEntries) states_.clear();
    it = states_.emplace(key, std::move(state)).first;
  }
  // State and reference are bound by the same call, so the current reference goes along with each
  // new state.
  context_->omSetDepthStencilState(it->second, stencilRef_);
  last_ = key;
}

void D3D11DepthStencilState::setStencilRef(uint8 reference) {
  if (reference == stencilRef_) return;
  stencilRef_ = reference;
  // Nothing applied yet: the next set uses the reference.
  auto it = states_.find(last_);
  // Once a set has succeeded, last_ is in the map even after an emptying, because the new key goes
  // in right afterwards and becomes last_.
  if (it == states_.end() || !context_) return;
  context_->omSetDepthStencilState(it->second, stencilRef_);
}

void D3D11SamplerState::init(const D3D11Device& device) {
  device_ = device.getDevice();
  context_ = device.getContext();
  for (uint32 i = 0; i < Slots; ++i) lastVS_[i] = lastPS_[i] = Key{kInitialSampler, 0};
}

// Both stages share this map. The returned pointer survives later insertions but not an emptying,
// so it is used at once and not kept.
const gpu::Ref<gpu::SamplerState>* D3D11SamplerState::find(const Key& key) {
  auto it = states_.find(key);
  if (it == states_.end()) {
    gpu::Ref<gpu::SamplerState> state;
    if (!device_ || gpu::Failed(device_->createSamplerState(DescOf(key.state, key.levelZero != 0), &state)))
      return nullptr;
    if (states_.size() >= kMaxEntries) states_.clear();
    it = states_.emplace(key, std::move(state)).first;
  }
  return &it->second;
}

void D3D11SamplerState::setVS(uint32 slot, const SamplerState& sampler, bool levelZero) {
  const Key key{sampler, levelZero ? 1u : 0u};
  // The range check must come first, as it guards the index into the last keys.
  if (slot >= Slots || key == lastVS_[slot]) return;
  const auto* state = find(key);
  if (!state) return;
  context_->vsSetSamplers(slot, 1, state);
  lastVS_[slot] = key;
}

void D3D11SamplerState::setPS(uint32 slot, const SamplerState& sampler, bool levelZero) {
  const Key key{sampler, levelZero ? 1u : 0u};
  if (slot >= Slots || key == lastPS_[slot]) return;
  const auto* state = find(key);
  if (!state) return;
  context_->psSetSamplers(slot, 1, state);
  lastPS_[slot] = key;
}

} // namespace tlv
