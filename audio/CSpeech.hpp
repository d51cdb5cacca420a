#pragma once
// The speech synthesis component (engine slot 24): speaks text in a voice chosen by language
// (guessed from the text when none is given), at the component's rate and volume, each
// underscore a 200 ms pause, handed to the voice from a short-lived thread.
#include <atomic>
#include <memory>
#include <unordered_map>

#include "core/String.hpp"
#include "core/Types.hpp"

namespace tlv {

namespace platform::speech {
class Voice;
}

class ITalvoSpeech {
public:
  virtual ~ITalvoSpeech() = default;
  virtual bool hasLanguage(int32 language) = 0;
  virtual void setDefaultLanguage(int32 language) = 0;
  virtual int32 getDefaultLanguage() const = 0;
  // language 0: guessed from the text.
  virtual bool speak(const String& text, int32 language, bool isXML) = 0;
  virtual bool isSpeaking() = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void setVolume(double volume) = 0;
  virtual double getVolume() const = 0;
  virtual void setRate(int32 rate) = 0;
  virtual int32 getRate() const = 0;
};

class CSpeech : public ITalvoSpeech {
public:
  CSpeech();
  // Waits until every speak thread has handed its text over.
  ~CSpeech() override;
  bool hasLanguage(int32 language) override;
  void setDefaultLanguage(int32 language) override;
  int32 getDefaultLanguage() const override;
  bool speak(const String& text, int32 language, bool isXML) override;
  bool isSpeaking() override;
  void pause() override;
  void resume() override;
  void setVolume(double volume) override;
  double getVolume() const override;
  void setRate(int32 rate) override;
  int32 getRate() const override;

private:
  bool createVoice();

  std::shared_ptr<platform::speech::Voice> voice_;
  // Languages looked up: true when a voice for it was found (0: the default voice).
  std::unordered_map<int32, bool> cache_;
  double volume_ = 1.0;
  int32 rate_ = 0;
  int32 defaultLanguage_ = 1041;
  int32 currentLanguage_ = 0;
  std::atomic<int32> threads_{0};
};

} // namespace tlv
