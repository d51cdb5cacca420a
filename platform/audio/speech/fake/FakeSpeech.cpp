/*
 * Hands out voices that make no sound and write what they are asked into one record kept by the
 * FakeSpeech that created them. Voices of one owner share that record, its mutex and the gate, so
 * a text from one voice counts as cut when another speaks over it. A text goes on speaking until
 * finish() is called, as no time passes here by itself.
 */
#include "platform/audio/speech/fake/FakeSpeech.hpp"

namespace tlv::platform::speech {

class FakeSpeech::FakeVoice : public Voice {
public:
  explicit FakeVoice(FakeSpeech& owner) : o_(owner) {}

  bool hasLanguage(int32 language) override {
    std::lock_guard lock(o_.mutex_);
    return o_.installed_.count(language) > 0;
  }
  bool setLanguage(int32 language) override {
    std::lock_guard lock(o_.mutex_);
    o_.record_.languages.push_back(language);
    return true;
  }
  bool setRate(int32 wordsPerMinute) override {
    std::lock_guard lock(o_.mutex_);
    o_.record_.wordsPerMinute = wordsPerMinute;
    return true;
  }
  bool setVolume(double volume) override {
    std::lock_guard lock(o_.mutex_);
    o_.record_.volume = volume;
    return true;
  }
  bool speak(const std::string& utf8) override {
    std::unique_lock lock(o_.mutex_);
    // The wait gives the mutex back, so setGate, record and the other calls still get through
    // while a speak is held.
    o_.gateChanged_.wait(lock, [&] { return o_.gateOpen_; });
    if (o_.record_.speaking) ++o_.record_.cut;
    o_.record_.texts.push_back(utf8);
    o_.record_.speaking = true;
    return true;
  }
  bool isSpeaking() override {
    std::lock_guard lock(o_.mutex_);
    return o_.record_.speaking;
  }
  void pause() override {
    std::lock_guard lock(o_.mutex_);
    ++o_.record_.pauses;
  }
  void resume() override {
    std::lock_guard lock(o_.mutex_);
    ++o_.record_.resumes;
  }

private:
  // A reference, so the FakeSpeech must outlive its voices.
  FakeSpeech& o_;
};

std::unique_ptr<Voice> FakeSpeech::createVoice() {
  std::lock_guard lock(mutex_);
  if (!creatable_) return nullptr;
  ++record_.voices;
  return std::make_unique<FakeVoice>(*this);
}

void FakeSpeech::setInstalled(std::set<int32> languages) {
  std::lock_guard lock(mutex_);
  installed_ = std::move(languages);
}

void FakeSpeech::setCreatable(bool creatable) {
  std::lock_guard lock(mutex_);
  creatable_ = creatable;
}

void FakeSpeech::setGate(bool open) {
  {
    // The lock ends before the notify, so a woken speak does not at once block on it.
    std::lock_guard lock(mutex_);
    gateOpen_ = open;
  }
  gateChanged_.notify_all();
}

void FakeSpeech::finish() {
  std::lock_guard lock(mutex_);
  record_.speaking = false;
}

FakeSpeech::Record FakeSpeech::record() const {
  std::lock_guard lock(mutex_);
  return record_;
}

} // namespace tlv::platform::speech
