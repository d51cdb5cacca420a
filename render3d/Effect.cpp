/*
 * Forwards the operations with the handle's id to the engine's effect component, which is looked
 * up anew each time; without one, changes do nothing and queries give neutral answers.
 */
#include "render3d/Effect.hpp"

#include "render3d/CEffect.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {
using Holder = TalvoHandle<Effect::Handle>;
ITalvoEffect* effects() { return TalvoEngine::GetEffect(); }
} // namespace

Effect::Effect() {
  ITalvoEffect* e = effects();
  handle_ = Holder::Make(e ? e->create() : 0);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetCreated();
}

// Without a component the element stays with the caller, as the pointer is passed by reference and
// not moved here.
void Effect::add(std::unique_ptr<IEffect>& effect) const {
  if (ITalvoEffect* e = effects()) e->add(id(), effect);
}

void Effect::pause() const {
  if (ITalvoEffect* e = effects()) e->pause(id());
}

void Effect::resume() const {
  if (ITalvoEffect* e = effects()) e->resume(id());
}

bool Effect::isPaused() const {
  ITalvoEffect* e = effects();
  return e && e->isPaused(id());
}

size_t Effect::num() const {
  ITalvoEffect* e = effects();
  return e ? e->num(id()) : 0;
}

double Effect::getSpeed() const {
  ITalvoEffect* e = effects();
  return e ? e->getSpeed(id()) : 1.0;
}

void Effect::setSpeed(double speed) const {
  if (ITalvoEffect* e = effects()) e->setSpeed(id(), speed);
}

void Effect::update() const {
  if (ITalvoEffect* e = effects()) e->update(id());
}

void Effect::clear() const {
  if (ITalvoEffect* e = effects()) e->clear(id());
}

// id() follows the pointer unchecked, so a handle with id 0 takes its place rather than a null
// pointer.
void Effect::release() { handle_ = Holder::Make(0); }

} // namespace tlv
