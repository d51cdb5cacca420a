#pragma once
// The font component (engine slot 38): not yet built; it starts and runs idle.

#include "core/Types.hpp"

namespace tlv {

class ITalvoFont {
public:
  virtual ~ITalvoFont() = default;
  virtual bool init() = 0;
  // Gives a font id back (id 0 is ignored).
  virtual void release(uint32 id) = 0;
};

class CFont : public ITalvoFont {
public:
  bool init() override;
  void release(uint32 id) override;
};

} // namespace tlv
