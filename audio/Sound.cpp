/*
 * Forwards calls on a sound to the engine's sound component under the id of a shared handle. The
 * component is fetched anew for each call and may be absent: queries then give false, zero or an
 * empty Wave, and commands do nothing. Volume, speed, loop and position live in the component, so
 * copies that share a handle see the same state.
 */
#include "audio/Sound.hpp"

#include "services/ITalvoProfiler.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

using Holder = TalvoHandle<Sound::Handle>;

ITalvoSound* sounds() { return TalvoEngine::GetSound(); }

// Static, because getWave returns a reference that must outlive the call.
const Wave& noWave() {
  static const Wave empty;
  return empty;
}

} // namespace

Sound::Sound() : handle_(Holder::Make(0)) {}

Sound::Sound(const FilePath& path, const SoundLoop& loop, SoundKind kind, double maxSpeed) {
  ITalvoSound* component = sounds();
  // Kind 1 asks for a spatial sound, other values for a plain one; without a component the id is
  // 0.
  handle_ = Holder::Make(component ? component->create(Wave(path), loop, maxSpeed, kind == 1) : 0u);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetCreated();
}

void Sound::release() { handle_ = Holder::Make(0); }

bool Sound::play(const double& fade) const {
  ITalvoSound* c = sounds();
  return c && c->play(id(), fade);
}
void Sound::pause(const double& fade) const {
  if (ITalvoSound* c = sounds()) c->pause(id(), fade);
}
void Sound::stop(const double& fade) const {
  if (ITalvoSound* c = sounds()) c->stop(id(), fade);
}
bool Sound::playMulti(double volume) const {
  ITalvoSound* c = sounds();
  return c && c->playMulti(id(), {volume, volume}, 1.0);
}
bool Sound::isPlaying() const {
  ITalvoSound* c = sounds();
  return c && c->isPlaying(id());
}
bool Sound::isPaused() const {
  ITalvoSound* c = sounds();
  return c && c->isPaused(id());
}
bool Sound::isLoop() const {
  ITalvoSound* c = sounds();
  return c && c->isLoop(id());
}
uint64 Sound::loopBegin() const {
  ITalvoSound* c = sounds();
  return c ? c->getLoop(id()).first : 0;
}
uint64 Sound::loopEnd() const {
  ITalvoSound* c = sounds();
  return c ? c->getLoop(id()).second : 0;
}
// The whole-sound range is taken from the current size of the component's Wave.
void Sound::setLoop(bool loop) const {
  ITalvoSound* c = sounds();
  if (!c) return;
  if (loop)
    c->setLoop(id(), true, 0, static_cast<int64>(c->getWave(id()).size()));
  else
    c->setLoop(id(), false, 0, 0);
}
void Sound::setLoop(bool loop, uint64 begin, uint64 end) const {
  ITalvoSound* c = sounds();
  if (!c) return;
  if (!loop) return c->setLoop(id(), false, 0, 0);
  // The Null Sound ignores the given range and loops over its whole Wave. For other sounds only an
  // end of 0 is replaced: begin 1000 and end 0 on 44100 samples loop from 1000 to 44100.
  if (id() == 0) {
    begin = 0;
    end = c->getWave(0).size();
  } else if (end == 0) {
    end = c->getWave(id()).size();
  }
  c->setLoop(id(), true, static_cast<int64>(begin), static_cast<int64>(end));
}
void Sound::setPosSample(uint64 position) const {
  if (ITalvoSound* c = sounds()) c->setPosSample(id(), static_cast<int64>(position));
}
uint64 Sound::streamPosSample() const {
  ITalvoSound* c = sounds();
  return c ? uint64{c->streamPosSample(id())} : 0;
}
uint64 Sound::samplesPlayed() const {
  ITalvoSound* c = sounds();
  return c ? c->samplesPlayed(id()) : 0;
}
// The reference leads into the component's record, so keep a copy of this Sound while using it.
const Wave& Sound::getWave() const {
  ITalvoSound* c = sounds();
  return c ? c->getWave(id()) : noWave();
}
void Sound::setVolume(double left, double right) const {
  if (ITalvoSound* c = sounds()) c->setVolume(id(), {left, right});
}
// x is the left volume and y the right.
double Sound::getVolumeLeft() const {
  ITalvoSound* c = sounds();
  return c ? c->getVolume(id()).x : 0.0;
}
double Sound::getVolumeRight() const {
  ITalvoSound* c = sounds();
  return c ? c->getVolume(id()).y : 0.0;
}
void Sound::setSpeed(double speed) const {
  if (ITalvoSound* c = sounds()) c->setSpeed(id(), speed);
}
double Sound::getSpeed() const {
  ITalvoSound* c = sounds();
  return c ? c->getSpeed(id()) : 0.0;
}

} // namespace tlv
