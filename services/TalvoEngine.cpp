/*
 * Fills the slots from the factories and later empties them in reverse, each time by expanding a
 * lambda over the slot numbers known at compile time. The instance pointer is set after the last
 * factory and cleared after the last deletion, so a component being deleted can still reach those
 * in lower slots.
 */
#include "services/TalvoEngine.hpp"

namespace tlv {

TalvoEngine::TalvoEngine(const Factories& factories) : deleters_(factories.deleters_) {
  afterDelete_ = factories.afterDelete;
  construct(factories, std::make_index_sequence<ComponentCount>());
  // Stored last: while the factories run, Get() returns null even for slots already filled.
  instance_.store(this, std::memory_order_release);
}

TalvoEngine::~TalvoEngine() {
  destroy(std::make_index_sequence<ComponentCount>());
  instance_.store(nullptr, std::memory_order_release);
}

template <std::size_t... N>
void TalvoEngine::construct(const Factories& factories, std::index_sequence<N...>) {
  const auto create = [&]<std::size_t Slot>(std::integral_constant<std::size_t, Slot>) {
    if (const auto& factory = std::get<Slot>(factories.factories_)) std::get<Slot>(slots_) = factory();
  };
  (create(std::integral_constant<std::size_t, N>()), ...);
}

template <std::size_t... N>
void TalvoEngine::destroy(std::index_sequence<N...>) {
  // Slot 52 first; a slot reads null right after its component is gone.
  const auto release = [this]<std::size_t Slot>(std::integral_constant<std::size_t, Slot>) {
    auto& slot = std::get<Slot>(slots_);
    if (slot) std::get<Slot>(deleters_)(slot);
    slot = nullptr;
    // Runs for empty slots too, so the callback receives every number from 52 down to 0.
    if (afterDelete_) afterDelete_(Slot);
  };
  (release(std::integral_constant<std::size_t, ComponentCount - 1 - N>()), ...);
}

} // namespace tlv
