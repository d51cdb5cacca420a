// The MIDI player on the recording output and the fake clock: play once and loop, pause and
// seek, volume, pitch and speed, single messages, missing devices, close during play.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "MidiFixtures.hpp"
#include "audio/CMidi.hpp"
#include "core/TextConversion.hpp"
#include "platform/audio/midi/fake/FakeMidi.hpp"
#include "platform/os/Clock.hpp"
#include "services/LogOnceID.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using test::Bytes;
using test::midiFile;
using test::Track;
using Msg = std::vector<uint8>;

constexpr uint32 Second = 960; // ticks at division 480, tempo 500000

// 0 s: program 5, volume 100, C on; 1 s: E on; 2 s: C off; 3 s: E off; 4 s: End of Track.
Bytes shortSong() {
  return midiFile(0, 480,
                  {Track()
                       .ev(0, {0xC0, 5})
                       .ev(0, {0xB0, 7, 100})
                       .ev(0, {0x90, 60, 100})
                       .ev(Second, {0x90, 64, 80})
                       .ev(Second, {0x80, 60, 0})
                       .ev(Second, {0x80, 64, 0})
                       .end(Second)});
}

class MidiPlayer : public ::testing::Test {
protected:
  MidiPlayer() : scoped_(fake_) {}

  FilePath write(const Bytes& bytes) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tlv_midi_" + std::to_string(::getpid()) + "_" + std::to_string(files_++) + ".mid");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    paths_.push_back(path);
    return FromUTF8(path.string());
  }
  ~MidiPlayer() override {
    midi_.close();
    for (const auto& p : paths_) std::filesystem::remove(p);
  }

  // Short messages as sent, with each full sweep of note offs over 16 x 128 keys as {0}.
  std::vector<Msg> sent() const {
    std::vector<Msg> out;
    const auto all = fake_.messages();
    for (std::size_t i = 0; i < all.size();) {
      bool sweep = i + 2048 <= all.size();
      for (std::size_t k = 0; sweep && k < 2048; ++k)
        sweep = all[i + k].bytes == Msg{uint8(0x80 + k / 128), uint8(k % 128), 0};
      if (sweep) {
        out.push_back({0});
        i += 2048;
      } else {
        out.push_back(all[i++].bytes);
      }
    }
    return out;
  }
  bool has(const Msg& m) const {
    const auto s = sent();
    return std::find(s.begin(), s.end(), m) != s.end();
  }

  // Moves the fake clock in 10 ms steps, giving the player real time to follow, until `done`
  // holds or `limitMs` of fake time have passed. Returns the fake time moved.
  uint64 runUntil(const std::function<bool()>& done, uint64 limitMs = 100000) {
    uint64 moved = 0;
    for (int idle = 0; !done();) {
      if (moved >= limitMs) {
        if (++idle > 200) break; // the player may still be catching up
      } else {
        // A playing song's thread rests on the clock between events; moving the clock while it
        // still works on the last one would let the song lag behind the time the test counts.
        for (int wait = 0; wait < 500 && clock_.sleepers() == 0 && midi_.isPlaying() && !midi_.isPaused(); ++wait)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // It may have reached what the test waits for on its way back to rest.
        if (done()) break;
        clock_.advance(10);
        moved += 10;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return moved;
  }
  // Waits in real time for the player thread to reach a state the fake clock does not gate.
  static bool settle(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  }

  std::vector<Msg> volumeSweep(uint8 value) {
    std::vector<Msg> out;
    for (uint8 ch = 0; ch < 16; ++ch) out.push_back({uint8(0xB0 + ch), 7, value});
    return out;
  }

  platform::midi::FakeMidi fake_;
  platform::ScopedBackend<platform::midi::Backend> scoped_;
  platform::FakeClock clock_;
  CMidi midi_;
  int files_ = 0;
  std::vector<std::filesystem::path> paths_;
};

TEST_F(MidiPlayer, PlayOnceEndsPausedAtTheStartAndPlaysAgain) {
  ASSERT_TRUE(midi_.open(write(shortSong())));
  EXPECT_DOUBLE_EQ(midi_.getLength(), 4000000.0);
  ASSERT_EQ(midi_.getScore()[0].size(), 2u);
  ASSERT_TRUE(midi_.play(false));
  EXPECT_FALSE(midi_.play(false)); // already playing
  const uint64 beforeE = runUntil([&] { return has({0x90, 64, 80}); });
  EXPECT_GE(beforeE, 1000u);
  EXPECT_LT(beforeE, 1500u);
  runUntil([&] { return midi_.isPaused(); });
  EXPECT_TRUE(midi_.isPlaying());
  EXPECT_EQ(midi_.getPosition(), 0.0);
  EXPECT_EQ(midi_.getElapsed(), 0.0);

  std::vector<Msg> want = volumeSweep(100);
  const std::vector<Msg> song = {{0xC0, 5},      {0xB0, 7, 100}, {0x90, 60, 100},
                                 {0x90, 64, 80}, {0x80, 60, 0},  {0x80, 64, 0}};
  want.insert(want.end(), song.begin(), song.end());
  want.push_back({0});
  EXPECT_EQ(sent(), want);

  // Again from the start, the volume already applied.
  fake_.clear();
  ASSERT_TRUE(midi_.play(false));
  EXPECT_FALSE(midi_.isPaused());
  runUntil([&] { return midi_.isPaused(); });
  want = song;
  want.push_back({0});
  EXPECT_EQ(sent(), want);
}

TEST_F(MidiPlayer, ALoopRunsUntilPausedAndStopRewinds) {
  ASSERT_TRUE(midi_.open(write(shortSong())));
  ASSERT_TRUE(midi_.play(true));
  runUntil([&] {
    const auto s = sent();
    return std::count(s.begin(), s.end(), Msg{0x90, 60, 100}) >= 3;
  });
  EXPECT_FALSE(midi_.isPaused());
  midi_.pause();
  EXPECT_TRUE(midi_.isPaused());
  ASSERT_FALSE(sent().empty());
  EXPECT_EQ(sent().back(), Msg{0});
  EXPECT_GT(midi_.getPosition(), 0.0);
  midi_.stop();
  EXPECT_EQ(midi_.getPosition(), 0.0);
  // Looping resumes from the start.
  fake_.clear();
  ASSERT_TRUE(midi_.play(true));
  runUntil([&] { return has({0x90, 60, 100}); });
  ASSERT_FALSE(sent().empty());
  EXPECT_EQ(sent().front(), (Msg{0xC0, 5}));
}

TEST_F(MidiPlayer, ResumingAtAPositionResendsControllersAndSoundsHeldNotes) {
  const Bytes file = midiFile(0, 480,
                              {Track()
                                   .ev(0, {0xC0, 5})
                                   .ev(0, {0xB0, 10, 32})
                                   .ev(0, {0x90, 60, 100})
                                   .ev(20 * Second, {0xC1, 7})
                                   .ev(5 * Second, {0x91, 67, 70})
                                   .ev(2 * Second, {0x91, 69, 70})
                                   .ev(1 * Second, {0x81, 69, 0})
                                   .ev(12 * Second, {0x80, 60, 0})
                                   .ev(0, {0x81, 67, 0})
                                   .end(Second)});
  ASSERT_TRUE(midi_.open(write(file)));
  ASSERT_TRUE(midi_.play(false));
  runUntil([&] { return has({0x90, 60, 100}); });
  midi_.pause();
  fake_.clear();
  midi_.setPosition(30000000.0);
  ASSERT_TRUE(midi_.play(false));
  ASSERT_TRUE(settle([&] { return sent().size() >= 5; }));
  const std::vector<Msg> resumed = {{0xC0, 5}, {0xB0, 10, 32}, {0xC1, 7}, {0x90, 60, 100}, {0x91, 67, 70}};
  EXPECT_EQ(sent(), resumed);
  // The next event, 10 s on, waits for its time.
  EXPECT_DOUBLE_EQ(midi_.getPosition(), 40000000.0);
  const uint64 waited = runUntil([&] { return has({0x80, 60, 0}); });
  EXPECT_GE(waited, 10000u);
  EXPECT_LT(waited, 10500u);
  EXPECT_NEAR(midi_.getElapsed(), 40000000.0, 500000.0);
}

TEST_F(MidiPlayer, VolumePitchAndSpeedFollowTheirRulesAndClamps) {
  const struct {
    double asked, volume, speed, pitch;
  } clamps[] = {{2, 1, 2, 2}, {-1, 0, 0.1, -1}, {0.5, 0.5, 0.5, 0.5}, {20, 1, 10, 12}, {-20, 0, 0.1, -12}};
  for (const auto& c : clamps) {
    midi_.setVolume(c.asked);
    midi_.setSpeed(c.asked);
    midi_.setPitch(c.asked);
    EXPECT_EQ(midi_.getVolume(), c.volume) << c.asked;
    EXPECT_EQ(midi_.getSpeed(), c.speed) << c.asked;
    EXPECT_EQ(midi_.getPitch(), c.pitch) << c.asked;
  }
  midi_.setVolume(0.25);
  EXPECT_EQ(midi_.takeVolumeChange(), std::make_pair(true, 0.25));
  EXPECT_EQ(midi_.takeVolumeChange(), std::make_pair(false, 0.25));
  midi_.setVolume(0.25);
  EXPECT_FALSE(midi_.takeVolumeChange().first);

  // A long song: a bend on channel 0, then an event every second.
  Track t;
  t.ev(0, {0xB0, 7, 100}).ev(0, {0xE0, 0x00, 0x50}); // bend 10240
  for (int i = 0; i < 20; ++i) t.ev(Second, {0x90, uint8(40 + i), 90});
  ASSERT_TRUE(midi_.open(write(midiFile(0, 480, {t.end()}))));
  EXPECT_EQ(midi_.getVolume(), 1.0);
  ASSERT_TRUE(midi_.play(false));
  runUntil([&] { return has({0x90, 40, 90}); });

  fake_.clear();
  midi_.setVolume(0.5);
  midi_.setPitch(12);
  runUntil([&] { return has({0x90, 41, 90}); });
  std::vector<Msg> want = volumeSweep(50);
  want.push_back({0xE0, 0x7F, 0x7F});                                               // 10240 + 8191 clamped to 16383
  for (uint8 ch = 1; ch < 16; ++ch) want.push_back({uint8(0xE0 + ch), 0x7F, 0x7F}); // 8192 + 8191
  want.push_back({0x90, 41, 90});
  EXPECT_EQ(sent(), want);

  fake_.clear();
  midi_.setPitch(-20);
  EXPECT_EQ(midi_.getPitch(), -12);
  runUntil([&] { return has({0x90, 42, 90}); });
  const auto s = sent();
  ASSERT_GE(s.size(), 2u);
  // -12 x 682.625 = -8191.5: the song's bend 10240 gives 2048, the centre 8192 gives 0.
  EXPECT_EQ(s[0], (Msg{0xE0, 2048 & 0x7F, 2048 >> 7}));
  EXPECT_EQ(s[1], (Msg{0xE1, 0, 0}));

  // Twice the speed: the next second of song takes half a second, and elapsed runs twice as fast.
  midi_.setSpeed(2);
  runUntil([&] { return has({0x90, 43, 90}); });
  const double before = midi_.getElapsed();
  const uint64 took = runUntil([&] { return has({0x90, 44, 90}); });
  // Note 43 may have been seen one step of the clock after its time.
  EXPECT_GE(took, 490u);
  EXPECT_LT(took, 800u);
  EXPECT_NEAR(midi_.getElapsed() - before, 2000.0 * took, 60000.0);
}

TEST_F(MidiPlayer, PauseDuringALongRestReturnsAtOnceWithoutItsEvent) {
  ASSERT_TRUE(
      midi_.open(write(midiFile(0, 480, {Track().ev(0, {0x90, 60, 100}).ev(60 * Second, {0x90, 62, 100}).end()}))));
  ASSERT_TRUE(midi_.play(false));
  runUntil([&] { return has({0x90, 60, 100}); });
  // The fake clock stands still from here: only the pause itself can end the rest.
  auto paused = std::async(std::launch::async, [&] { midi_.pause(); });
  ASSERT_EQ(paused.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(midi_.isPaused());
  EXPECT_FALSE(has({0x90, 62, 100}));
  ASSERT_FALSE(sent().empty());
  EXPECT_EQ(sent().back(), Msg{0});
  EXPECT_DOUBLE_EQ(midi_.getPosition(), 60000000.0);
}

TEST_F(MidiPlayer, CloseDuringPlayEndsTheThreadWithAllNotesOff) {
  ASSERT_TRUE(midi_.open(write(shortSong())));
  ASSERT_TRUE(midi_.play(true));
  runUntil([&] { return has({0x90, 60, 100}); });
  fake_.clear();
  midi_.close();
  EXPECT_FALSE(midi_.isPlaying());
  EXPECT_EQ(sent(), std::vector<Msg>{{0}});
  EXPECT_EQ(fake_.openOutputs(), 0);
  EXPECT_EQ(midi_.getLength(), 0.0);
  EXPECT_FALSE(midi_.play(false));
}

TEST_F(MidiPlayer, SingleMessagesGoOutOnlyWithoutASong) {
  midi_.pause();
  midi_.stop();
  EXPECT_FALSE(midi_.isPlaying());
  EXPECT_EQ(fake_.openOutputs(), 0);

  const struct {
    Msg message;
    bool sent;
  } cases[] = {{{0x90, 0x3C, 0x64}, true},
               {{0xC0, 5}, true},
               {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true},
               {{0x90, 1, 2, 3}, false},
               {{}, false}};
  for (const auto& c : cases)
    EXPECT_EQ(midi_.sendMessage(Array<uint8>(c.message.begin(), c.message.end())), c.sent) << c.message.size();
  const auto all = fake_.messages();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].bytes, (Msg{0x90, 0x3C, 0x64}));
  EXPECT_EQ(all[1].bytes, (Msg{0xC0, 5}));
  EXPECT_TRUE(all[2].isLong);
  EXPECT_EQ(all[2].bytes, (Msg{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));

  ASSERT_TRUE(midi_.open(write(shortSong())));
  EXPECT_FALSE(midi_.sendMessage(Array<uint8>{0x90, 0x3C, 0x64}));
  EXPECT_EQ(fake_.messages().size(), 3u);
}

TEST_F(MidiPlayer, MissingOrRefusedOutputsGiveTheirTexts) {
  const FilePath song = write(shortSong());
  {
    fake_.setDeviceCount(0);
    detail::LogRecorder recorder;
    EXPECT_FALSE(midi_.open(song));
    EXPECT_FALSE(midi_.sendMessage(Array<uint8>{0x90, 60, 1}));
    const auto entries = recorder.entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries) {
      EXPECT_EQ(e.level, LogLevel::Fail);
      EXPECT_EQ(e.text, String(u"使用できる MIDI 出力デバイスがありません。"));
      EXPECT_EQ(e.onceId, LogOnceID::MidiNoOutputDevice); // written once per run
    }
    fake_.setDeviceCount(1);
  }
  const struct {
    int32 result;
    const char16_t* text;
  } cases[] = {
      {1, u"midiOutOpen Failed: MMSYSERR_ERROR"},
      {2, u"midiOutOpen Failed: 指定されたデバイス識別子は範囲外です。"},
      {4, u"midiOutOpen Failed: Midi デバイスは他のアプリケーションに使用されています。"},
      {7, u"midiOutOpen Failed: システムはメモリを割り当てられないか、またはロックできません。"},
      {11, u"midiOutOpen Failed: 指定されたポインタまたは構造体は無効です。"},
      {68, u"midiOutOpen Failed: Midi ポートが見つかりませんでした。"},
      {99, u"midiOutOpen Failed: 不明なエラー: 99"},
  };
  for (const auto& c : cases) {
    fake_.setOpenResult(c.result);
    detail::LogRecorder recorder;
    EXPECT_FALSE(midi_.open(song)) << c.result;
    const auto entries = recorder.entries();
    ASSERT_EQ(entries.size(), 1u) << c.result;
    EXPECT_EQ(entries[0].level, LogLevel::Fail);
    EXPECT_EQ(entries[0].text, String(c.text));
  }
  fake_.setOpenResult(0);
  EXPECT_TRUE(midi_.open(song));
}

} // namespace
} // namespace tlv
