#pragma once
// tlv::Effect: the handle of an effect of the effect component; copies share the id, and the
// last copy gives it back. Elements are the application's tlv::IEffect objects.
#include <memory>
#include <utility>

#include "core/Types.hpp"
#include "services/TalvoHandle.hpp"

namespace tlv {

class ITalvoEffect;

// An element of an effect, written by the application.
class IEffect {
public:
  virtual ~IEffect() = default;
  // Called with the element's age in seconds; false removes it.
  virtual bool update(double age) = 0;
};

class Effect {
public:
  struct Handle {
    using Component = ITalvoEffect;
  };

  // A new, empty effect; id 0 (the null effect) when it cannot be made.
  Effect();

  uint32 id() const noexcept { return handle_->id(); }
  bool isEmpty() const noexcept { return id() == 0; }

  // Takes the element unless the effect is paused (then `effect` still holds it).
  void add(std::unique_ptr<IEffect>& effect) const;
  void add(std::unique_ptr<IEffect>&& effect) const { add(effect); }
  template <class T, class... Args>
  void add(Args&&... args) const {
    std::unique_ptr<IEffect> e = std::make_unique<T>(std::forward<Args>(args)...);
    add(e);
  }

  void pause() const;
  void resume() const;
  bool isPaused() const;
  size_t num() const;
  double getSpeed() const;
  void setSpeed(double speed) const;
  void update() const;
  void clear() const;
  // Drops this handle's share; the handle becomes the null effect.
  void release();

private:
  std::shared_ptr<TalvoHandle<Handle>> handle_;
};

} // namespace tlv
