#pragma once
// The graphics flush's passes as the engine's components draw them: the shadow, deferred and
// forward renderers, the full-screen passes, the post effect and the 2D renderer, each taken from
// the engine when the graphics component initialises them. The composition root hands them to the
// graphics component at start-up.
#include <memory>

#include "graphics/GraphicsPasses.hpp"

namespace tlv {

std::unique_ptr<GraphicsPasses> MakeEngineFramePasses();

} // namespace tlv
