#pragma once
// Factories that leave every slot of the engine empty: an engine of the few components a test
// sets on them.
#include <utility>

#include "app/TalvoEngine.hpp"

namespace tlv::test {

template <std::size_t... N>
TalvoEngine::Factories EmptyFactories(std::index_sequence<N...>) {
  TalvoEngine::Factories factories;
  (factories.set<TalvoEngine::InterfaceAt<N>>([]() -> TalvoEngine::InterfaceAt<N>* { return nullptr; }), ...);
  return factories;
}

inline TalvoEngine::Factories EmptyFactories() {
  return EmptyFactories(std::make_index_sequence<TalvoEngine::ComponentCount>());
}

} // namespace tlv::test
