/*
 * Holds the speech back ends' table and the conversions from language identifier to voice name and
 * from rate step to words a minute.
 */
#include "platform/audio/speech/Backend.hpp"

#include <algorithm>
#include <cmath>

#include "platform/BackendChoice.hpp"
#include "platform/audio/speech/espeak/EspeakVoice.hpp"
#include "platform/audio/speech/fake/FakeSpeech.hpp"

namespace tlv::platform::speech {
namespace {

// Order matters: espeak is tried before the recording back end when nothing else decides.
constexpr BackendTable<Backend, 2> Table{"TLV_SPEECH_BACKEND",
                                         {
                                             {"espeak", &MakeBackend<Backend, EspeakSpeech>},
                                             {"fake", &MakeBackend<Backend, FakeSpeech>},
                                         }};

} // namespace

const char* VoiceName(int32 language) {
  static constexpr struct {
    int32 id;
    const char* name;
  } table[] = {{1041, "ja"}, {1033, "en-us"}, {2057, "en-gb"}, {1031, "de"},  {1036, "fr"},
               {1034, "es"}, {1040, "it"},    {1049, "ru"},    {2052, "cmn"}, {1042, "ko"}};
  for (const auto& e : table)
    if (e.id == language) return e.name;
  return nullptr;
}

int32 WordsPerMinute(int32 rate) {
  // Dividing by 10.0 keeps the fraction of the exponent: rate 5 gives 303.
  const double wpm = 175.0 * std::pow(3.0, std::clamp(rate, -10, 10) / 10.0);
  // The limits cut in before the ends of the scale: rate 10 would give 525 and becomes 450, as
  // does 9; -10 would give 58 and becomes 80, as does -8.
  return std::clamp(static_cast<int32>(std::lround(wpm)), 80, 450);
}

std::span<const BackendEntry> Backends() { return Table.entries(); }

Backend* ChosenBackend(std::string& error) { return Table.shared(error).backend.get(); }

} // namespace tlv::platform::speech
