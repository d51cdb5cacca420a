#pragma once
// The time stretching component (engine slot 10): not yet built.

namespace tlv {

class ITalvoSoundTouch {
public:
  virtual ~ITalvoSoundTouch() = default;
};

class CSoundTouch : public ITalvoSoundTouch {};

} // namespace tlv
