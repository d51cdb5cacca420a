/*
 * Speaks text by running espeak-ng on a worker thread and queuing its samples on a mixer voice.
 * speak() cancels the previous text, converts the markup and starts the worker; espeak-ng then
 * calls synthCallback(), which passes each chunk to the voice in active, and deliver() queues it.
 * engineMutex() serialises espeak-ng across all voices, while state_ guards one voice's chunks and
 * voice name. Chunks stay in memory until the mixer reports their buffer's end.
 */
#include "platform/audio/speech/espeak/EspeakVoice.hpp"

#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <list>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "platform/audio/Mixer.hpp"

namespace tlv::platform::speech {
namespace {

constexpr uint32 Rate = 22050;
// Chunks queued on the voice before synthesis waits for the mix to catch up.
constexpr uint32 MaxQueued = 48;

// espeak-ng is not re-entrant: one synthesis at a time in the process.
std::mutex& engineMutex() {
  static std::mutex m;
  return m;
}

class EspeakVoice;
// The voice whose synthesis is running, set and cleared under engineMutex(); it tells the plain C
// callback where the samples belong.
std::atomic<EspeakVoice*> active{nullptr};

int synthCallback(short* wav, int samples, espeak_EVENT*);

bool initialised() {
  // Runs once in the process, so a failed initialisation is not tried again.
  static const bool ok = [] {
    std::lock_guard lock(engineMutex());
    if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT) <= 0) return false;
    espeak_SetSynthCallback(synthCallback);
    return true;
  }();
  return ok;
}

// Our markup to espeak-ng's SSML: silence as a break of its length, other tags dropped.
std::string toSsml(const std::string& markup) {
  static const std::regex silence(R"re(<silence\s+msec\s*=\s*"(\d+)"\s*/>)re");
  static const std::regex tag(R"re(<(?!break time=")[^>]*>)re");
  // Silences are converted first, because the second pass would drop them as tags; its pattern
  // spares the breaks made here. The text a<silence msec="200"/><b>c</b> becomes a<break
  // time="200ms"/>c inside speak tags.
  std::string s = std::regex_replace(markup, silence, "<break time=\"$1ms\"/>");
  s = std::regex_replace(s, tag, "");
  return "<speak>" + s + "</speak>";
}

class EspeakVoice : public Voice, private audio::VoiceCallback {
public:
  bool start() {
    if (audio::Failed(audio::CreateEngine(engine_))) return false;
    if (audio::Failed(engine_->createMasteringVoice(&master_))) return false;
    if (audio::Failed(engine_->createSourceVoice(&voice_, audio::PcmFormat(1, Rate), 0, 2.0f, this))) return false;
    return audio::Succeeded(voice_->start());
  }

  ~EspeakVoice() override {
    // The worker must have ended before the voice it submits to is destroyed.
    cancel();
    if (voice_) voice_->destroyVoice();
    if (master_) master_->destroyVoice();
  }

  bool hasLanguage(int32 language) override {
    const char* name = VoiceName(language);
    if (!name) return false;
    std::lock_guard lock(engineMutex());
    // Tests by selecting the voice, which is harmless as speak() selects its own under the same
    // lock. Waits while any synthesis is running.
    return espeak_SetVoiceByName(name) == EE_OK;
  }
  bool setLanguage(int32 language) override {
    const char* name = language ? VoiceName(language) : nullptr;
    std::lock_guard lock(state_);
    // An identifier of 0 or one missing from the table falls back to "en". Takes effect at the
    // next speak(), which copies the name.
    voiceName_ = name ? name : "en";
    return true;
  }
  bool setRate(int32 wordsPerMinute) override {
    wpm_ = wordsPerMinute;
    return true;
  }
  bool setVolume(double volume) override { return audio::Succeeded(voice_->setVolume(static_cast<float>(volume))); }

  bool speak(const std::string& utf8) override {
    cancel();
    std::string name;
    {
      std::lock_guard lock(state_);
      name = voiceName_;
    }
    // Set before the thread exists, so isSpeaking() is true as soon as speak() returns.
    synthesising_ = true;
    worker_ = std::thread([this, text = toSsml(utf8), name, wpm = wpm_.load()] {
      {
        std::lock_guard lock(engineMutex());
        espeak_SetVoiceByName(name.c_str());
        espeak_SetParameter(espeakRATE, wpm, 0);
        active = this;
        // Returns only when synthesis has ended or was aborted, so active stays valid for every
        // callback.
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakSSML, nullptr,
                     nullptr);
        active = nullptr;
      }
      synthesising_ = false;
    });
    return true;
  }

  bool isSpeaking() override {
    // Checked before the queue: once this is false, every chunk has already been submitted.
    if (synthesising_) return true;
    audio::VoiceState state;
    voice_->getState(state);
    return state.buffersQueued > 0;
  }
  // Only the voice stops; synthesis goes on until MaxQueued chunks are waiting.
  void pause() override { voice_->stop(); }
  void resume() override { voice_->start(); }

  // Called by espeak-ng on the synthesis thread; 1 aborts.
  int deliver(const short* wav, int samples) {
    if (abort_) return 1;
    if (samples <= 0) return 0;
    for (;;) {
      audio::VoiceState state;
      voice_->getState(state);
      if (state.buffersQueued < MaxQueued) break;
      // Without this test cancel() would wait in join() for as long as a paused voice keeps its
      // queue full.
      if (abort_) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<int16>* chunk;
    {
      std::lock_guard lock(state_);
      // The samples are copied, as espeak-ng owns wav. A list keeps each chunk's address fixed
      // while others come and go, and that address is both the audio data's owner and the buffer's
      // context.
      chunks_.emplace_back(wav, wav + samples);
      chunk = &chunks_.back();
    }
    audio::Buffer buffer;
    buffer.audioBytes = static_cast<uint32>(samples * 2);
    buffer.audioData = chunk->data();
    buffer.context = chunk;
    // Submitted with state_ released, because onBufferEnd() takes the same lock.
    voice_->submitSourceBuffer(buffer);
    return 0;
  }

private:
  // Stops the synthesis in progress and drops what it queued.
  void cancel() {
    abort_ = true;
    // The flush must follow the join, or the worker could still queue a chunk after it. abort_ is
    // lowered in between so that the next worker starts clear.
    if (worker_.joinable()) worker_.join();
    abort_ = false;
    if (voice_) voice_->flushSourceBuffers();
  }

  void onBufferEnd(void* context) override {
    std::lock_guard lock(state_);
    chunks_.remove_if([&](const std::vector<int16>& c) { return &c == context; });
  }

  std::unique_ptr<audio::Engine> engine_;
  audio::MasteringVoice* master_ = nullptr;
  audio::SourceVoice* voice_ = nullptr;
  std::mutex state_;
  std::list<std::vector<int16>> chunks_;
  std::string voiceName_ = "en";
  std::atomic<int32> wpm_{175};
  std::atomic<bool> abort_{false};
  std::atomic<bool> synthesising_{false};
  std::thread worker_;
};

int synthCallback(short* wav, int samples, espeak_EVENT*) {
  EspeakVoice* v = active.load();
  // With no active voice, 1 tells espeak-ng to stop.
  return v ? v->deliver(wav, samples) : 1;
}

} // namespace

std::unique_ptr<Voice> EspeakSpeech::createVoice() {
  if (!initialised()) return nullptr;
  auto voice = std::make_unique<EspeakVoice>();
  if (!voice->start()) return nullptr;
  return voice;
}

} // namespace tlv::platform::speech
