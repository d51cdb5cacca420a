// The component: start-up and its texts, the encoder check and its cache, the back end's copy, the
// libraries' own messages, and an uninitialised component.
#include <gtest/gtest.h>

#include "audio/AudioFixtures.hpp"
#include "io/ByteArray.hpp"
#include "media/MediaFixtures.hpp"

namespace tlv {
namespace {

namespace pm = platform::media;

TEST(MFInit, EachMissingGroupOrEntryFailsWithItsText) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table can capture nothing. Each one changes
    // only the PatchedMedia it is given.
    void (*spoil)(test::PatchedMedia&);
    const char16_t* text;
  };
  const Case cases[] = {
      {"codec group",
       [](test::PatchedMedia& m) {
         // Answers true for the other groups, so the text can only come from the one that is
         // missing.
         m.replaced.libraryPresent = [](pm::LibraryGroup g) { return g != pm::LibraryGroup::Codec; };
       },
       u"Mfplat.dll が見つかりません。"},
      {"format group",
       [](test::PatchedMedia& m) {
         m.replaced.libraryPresent = [](pm::LibraryGroup g) { return g != pm::LibraryGroup::Format; };
       },
       u"Mf.dll が見つかりません。"},
      {"convert group",
       [](test::PatchedMedia& m) {
         m.replaced.libraryPresent = [](pm::LibraryGroup g) { return g != pm::LibraryGroup::Convert; };
       },
       u"Mfreadwrite.dll が見つかりません。"},
      {"shutdown", [](test::PatchedMedia& m) { m.withheld = {pm::EntryPoint::Shutdown}; },
       u"MFStartup / MFShutdown のロードに失敗しました。"},
      {"openOutput", [](test::PatchedMedia& m) { m.withheld = {pm::EntryPoint::OpenOutput}; },
       u"Mf.dll からの関数のロードに失敗しました。"},
      {"hasEncoder", [](test::PatchedMedia& m) { m.withheld = {pm::EntryPoint::HasEncoder}; },
       u"Mfplat.dll からの関数のロードに失敗しました。"},
      {"readInfo", [](test::PatchedMedia& m) { m.withheld = {pm::EntryPoint::ReadInfo}; },
       u"Mf.dll からの関数のロードに失敗しました。"},
      {"readAudio", [](test::PatchedMedia& m) { m.withheld = {pm::EntryPoint::ReadAudio}; },
       u"Mfreadwrite.dll からの関数のロードに失敗しました。"},
      {"startup fails", [](test::PatchedMedia& m) { m.replaced.startup = [] { return false; }; },
       u"MFStartup が失敗しました。"},
  };
  // Each row gets a fresh PatchedMedia, so one row's damage does not reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::PatchedMedia media;
    c.spoil(media);
    // The back end has to be spoiled and installed before init() looks at it. Locals are destroyed
    // in reverse order, so the CMF goes while the patched back end is still installed.
    const platform::ScopedBackend<pm::Backend> installed(media);
    CMF mf;
    test::FailLines log;
    EXPECT_FALSE(mf.init());
    // Comparing the whole list also proves that init() logs one line and no follow-up errors after
    // the first failure.
    EXPECT_EQ(log.lines(), std::vector<String>{c.text});
    // Not started: every operation answers empty.
    EXPECT_FALSE(mf.canEncode(AudioFormat::AAC));
    EXPECT_TRUE(mf.decodeFile(test::fixture("stereo.mp3")).isEmpty());
    EXPECT_FALSE(mf.getAudioMetadata(test::fixture("stereo.mp3")));
    // The wave has 100 frames, and 2 and 10 are quality numbers that a started component accepts,
    // so the missing start-up is the only reason left for the refusal.
    EXPECT_FALSE(mf.encode(u"/tmp/never.m4a", Wave(std::size_t{100}), AudioFormat::AAC, 2, 10));
  }
}

