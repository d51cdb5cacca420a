#pragma once
// The composition root: the engine's own implementation for each of the 53 slots.
#include "services/TalvoEngine.hpp"

namespace tlv {

// One factory per slot, each making the engine's implementation of its interface.
TalvoEngine::Factories EngineFactories();

} // namespace tlv
