/*
 * Turns MIDI messages into sound: the caller's messages change the state of a FluidSynth synth,
 * and the mixer's pass callback pulls samples from that synth and queues them on a source voice.
 * open() claims the single output slot through inUse_, builds a FluidOutput and lets start() bring
 * up synth, engine and voices in turn. Whatever start() managed to create is released by the
 * destructor, which also gives the slot back.
 */
#include "platform/audio/midi/fluidsynth/FluidMidi.hpp"

#include <fluidsynth.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "core/TextConversion.hpp"
#include "platform/audio/Mixer.hpp"
#include "services/Logger.hpp"

namespace tlv::platform::midi {
namespace {

constexpr uint32 Rate = 44100;
constexpr uint32 SlotFrames = 4096;
constexpr std::size_t Slots = 8;

// Every FluidSynth level ends up as Debug in our log; a null message is logged as empty text.
void logToOurs(int, const char* message, void*) { Logger::Write(LogLevel::Debug, FromUTF8(message ? message : "")); }

struct SettingsDeleter {
  void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
  void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};

} // namespace

class FluidMidi::FluidOutput : public Output, private audio::VoiceCallback {
public:
  FluidOutput(std::atomic<bool>& inUse) : inUse_(inUse) {}

  ~FluidOutput() override {
    // The voice goes first, so that no pass callback can reach the synth once it is deleted. The
    // synth was built from the settings and must go before them.
    if (voice_) voice_->destroyVoice();
    if (master_) master_->destroyVoice();
    engine_.reset();
    synth_.reset();
    settings_.reset();
    // Cleared last: a new open() must not succeed while this output still holds its synth and
    // engine.
    inUse_ = false;
  }

  // Each step needs the one before it. On failure it returns at once and leaves the cleanup to the
  // destructor, which copes with members still null.
  int32 start() {
    settings_.reset(new_fluid_settings());
    if (!settings_) return NoMemory;
    fluid_settings_setnum(settings_.get(), "synth.sample-rate", Rate);
    synth_.reset(new_fluid_synth(settings_.get()));
    if (!synth_) return NoMemory;
    // The 1 makes the synth reassign its channels' presets, so that they play from the font just
    // loaded.
    if (fluid_synth_sfload(synth_.get(), SoundFont, 1) == FLUID_FAILED) return Error;
    if (audio::Failed(audio::CreateEngine(engine_))) return NoDevice;
    if (audio::Failed(engine_->createMasteringVoice(&master_))) return NoDevice;
    if (audio::Failed(engine_->createSourceVoice(&voice_, audio::PcmFormat(2, Rate), 0, 2.0f, this))) return Error;
    if (audio::Failed(voice_->start())) return Error;
    return NoError;
  }

  int32 shortMessage(uint32 packed) override {
    const int status = packed & 0xFF, d1 = (packed >> 8) & 0x7F, d2 = (packed >> 16) & 0x7F, ch = status & 0x0F;
    fluid_synth_t* s = synth_.get();
    switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(s, ch, d1); break;
    case 0x90: fluid_synth_noteon(s, ch, d1, d2); break;
    case 0xA0: fluid_synth_key_pressure(s, ch, d1, d2); break;
    case 0xB0: fluid_synth_cc(s, ch, d1, d2); break;
    case 0xC0: fluid_synth_program_change(s, ch, d1); break;
    case 0xD0: fluid_synth_channel_pressure(s, ch, d1); break;
    // Two 7-bit halves, low one first, form a 14-bit bend: data bytes 0 and 64 give 8192, the
    // centre.
    case 0xE0: fluid_synth_pitch_bend(s, ch, d1 | d2 << 7); break;
    default:
      if (status == 0xFF) fluid_synth_system_reset(s);
      break;
    }
    return NoError;
  }

  int32 prepare(LongMessage& message) override {
    if (!message.data || message.length == 0) return InvalidParameter;
    message.prepared = true;
    message.done = false;
    return NoError;
  }

  // The synth takes the bytes between 0xF0 and 0xF7, at once.
  int32 longMessage(LongMessage& message) override {
    if (!message.prepared) return InvalidParameter;
    // The framing bytes are optional here: F0 7E 7F 09 01 F7 is passed on as 7E 7F 09 01, and a
    // message with nothing between them is not sent but still counts as done.
    const uint8* begin = message.data + (message.data[0] == 0xF0 ? 1 : 0);
    const uint8* end = message.data + message.length;
    if (end > begin && end[-1] == 0xF7) --end;
    if (end > begin)
      fluid_synth_sysex(synth_.get(), reinterpret_cast<const char*>(begin), static_cast<int>(end - begin), nullptr,
                        nullptr, nullptr, 0);
    message.done = true;
    return NoError;
  }

  int32 unprepare(LongMessage& message) override {
    // A message that was never prepared may be unprepared without error.
    if (message.prepared && !message.done) return StillPlaying;
    message.prepared = false;
    return NoError;
  }

private:
  void onVoiceProcessingPassStart(uint32 bytesRequired) override {
    if (bytesRequired == 0) return;
    // A frame is two 16-bit samples, 4 bytes, rounded up: 1764 bytes ask for 441 frames, 1765 for
    // 442. The cap is what one slot holds.
    const uint32 frames = std::min(SlotFrames, (bytesRequired + 3) / 4);
    // The voice is given a pointer into the slot, so a slot must stay unchanged while its buffer
    // is queued; taking the eight in turn leaves the last seven alone.
    std::vector<int16>& slot = slots_[next_];
    next_ = (next_ + 1) % Slots;
    // Left starts at sample 0 and right at 1, both with a stride of 2, which interleaves them in
    // one slot.
    fluid_synth_write_s16(synth_.get(), static_cast<int>(frames), slot.data(), 0, 2, slot.data(), 1, 2);
    audio::Buffer buffer;
    buffer.audioBytes = frames * 4;
    buffer.audioData = slot.data();
    voice_->submitSourceBuffer(buffer);
  }

  std::atomic<bool>& inUse_;
  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings_;
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth_;
  std::unique_ptr<audio::Engine> engine_;
  audio::MasteringVoice* master_ = nullptr;
  audio::SourceVoice* voice_ = nullptr;
  std::array<std::vector<int16>, Slots> slots_ = [] {
    std::array<std::vector<int16>, Slots> s;
    for (auto& v : s) v.assign(SlotFrames * 2, 0);
    return s;
  }();
  std::size_t next_ = 0;
};

uint32 FluidMidi::deviceCount() { return ::access(SoundFont, R_OK) == 0 ? 1 : 0; }

std::unique_ptr<Output> FluidMidi::open(int32& result) {
  static std::once_flag logging;
  // The log functions are global to FluidSynth, so one installation serves all outputs, and it
  // comes before the first synth is made.
  std::call_once(logging, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, logToOurs, nullptr);
  });
  // Testing and claiming in one atomic step lets only one of two simultaneous calls through.
  if (inUse_.exchange(true)) {
    result = Allocated;
    return nullptr;
  }
  auto out = std::make_unique<FluidOutput>(inUse_);
  result = out->start();
  // Dropping out here runs its destructor, which frees the claim; result keeps the reason.
  if (result != NoError) return nullptr;
  return out;
}

} // namespace tlv::platform::midi
