// The speech component on the fake voice: language guesses and lookups, the markup that reaches
// the voice, rate and volume, cutting off, and the destructor waiting for its speak threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "audio/CSpeech.hpp"
#include "core/TextConversion.hpp"
#include "platform/audio/Backend.hpp"
#include "platform/audio/manual/ManualOutput.hpp"
#include "platform/audio/speech/espeak/EspeakVoice.hpp"
#include "platform/audio/speech/fake/FakeSpeech.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using platform::speech::FakeSpeech;

// Puts requests to the speech component and reads back what its voice received. speak() leaves the
// delivery to a thread, so tests wait with settle(), which polls about once a millisecond, gives
// up after 5000 tries and asks one last time for its answer. The first group of tests uses a fake
// voice that records texts, languages and settings; the second runs espeak on a manual sink and
// measures the sound itself.
bool settle(const std::function<bool()>& done) {
  for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

class Speech : public ::testing::Test {
protected:
  // scoped_ is declared after fake_, so the fake exists before it is installed and is still there
  // when the scope ends.
  Speech() : scoped_(fake_) {}
  // Speaks and waits until the text has reached the voice.
  bool say(CSpeech& speech, const String& text, int32 language = 0, bool isXML = false) {
    // Counted before speak(): the thread may deliver at once, and a later count would wait for a
    // text that is already there.
    const std::size_t before = fake_.record().texts.size();
    if (!speech.speak(text, language, isXML)) return false;
    return settle([&] { return fake_.record().texts.size() > before; });
  }
  std::string lastText() const { return fake_.record().texts.back(); }
  int32 lastLanguage() const { return fake_.record().languages.back(); }

  FakeSpeech fake_;
  platform::ScopedBackend<platform::speech::Backend> scoped_;
};

TEST_F(Speech, GuessesTheLanguageFromTheText) {
  fake_.setInstalled({1041, 1033, 1031});
  CSpeech speech;
  const struct {
    const char16_t* text;
    int32 defaultLanguage, voice;
  } cases[] = {{u"hello world", 1041, 1033}, {u"こんにちは", 1041, 1041}, {u"12345", 1041, 1041},
               {u"abc é", 1031, 1031},       {u"12345", 1031, 1031},      {u"Guten Tag", 1031, 1033}};
  for (const auto& c : cases) {
    // say() passes language 0, which leaves the choice to the component. Plain ASCII letters give
    // 1033 even against a default of 1031, kana give 1041, and digits alone or letters with an é
    // take the default.
    speech.setDefaultLanguage(c.defaultLanguage);
    ASSERT_TRUE(say(speech, c.text));
    EXPECT_EQ(lastLanguage(), c.voice) << Narrow(String(c.text));
  }
  EXPECT_EQ(speech.getDefaultLanguage(), 1031);
}

TEST_F(Speech, TheTextReachesTheVoiceAsMarkupWithPauses) {
  CSpeech speech;
  const struct {
    const char16_t* text;
    bool isXML;
    const char* reaches;
  } cases[] = {
      {u"a_b", false, "a<silence msec=\"200\"/>b"},
      {u"a<b", false, "a&lt;b"},
      {u"x & <y> _", false, "x &amp; &lt;y&gt; <silence msec=\"200\"/>"},
      {u"a_b<emph>c</emph>", true, "a<silence msec=\"200\"/>b<emph>c</emph>"},
      {u"日本_語", false, "日本<silence msec=\"200\"/>語"},
  };
  // In plain text the markup characters are escaped, but the pause tag put in for an underscore
  // must not be. With isXML the caller's tags stay as they are and the underscore is still
  // replaced.
  for (const auto& c : cases) {
    ASSERT_TRUE(say(speech, c.text, 1033, c.isXML));
    EXPECT_EQ(lastText(), c.reaches);
  }
}

TEST_F(Speech, RateAndVolumeAreClampedAndApplied) {
  CSpeech speech;
  const struct {
    int32 rate, storedRate, wpm;
    double volume, storedVolume;
  } cases[] = {
      {15, 10, 450, -1, 0}, {-15, -10, 80, 2, 1}, {0, 0, 175, 0.5, 0.5}, {5, 5, 303, 1, 1}, {-5, -5, 101, 0.25, 0.25}};
  // The rates fit 175 * 3^(rate / 10), kept within 80 to 450: 5 gives 303 and -5 gives 101, while
  // 10 would give 525 and -10 would give 58.
  for (const auto& c : cases) {
    speech.setRate(c.rate);
    speech.setVolume(c.volume);
    EXPECT_EQ(speech.getRate(), c.storedRate);
    EXPECT_EQ(speech.getVolume(), c.storedVolume);
    ASSERT_TRUE(say(speech, u"rate", 1033));
    EXPECT_EQ(fake_.record().wordsPerMinute, c.wpm) << c.rate;
    EXPECT_EQ(fake_.record().volume, c.storedVolume) << c.volume;
  }
}

TEST_F(Speech, LanguagesWithoutAVoiceAreAskedAgainAndSpeakInTheDefaultVoice) {
  fake_.setInstalled({1033});
  CSpeech speech;
  detail::LogRecorder recorder;
  EXPECT_TRUE(speech.hasLanguage(0));
  EXPECT_TRUE(speech.hasLanguage(1033));
  EXPECT_TRUE(speech.hasLanguage(1033));
  EXPECT_EQ(recorder.entries().size(), 1u); // "Speech" once: the second answer is cached
  EXPECT_TRUE(recorder.hasText(u"Speech"));
  EXPECT_FALSE(speech.hasLanguage(1036));
  fake_.setInstalled({1033, 1036});
  EXPECT_TRUE(speech.hasLanguage(1036)); // not cached: found once installed
  EXPECT_FALSE(speech.hasLanguage(9999));
  EXPECT_FALSE(speech.hasLanguage(9999));

  ASSERT_TRUE(say(speech, u"hello", 1033));
  EXPECT_EQ(lastLanguage(), 1033);
  ASSERT_TRUE(say(speech, u"hello", 9999));
  EXPECT_EQ(lastLanguage(), 0);
}

TEST_F(Speech, NothingHappensBeforeAVoiceExists) {
  CSpeech speech;
  EXPECT_FALSE(speech.isSpeaking());
  // With no voice yet, these calls must neither create one nor keep the pause for later.
  speech.pause();
  speech.resume();
  EXPECT_EQ(fake_.record().voices, 0);
  EXPECT_EQ(fake_.record().pauses, 0);

  // The failure is not remembered: the same component speaks as soon as a voice can be created.
  fake_.setCreatable(false);
  EXPECT_FALSE(speech.speak(u"hello", 0, false));
  EXPECT_FALSE(speech.hasLanguage(0));
  fake_.setCreatable(true);
  ASSERT_TRUE(say(speech, u"hello"));
  EXPECT_TRUE(speech.isSpeaking());
  speech.pause();
  speech.resume();
  EXPECT_EQ(fake_.record().pauses, 1);
  EXPECT_EQ(fake_.record().resumes, 1);
  fake_.finish();
  EXPECT_FALSE(speech.isSpeaking());
}

TEST_F(Speech, ASecondRequestCutsTheFirst) {
  CSpeech speech;
  ASSERT_TRUE(say(speech, u"first", 1033));
  ASSERT_TRUE(say(speech, u"second", 1033));
  // finish() was not called, so the first text is still being spoken when the second arrives; it
  // is cut, and the same voice goes on.
  EXPECT_EQ(fake_.record().cut, 1);
  EXPECT_EQ(lastText(), "second");
  EXPECT_EQ(fake_.record().voices, 1);
}

TEST_F(Speech, TheDestructorWaitsForTheSpeakThreads) {
  fake_.setGate(false);
  auto speech = std::make_unique<CSpeech>();
  ASSERT_TRUE(speech->speak(u"held", 1033, false));
  // The destructor blocks until the gate opens, so it runs on another thread and leaves this one
  // free to open it.
  auto destroyed = std::async(std::launch::async, [&] { speech.reset(); });
  EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_TRUE(fake_.record().texts.empty());
  fake_.setGate(true);
  ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(fake_.record().texts, std::vector<std::string>{"held"});
}

} // namespace
} // namespace tlv

