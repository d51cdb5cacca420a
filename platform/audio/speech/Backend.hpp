#pragma once
// Speech output: one voice chosen by Windows language identifier, with rate, volume, pause and
// an asynchronous speak that purges what is being spoken. Back ends: espeak/ (espeak-ng into a
// mixer voice) and fake/ (records every request), chosen by TLV_SPEECH_BACKEND or installed by a test.
#include <memory>
#include <span>
#include <string>

#include "core/Types.hpp"
#include "platform/BackendChoice.hpp"

namespace tlv::platform::speech {

// The synthesiser voice name of a language identifier, or null when the table has none.
const char* VoiceName(int32 language);

// Words a minute for a rate of -10 .. 10: 175 x 3^(rate / 10), within 80 .. 450.
int32 WordsPerMinute(int32 rate);

class Voice {
public:
  virtual ~Voice() = default;
  // Whether a voice for the language is installed.
  virtual bool hasLanguage(int32 language) = 0;
  // 0: the default voice.
  virtual bool setLanguage(int32 language) = 0;
  virtual bool setRate(int32 wordsPerMinute) = 0;
  virtual bool setVolume(double volume) = 0;
  // The text is markup: "<silence msec=\"N\"/>" pauses N ms, other tags are dropped, "&lt;",
  // "&gt;" and "&amp;" stand for their characters. Cuts off what is being spoken; returns once
  // the text is queued.
  virtual bool speak(const std::string& utf8) = 0;
  // While synthesis runs or its sound is queued.
  virtual bool isSpeaking() = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
};

class Backend {
public:
  virtual ~Backend() = default;
  virtual std::unique_ptr<Voice> createVoice() = 0;
};

using BackendEntry = platform::BackendEntry<Backend>;

// espeak, fake.
std::span<const BackendEntry> Backends();

// The installed double, else the back end TLV_SPEECH_BACKEND names, else the first entry that
// starts; made once and kept for the process. Null, with `error` telling why, when there is none.
Backend* ChosenBackend(std::string& error);

} // namespace tlv::platform::speech
