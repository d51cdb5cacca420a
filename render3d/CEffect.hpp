#pragma once
// The effect component (engine slot 49): effects in the "Effect" table, each a list of
// short-lived elements whose ages advance with the microsecond clock scaled by the effect's speed;
// an element lives while its update returns true and its age is at most 10 seconds.
#include <memory>

#include "core/Array.hpp"
#include "core/Types.hpp"
#include "render3d/Effect.hpp"
#include "services/HandleManager.hpp"

namespace tlv {

struct EffectData {
  struct Element {
    std::unique_ptr<IEffect> effect;
    double age = 0.0;
  };

  Array<Element> elements;
  // Microseconds of the clock at the previous update; 0 until the first, and after a pause.
  uint64 previousTime = 0;
  double speed = 1.0;
  bool paused = false;
};

class ITalvoEffect {
public:
  virtual ~ITalvoEffect() = default;
  virtual bool init() = 0;
  virtual uint32 create() = 0;
  virtual void release(uint32 id) = 0;
  // Takes the element unless it is empty or the effect is paused (the caller keeps it then).
  virtual void add(uint32 id, std::unique_ptr<IEffect>& effect) = 0;
  virtual void pause(uint32 id) = 0;
  virtual void resume(uint32 id) = 0;
  virtual bool isPaused(uint32 id) = 0;
  virtual size_t num(uint32 id) = 0;
  virtual double getSpeed(uint32 id) = 0;
  virtual void setSpeed(uint32 id, double speed) = 0;
  virtual void update(uint32 id) = 0;
  virtual void clear(uint32 id) = 0;
};

class CEffect : public ITalvoEffect {
public:
  // Seconds past which an element is removed uncalled.
  static constexpr double MaxAge = 10.0;

  CEffect();
  ~CEffect() override;

  bool init() override;
  uint32 create() override;
  void release(uint32 id) override;
  void add(uint32 id, std::unique_ptr<IEffect>& effect) override;
  void pause(uint32 id) override;
  void resume(uint32 id) override;
  bool isPaused(uint32 id) override;
  size_t num(uint32 id) override;
  double getSpeed(uint32 id) override;
  void setSpeed(uint32 id, double speed) override;
  void update(uint32 id) override;
  void clear(uint32 id) override;

  size_t size() const { return effects_.size(); }

private:
  HandleManager<EffectData> effects_;
};

} // namespace tlv
