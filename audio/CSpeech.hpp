#pragma once
// The speech synthesis component (engine slot 24): not yet built.

namespace tlv {

class ITalvoSpeech {
public:
  virtual ~ITalvoSpeech() = default;
};

class CSpeech : public ITalvoSpeech {};

} // namespace tlv
