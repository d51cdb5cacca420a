#pragma once
// The MIDI component (engine slot 16): not yet built.

namespace tlv {

class ITalvoMidi {
public:
  virtual ~ITalvoMidi() = default;
};

class CMidi : public ITalvoMidi {};

} // namespace tlv
