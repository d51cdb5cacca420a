// The mixer on SDL2 audio: the dummy driver (real time, no device), the disk driver (the mix
// written to a file) and a driver that cannot open.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <vector>

#include "ScopedEnv.hpp"
#include "platform/audio/Mixer.hpp"

namespace tlv::platform::audio {
namespace {

// Runs a short sine through a whole engine, mastering voice and source voice while environment
// variables choose the audio back end. The tests set those variables first, because playTone
// creates the engine that depends on them. playTone then blocks on an EndWaiter, whose flag the
// stream-end callback sets under a mutex. The tests judge the elapsed time, the file left on disk,
// or the result codes.
struct EndWaiter : VoiceCallback {
  void onStreamEnd() override {
    std::lock_guard lock(mutex);
    ended = true;
    done.notify_all();
  }
  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    // The predicate is checked under the lock before sleeping, so an end that came before this
    // call is not missed. False means the limit passed.
    return done.wait_for(lock, limit, [&] { return ended; });
  }
  std::mutex mutex;
  std::condition_variable done;
  bool ended = false;
};

std::vector<int16> tone(std::size_t frames, uint32 rate) {
  std::vector<int16> s(frames * 2);
  // Left and right get the same value, peaking at 16000 of 32768.
  for (std::size_t i = 0; i < frames; ++i)
    s[i * 2] = s[i * 2 + 1] = static_cast<int16>(std::lround(16000 * std::sin(2 * std::numbers::pi * 440 * i / rate)));
  return s;
}

// Plays `seconds` of a tone on a fresh engine and waits for its end.
void playTone(double seconds, std::chrono::steady_clock::duration* took = nullptr) {
  std::unique_ptr<Engine> engine;
  ASSERT_EQ(CreateEngine(engine), Result::Ok);
  MasteringVoice* master = nullptr;
  ASSERT_EQ(engine->createMasteringVoice(&master), Result::Ok);
  const uint32 rate = 44100;
  const auto data = tone(static_cast<std::size_t>(seconds * rate), rate);
  EndWaiter waiter;
  SourceVoice* voice = nullptr;
  ASSERT_EQ(engine->createSourceVoice(&voice, PcmFormat(2, rate), 0, 2.0f, &waiter), Result::Ok);
  Buffer b;
  b.flags = EndOfStream;
  // Two bytes per sample: 0.3 s gives 13230 frames, 26460 samples, 52920 bytes.
  b.audioBytes = static_cast<uint32>(data.size() * 2);
  b.audioData = data.data();
  ASSERT_EQ(voice->submitSourceBuffer(b), Result::Ok);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(voice->start(), Result::Ok);
  // The limit turns a stream end that never comes into a failure instead of a hang.
  EXPECT_TRUE(waiter.wait(std::chrono::seconds(10)));
  if (took) *took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(voice->destroyVoice(), Result::Ok);
  EXPECT_EQ(master->destroyVoice(), Result::Ok);
}

class TempFolder {
public:
  TempFolder() {
    // mkdtemp replaces the X's in place, so the name must be a writable array.
    char name[] = "/tmp/tlvmixerXXXXXX";
    path = mkdtemp(name);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

TEST(MixerSdl, TheDummyDriverDeliversStreamEndInRealTime) {
  test::ScopedEnv backend("TLV_AUDIO_BACKEND", "sdl");
  test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  std::chrono::steady_clock::duration took{};
  playTone(0.3, &took);
  // The dummy device consumes at its rate: the end cannot come long before 0.3 s of output.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 150);
}

TEST(MixerSdl, TheDiskDriverWritesANonSilentMix) {
  TempFolder folder;
  const auto file = folder.path / "mix.raw";
  {
    test::ScopedEnv backend("TLV_AUDIO_BACKEND", "sdl");
    test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    test::ScopedEnv out("SDL_DISKAUDIOFILE", file.c_str());
    test::ScopedEnv delay("SDL_DISKAUDIODELAY", "1");
    playTone(0.2);
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  // Stereo float frames take 8 bytes: 0.2 s at 48000 is 76800 bytes, and with a tenth of slack at
  // least 69120 must be there.
  ASSERT_GE(bytes.size(), 0.2 * 48000 * 8 * 0.9);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  float peak = 0;
  for (float s : samples) {
    // Checked first because std::max would keep the old peak and hide a NaN.
    ASSERT_TRUE(std::isfinite(s));
    peak = std::max(peak, std::abs(s));
  }
  // The tone's peak is about 0.488; the tolerance leaves room for resampling from 44100.
  EXPECT_NEAR(peak, 16000.0f / 32768, 0.02f);
}

TEST(MixerSdl, ADriverThatCannotOpenFailsTheMasteringVoiceUnlessTheTableFallsThrough) {
  TempFolder folder;
  // The parent folders are never created, so the disk driver cannot open its file.
  const auto missing = folder.path / "no" / "such" / "mix.raw";
  test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  test::ScopedEnv out("SDL_DISKAUDIOFILE", missing.c_str());
  {
    test::ScopedEnv backend("TLV_AUDIO_BACKEND", "sdl");
    std::unique_ptr<Engine> engine;
    ASSERT_EQ(CreateEngine(engine), Result::Ok);
    MasteringVoice* master = nullptr;
    // The engine itself is created without trouble; the failed open shows only here.
    EXPECT_EQ(engine->createMasteringVoice(&master), Result::NotStarted);
    EXPECT_EQ(master, nullptr);
  }
  {
    test::ScopedEnv backend("TLV_AUDIO_BACKEND", nullptr);
    playTone(0.05); // on the null back end, which paces passes in real time
  }
  {
    test::ScopedEnv backend("TLV_AUDIO_BACKEND", "loud");
    std::unique_ptr<Engine> engine;
    // An unknown back end name is refused already at engine creation.
    EXPECT_EQ(CreateEngine(engine), Result::InvalidArg);
  }
}

} // namespace
} // namespace tlv::platform::audio
