// The speech component on the fake voice: language guesses and lookups, the markup that reaches
// the voice, rate and volume, cutting off, and the destructor waiting for its speak threads.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/Logger.hpp"
#include "audio/CSpeech.hpp"
#include "core/TextConversion.hpp"
#include "platform/audio/speech/fake/FakeSpeech.hpp"

namespace tlv {
namespace {

using platform::speech::FakeSpeech;

bool settle(const std::function<bool()>& done) {
  for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

class Speech : public ::testing::Test {
protected:
  Speech() : scoped_(fake_) {}
  // Speaks and waits until the text has reached the voice.
  bool say(CSpeech& speech, const String& text, int32 language = 0, bool isXML = false) {
    const std::size_t before = fake_.record().texts.size();
    if (!speech.speak(text, language, isXML)) return false;
    return settle([&] { return fake_.record().texts.size() > before; });
  }
  std::string lastText() const { return fake_.record().texts.back(); }
  int32 lastLanguage() const { return fake_.record().languages.back(); }

  FakeSpeech fake_;
  platform::speech::ScopedBackend scoped_;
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
  } cases[] = {{15, 10, 450, -1, 0}, {-15, -10, 80, 2, 1}, {0, 0, 175, 0.5, 0.5}, {5, 5, 303, 1, 1}, {-5, -5, 101, 0.25, 0.25}};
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
  speech.pause();
  speech.resume();
  EXPECT_EQ(fake_.record().voices, 0);
  EXPECT_EQ(fake_.record().pauses, 0);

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
  EXPECT_EQ(fake_.record().cut, 1);
  EXPECT_EQ(lastText(), "second");
  EXPECT_EQ(fake_.record().voices, 1);
}

TEST_F(Speech, TheDestructorWaitsForTheSpeakThreads) {
  fake_.setGate(false);
  auto speech = std::make_unique<CSpeech>();
  ASSERT_TRUE(speech->speak(u"held", 1033, false));
  auto destroyed = std::async(std::launch::async, [&] { speech.reset(); });
  EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_TRUE(fake_.record().texts.empty());
  fake_.setGate(true);
  ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(fake_.record().texts, std::vector<std::string>{"held"});
}

} // namespace
} // namespace tlv
