#pragma once
// An add-on as the application writes it: a named service the engine updates at the end of every
// frame once registered with the add-on component.
#include "core/String.hpp"

namespace tlv {

// An application's per-frame service.
class IAddon {
public:
  virtual ~IAddon() = default;
  // Its key in the registry.
  virtual String name() const = 0;
  // False refuses the registration.
  virtual bool init() = 0;
  // One frame's work; false reports a failure and ends the frame loop.
  virtual bool update() = 0;
};

} // namespace tlv
