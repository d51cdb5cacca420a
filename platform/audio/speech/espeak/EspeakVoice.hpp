#pragma once
// Speech through espeak-ng at 22050 Hz into a source voice of a mixer engine of its own.
#include "platform/audio/speech/Backend.hpp"

namespace tlv::platform::speech {

class EspeakSpeech : public Backend {
public:
  std::unique_ptr<Voice> createVoice() override;
};

} // namespace tlv::platform::speech
