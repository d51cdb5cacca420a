/*
 * Speaks text through one voice, made by the first call that needs it and kept until destruction.
 * A speak() call settles the language, passes language, rate and volume to the voice, turns the
 * text into markup and hands it to a detached thread, so its return value says only that the text
 * was handed on. Volume and rate changes wait in the members until the next speak().
 */
#include "audio/CSpeech.hpp"

#include <algorithm>
#include <string>
#include <thread>

#include "core/TextConversion.hpp"
#include "platform/audio/speech/Backend.hpp"
#include "platform/os/Clock.hpp"
#include "services/LogOnceID.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

// Plain text as markup: its own "<", ">" and "&" spoken, not parsed.
String escaped(const String& text) {
  String out;
  for (char16_t c : text) {
    switch (c) {
    case u'<': out += u"&lt;"; break;
    case u'>': out += u"&gt;"; break;
    case u'&': out += u"&amp;"; break;
    default: out += c;
    }
  }
  return out;
}

} // namespace

CSpeech::CSpeech() = default;

// The detached threads count down threads_ through this, so the members must outlive the last of
// them.
CSpeech::~CSpeech() {
  while (threads_ > 0) platform::PauseMilliseconds(1);
  voice_.reset();
}

bool CSpeech::createVoice() {
  if (voice_) return true;
  std::string error;
  platform::speech::Backend* backend = platform::speech::ChosenBackend(error);
  if (!backend) {
    // No voice can be made at all: said once, not at every request.
    Logger::WriteOnce(LogLevel::Fail, Widen(error), LogOnceID::SpeechBackendUnknown);
    return false;
  }
  voice_ = backend->createVoice();
  return voice_ != nullptr;
}

bool CSpeech::hasLanguage(int32 language) {
  if (!createVoice()) return false;
  if (language == 0) {
    cache_[0] = true;
    return true;
  }
  if (const auto it = cache_.find(language); it != cache_.end()) return it->second;
  // Only a language that was found is cached; a missing one is looked up again at each call.
  if (!platform::speech::VoiceName(language) || !voice_->hasLanguage(language)) return false;
  Logger::Write(LogLevel::Info, u"Speech");
  cache_[language] = true;
  return true;
}

void CSpeech::setDefaultLanguage(int32 language) { defaultLanguage_ = language; }
int32 CSpeech::getDefaultLanguage() const { return defaultLanguage_; }

bool CSpeech::speak(const String& text, int32 language, bool isXML) {
  if (!createVoice()) return false;
  if (language == 0) {
    // "Hello" gives 1033, while "123" (no letters) and "café" (a character above 127) give the
    // default language.
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 127; });
    const bool letters = std::any_of(text.begin(), text.end(),
                                     [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); });
    language = wide || !letters ? defaultLanguage_ : 1033;
  }
  // A language without a voice is not refused: the voice is set to language 0 and speaks the text.
  if (!hasLanguage(language) && currentLanguage_ != 0) {
    if (!voice_->setLanguage(0)) return false;
    currentLanguage_ = 0;
  } else if (currentLanguage_ != language) {
    if (!voice_->setLanguage(hasLanguage(language) ? language : 0)) return false;
    currentLanguage_ = language;
  }
  if (!voice_->setRate(platform::speech::WordsPerMinute(rate_)) || !voice_->setVolume(volume_)) return false;

  // Escaping comes before the pauses go in, otherwise the silence tags would be escaped too and
  // spoken.
  String markup = isXML ? text : escaped(text);
  String withPauses;
  for (char16_t c : markup) {
    if (c == u'_')
      withPauses += u"<silence msec=\"200\"/>";
    else
      withPauses += c;
  }
  // Counted before the thread starts, so the destructor cannot see zero while one is about to run.
  ++threads_;
  std::thread([voice = voice_, utf8 = ToUTF8(withPauses), this] {
    voice->speak(utf8);
    --threads_;
  }).detach();
  return true;
}

bool CSpeech::isSpeaking() { return voice_ && voice_->isSpeaking(); }

void CSpeech::pause() {
  if (voice_) voice_->pause();
}

void CSpeech::resume() {
  if (voice_) voice_->resume();
}

void CSpeech::setVolume(double volume) { volume_ = std::clamp(volume, 0.0, 1.0); }
double CSpeech::getVolume() const { return volume_; }
void CSpeech::setRate(int32 rate) { rate_ = std::clamp(rate, -10, 10); }
int32 CSpeech::getRate() const { return rate_; }

} // namespace tlv
