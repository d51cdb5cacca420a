/*
 * Keeps effects by id, each a list of elements that age with the clock and are dropped when
 * finished. create hands out the id the other calls take, add moves elements in, and each update
 * turns the time since the previous one into seconds, scales it by the effect's speed, ages the
 * elements and closes the gaps left by the dead ones. Pausing stops the ageing and makes add
 * refuse elements.
 */
#include "render3d/CEffect.hpp"

#include <new>

#include "core/Time.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

// Turns a failed allocation into null, so that init and create can log it and report failure
// instead of throwing.
std::shared_ptr<EffectData> makeData() {
  try {
    return std::make_shared<EffectData>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

} // namespace

CEffect::CEffect() : effects_(u"Effect") {}

CEffect::~CEffect() { effects_.clear(); }

bool CEffect::init() {
  std::shared_ptr<EffectData> null = makeData();
  if (!null) {
    Logger::Write(LogLevel::Fail, u"CEffect: Null Effect の作成に失敗しました。");
    return false;
  }
  effects_.setNullData(std::move(null));
  return true;
}

uint32 CEffect::create() {
  std::shared_ptr<EffectData> data = makeData();
  if (!data) {
    Logger::Write(LogLevel::Fail, u"CEffect: Effect の作成に失敗しました。");
    return 0;
  }
  return effects_.add(std::move(data));
}

void CEffect::release(uint32 id) {
  // 0 is what create returns on failure; releasing it does nothing and is not reported to the
  // profiler.
  if (id == 0) return;
  effects_.erase(id);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetReleased();
}

void CEffect::add(uint32 id, std::unique_ptr<IEffect>& effect) {
  const std::shared_ptr<EffectData> data = effects_.get(id);
  if (!data || !effect || data->paused) return;
  data->elements.push_back({std::move(effect), 0.0});
}

void CEffect::pause(uint32 id) {
  if (const std::shared_ptr<EffectData> data = effects_.get(id)) {
    data->paused = true;
    data->previousTime = 0;
  }
}

void CEffect::resume(uint32 id) {
  if (const std::shared_ptr<EffectData> data = effects_.get(id)) data->paused = false;
}

bool CEffect::isPaused(uint32 id) {
  const std::shared_ptr<EffectData> data = effects_.get(id);
  return data && data->paused;
}

size_t CEffect::num(uint32 id) {
  const std::shared_ptr<EffectData> data = effects_.get(id);
  return data ? data->elements.size() : 0;
}

double CEffect::getSpeed(uint32 id) {
  const std::shared_ptr<EffectData> data = effects_.get(id);
  return data ? data->speed : 1.0;
}

void CEffect::setSpeed(uint32 id, double speed) {
  if (const std::shared_ptr<EffectData> data = effects_.get(id)) data->speed = speed;
}

// While paused, the step is 0 but elements are still called, with an unchanged age. With 16000
// microseconds passed at speed 0.5, elapsed is 8000 and dt is 0.008 seconds.
void CEffect::update(uint32 id) {
  const std::shared_ptr<EffectData> data = effects_.get(id);
  if (!data) return;
  const uint64 now = Time::GetMicrosec();
  // A stored time of 0 (a new effect, or a pause since) only sets the time base.
  int64 elapsed = 0;
  if (!data->paused && data->previousTime != 0)
    elapsed = static_cast<int64>(static_cast<double>(now - data->previousTime) * data->speed);
  // Stored during a pause too, so that time spent paused is not counted after resume.
  data->previousTime = now;
  const double dt = static_cast<double>(elapsed) / 1000000.0;

  // Elements an update adds join after the loop, with age 0.
  Array<EffectData::Element>& elements = data->elements;
  const size_t count = elements.size();
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    // A copy of the age, since the element's update may add to this array and move its storage.
    const double age = elements[i].age += dt;
    // A negative age, which a negative speed can give, keeps the element without calling it; at
    // exactly 10.0 it is still called.
    const bool alive = age < 0.0 || (age <= MaxAge && elements[i].effect->update(age));
    if (!alive) {
      elements[i].effect.reset();
      continue;
    }
    if (kept != i) elements[kept] = std::move(elements[i]);
    ++kept;
  }
  // Moves elements added during the loop down behind the survivors. If the second of four died,
  // kept is 3, so one added at index 4 moves to 3 and the erase drops the last slot.
  for (size_t i = count; i < elements.size(); ++i) elements[kept++] = std::move(elements[i]);
  elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(kept), elements.end());
}

void CEffect::clear(uint32 id) {
  if (const std::shared_ptr<EffectData> data = effects_.get(id)) data->elements.clear();
}

} // namespace tlv