namespace tlv {
namespace {

// espeak-ng on the mixer's manual sink, through the component.
class SpokenSpeech : public ::testing::Test {
protected:
  SpokenSpeech() : sinkScope_(sink_), scoped_(espeak_) {}

  // The sink's frames (left channel) from the request until nothing is spoken any more.
  std::vector<float> speakAll(const String& text, int32 language) {
    std::vector<float> out;
    if (!speech_.speak(text, language, false)) return out;
    // The speak thread hands the text over first.
    for (int i = 0; i < 2000 && !speech_.isSpeaking(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Without the wait above, this loop could find isSpeaking() still false and return nothing.
    // 3000 passes of 10 ms cap the recording at 30 seconds.
    for (int pass = 0; pass < 3000 && speech_.isSpeaking(); ++pass) {
      const std::vector<float> frames = sink_.run(1);
      for (std::size_t i = 0; i < frames.size(); i += 2) out.push_back(frames[i]);
      // A pass of 10 ms at most as fast as real time: synthesis keeps ahead of the sink.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
  }
  // Longest run of near-silence between the first and last loud frame, in ms.
  double longestGapMs(const std::vector<float>& f) const {
    // With no loud frame, first stays at the size, the second loop does not run and the gap is 0.
    std::size_t first = f.size(), last = 0;
    for (std::size_t i = 0; i < f.size(); ++i)
      if (std::abs(f[i]) > 0.02f) first = std::min(first, i), last = i;
    std::size_t longest = 0, run = 0;
    for (std::size_t i = first; i <= last && i < f.size(); ++i) {
      // Values from 0.002 to 0.02 are not loud, but they do end a run of silence.
      run = std::abs(f[i]) < 0.002f ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return 1000.0 * static_cast<double>(longest) / sink_.rate();
  }

  platform::audio::ManualOutput sink_;
  platform::ScopedBackend<platform::audio::OutputBackend> sinkScope_;
  platform::speech::EspeakSpeech espeak_;
  platform::ScopedBackend<platform::speech::Backend> scoped_;
  // Declared last, so it is destroyed first, while the voice and the sink it uses are still
  // installed.
  CSpeech speech_;
};

TEST_F(SpokenSpeech, AnUnderscoreHoldsAPauseOfAtLeast200Ms) {
  ASSERT_TRUE(speech_.hasLanguage(1033));
  const std::vector<float> plain = speakAll(u"hello world", 1033);
  ASSERT_FALSE(plain.empty());
  const std::vector<float> paused = speakAll(u"hello_world", 1033);
  ASSERT_FALSE(paused.empty());
  EXPECT_GE(longestGapMs(paused), 200.0);
  // The same words with a space stay below 200 ms, so the long gap comes from the underscore and
  // not from ordinary word spacing.
  EXPECT_LT(longestGapMs(plain), 200.0);
  EXPECT_FALSE(speech_.isSpeaking());
}

TEST_F(SpokenSpeech, AJapaneseTextSounds) {
  ASSERT_TRUE(speech_.hasLanguage(1041));
  const std::vector<float> frames = speakAll(u"こんにちは", 0);
  double peak = 0;
  for (float f : frames) peak = std::max(peak, double(std::abs(f)));
  EXPECT_GT(frames.size(), sink_.rate() / 10);
  EXPECT_GT(peak, 0.05);
}

} // namespace
} // namespace tlv
