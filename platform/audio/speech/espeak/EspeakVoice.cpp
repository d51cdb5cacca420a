#include "platform/audio/speech/espeak/EspeakVoice.hpp"

namespace tlv::platform::speech {

std::unique_ptr<Voice> EspeakSpeech::createVoice() { return nullptr; }

} // namespace tlv::platform::speech
