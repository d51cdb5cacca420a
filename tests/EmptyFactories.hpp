#pragma once
// Factories that leave every slot of the engine empty: an engine of the few components a test
// sets on them.
#include "services/TalvoEngine.hpp"

namespace tlv::test {

inline TalvoEngine::Factories EmptyFactories() { return {}; }

} // namespace tlv::test
