#include "graphics/CD3D11Renderer2D.hpp"

namespace tlv {

CD3D11Renderer2D::CD3D11Renderer2D() : state_(detail::defaultRenderState2D()) {}

bool CD3D11Renderer2D::init() { return true; }

void CD3D11Renderer2D::setSamplerState(uint32 stage, uint32 slot, const SamplerState& state) {
  if (slot >= 8) return;
  if (stage == 0) state_.vsSamplers[slot] = state;
  if (stage == 1) state_.psSamplers[slot] = state;
}

std::array<SamplerState, 8> CD3D11Renderer2D::getSamplerStates(uint32 stage) const {
  return stage == 0 ? state_.vsSamplers : state_.psSamplers;
}

} // namespace tlv
