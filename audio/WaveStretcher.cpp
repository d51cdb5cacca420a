/*
 * Creates and replaces the library instance itself, and hands parameter, input and output calls to
 * the component that TalvoEngine::GetSoundTouch returns at the time of the call. Without a
 * component those calls do nothing, or give false or 0. The state sits in the shared pImpl, so a
 * reset through one copy is seen by the others.
 */
#include "audio/WaveStretcher.hpp"

#include "audio/CSoundTouch.hpp"
#include "audio/WaveStretcherImpl.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

// Null both when the engine has no component and when the component reports itself unavailable, so
// callers test one pointer.
ITalvoSoundTouch* availableComponent() {
  ITalvoSoundTouch* c = TalvoEngine::GetSoundTouch();
  return c && c->isAvailable() ? c : nullptr;
}

// Overwrites s.instance without destroying it, so a caller that holds an instance destroys it
// first.
void startInstance(WaveStretcher::CWaveStretcher& s, const ITalvoSoundTouch& c, uint32 samplingRate) {
  s.functions = c.functions();
  s.instance = s.functions.createInstance();
  s.sampleRate = samplingRate;
  s.functions.setSampleRate(s.instance, samplingRate);
  s.functions.setChannels(s.instance, 2);
}

} // namespace

WaveStretcher::WaveStretcher() : pImpl(std::make_shared<CWaveStretcher>()) {}

WaveStretcher::WaveStretcher(uint32 samplingRate) : WaveStretcher() {
  pImpl->buffer.resize(CWaveStretcher::BufferFrames * 2);
  if (ITalvoSoundTouch* c = availableComponent()) startInstance(*pImpl, *c, samplingRate);
}

void WaveStretcher::reset(uint32 samplingRate) {
  ITalvoSoundTouch* c = availableComponent();
  if (!c) return;
  // The old instance goes through the entry points it was started with, before startInstance
  // overwrites them.
  if (pImpl->instance) pImpl->functions.destroyInstance(pImpl->instance);
  pImpl->instance = nullptr;
  // A default-constructed stretcher has no buffer yet: 4096 frames of 2 floats make 8192.
  if (pImpl->buffer.empty()) pImpl->buffer.resize(CWaveStretcher::BufferFrames * 2);
  startInstance(*pImpl, *c, samplingRate);
  pImpl->flushed = false;
}

void WaveStretcher::setParameters(double tempo, double pitchSemitones, uint32 outputRate) {
  if (ITalvoSoundTouch* c = TalvoEngine::GetSoundTouch()) c->setParameters(*this, tempo, pitchSemitones, outputRate);
}

bool WaveStretcher::putSamples(const WaveSample* samples, uint32 count, bool last) {
  ITalvoSoundTouch* c = TalvoEngine::GetSoundTouch();
  return c && c->putSamples(*this, samples, count, last);
}

uint32 WaveStretcher::numSamples() const {
  ITalvoSoundTouch* c = TalvoEngine::GetSoundTouch();
  return c ? c->numSamples(*this) : 0;
}

uint32 WaveStretcher::receiveFloat(float* out, uint32 max) {
  ITalvoSoundTouch* c = TalvoEngine::GetSoundTouch();
  return c ? c->receiveFloat(*this, out, max) : 0;
}

uint32 WaveStretcher::receiveWaveSample(WaveSample* out, uint32 max) {
  ITalvoSoundTouch* c = TalvoEngine::GetSoundTouch();
  return c ? c->receiveWaveSample(*this, out, max) : 0;
}

uint32 WaveStretcher::sampleRate() const { return pImpl->sampleRate; }
bool WaveStretcher::isFlushed() const { return pImpl->flushed; }
bool WaveStretcher::hasInstance() const { return pImpl->instance != nullptr; }

} // namespace tlv