TEST(MFInit, TheRealLayerStartsAndItsBackEndIsCopied) {
  CMF mf;
  ASSERT_TRUE(mf.init());
  MFFunctions copy = nullptr;
  // A null place for the answer is refused with false, even though the component has started.
  EXPECT_FALSE(mf.getFunctions(nullptr));
  ASSERT_TRUE(mf.getFunctions(&copy));
  ASSERT_NE(copy, nullptr);
  MFFunctions again = nullptr;
  ASSERT_TRUE(mf.getFunctions(&again));
  // A second request hands out the same pointer, so callers share one copy instead of getting one
  // each.
  EXPECT_EQ(again, copy);
  // The cast relies on the entry points being numbered from 0 to EntryPointCount - 1 without gaps.
  for (std::size_t i = 0; i < pm::EntryPointCount; ++i) EXPECT_TRUE(copy->offers(static_cast<pm::EntryPoint>(i))) << i;
  // The real libraries answer through the copy.
  EXPECT_TRUE(copy->hasEncoder("aac"));
  // An unknown name must be denied, otherwise a stub that says yes to everything would pass the
  // line above.
  EXPECT_FALSE(copy->hasEncoder("no-such-encoder"));
}

TEST(MFCanEncode, OnlyMP3AACAndWMAAskAndTheFirstAnswerStays) {
  std::vector<std::string> asked;
  bool answer = true;
  test::PatchedMedia media;
  // The lambda holds references to asked and answer. Both are declared before media and mf, so
  // they outlive them.
  media.replaced.hasEncoder = [&](const char* name) {
    asked.push_back(name);
    return answer;
  };
  auto mf = test::startedMF(media);
  ASSERT_TRUE(mf);
  // Start-up may already have asked about encoders. Clearing the list leaves only the questions
  // that canEncode() causes.
  asked.clear();
  answer = false;
  EXPECT_FALSE(mf->canEncode(AudioFormat::WAVE));
  EXPECT_FALSE(mf->canEncode(AudioFormat::Opus));
  EXPECT_FALSE(mf->canEncode(AudioFormat::OggVorbis));
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(mf->canEncode(AudioFormat::AAC));
  answer = true; // an encoder appears: the answer stays
  EXPECT_FALSE(mf->canEncode(AudioFormat::AAC));
  EXPECT_TRUE(mf->canEncode(AudioFormat::MP3));
  EXPECT_TRUE(mf->canEncode(AudioFormat::WMA));
  answer = false;
  EXPECT_TRUE(mf->canEncode(AudioFormat::MP3));
  // Each format asked once, at its first call. AAC kept its false after answer turned true, and
  // MP3 kept its true after answer turned false, so both outcomes are cached, separately for each
  // format.
  EXPECT_EQ(asked, (std::vector<std::string>{"aac", "libmp3lame", "wmav2"}));
}

TEST(MFCanEncode, TheRealEncodersAreThere) {
  auto mf = test::startedMF();
  ASSERT_TRUE(mf);
  for (AudioFormat f : {AudioFormat::MP3, AudioFormat::AAC, AudioFormat::WMA}) EXPECT_TRUE(mf->canEncode(f));
}

// A damaged stream makes the decoder complain: the complaints reach the log, not stderr.
TEST(MFLog, TheLibrariesMessagesGoToTheLogAtDebug) {
  test::EngineScope engine;
  auto mf = test::startedMF();
  ASSERT_TRUE(mf);
  std::string bytes = test::fileBytes(test::fixturePath("stereo.mp3"));
  // Overwrites every seventh byte between a third and a half of the file. The first third stays
  // intact, so the stream still opens and the trouble starts in the middle of decoding.
  for (std::size_t i = bytes.size() / 3; i < bytes.size() / 2; i += 7) bytes[i] = static_cast<char>(0xFF);
  ByteArray damaged(bytes.data(), bytes.size());
  detail::LogRecorder recorder;
  // Recorder and capture both start right before the decode, so start-up output does not count.
  // The capture has to be ended by GetCapturedStderr(), so no assertion that could return early
  // stands in between.
  testing::internal::CaptureStderr();
  const Wave wave = mf->decode(damaged);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
  std::size_t debug = 0;
  // Each matching entry adds 1. Only a count above zero is required, because how often the decoder
  // complains depends on the library.
  for (const auto& e : recorder.entries())
    debug += e.level == LogLevel::Debug && ToUTF8(e.text).find("mp3float") != std::string::npos;
  EXPECT_GT(debug, 0u);
}

} // namespace
} // namespace tlv
