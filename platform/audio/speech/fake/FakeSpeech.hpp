#pragma once
// The fake speech back end: a set of installed languages, and every request its voices receive.
// A speak can be held at a gate to stand for a slow hand-over.
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/speech/Backend.hpp"

namespace tlv::platform::speech {

class FakeSpeech : public Backend {
public:
  struct Record {
    std::vector<std::string> texts; // every text spoken, in order
    std::vector<int32> languages;   // every setLanguage
    int32 wordsPerMinute = 0;
    double volume = -1;
    int32 cut = 0;         // texts cut off by a later one
    bool speaking = false; // the last text has not been finished
    int32 voices = 0;
    int32 pauses = 0, resumes = 0;
  };

  std::unique_ptr<Voice> createVoice() override;

  void setInstalled(std::set<int32> languages);
  void setCreatable(bool creatable);
  // While closed, speak waits at the gate.
  void setGate(bool open);
  // The voice has spoken the last text to its end.
  void finish();
  Record record() const;

private:
  class FakeVoice;
  mutable std::mutex mutex_;
  std::condition_variable gateChanged_;
  std::set<int32> installed_{1041, 1033};
  bool creatable_ = true;
  bool gateOpen_ = true;
  Record record_;
};

} // namespace tlv::platform::speech
