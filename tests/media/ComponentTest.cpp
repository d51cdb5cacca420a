// The component: start-up and its texts, the encoder check and its cache, the table copy, the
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
    void (*spoil)(pm::Backend&);
    const char16_t* text;
  };
  static pm::LibraryGroup missing;
  const auto without = [](pm::Backend& b) { b.libraryPresent = [](pm::LibraryGroup g) { return g != missing; }; };
  const Case cases[] = {
      {"codec group", nullptr, u"Mfplat.dll が見つかりません。"},
      {"format group", nullptr, u"Mf.dll が見つかりません。"},
      {"convert group", nullptr, u"Mfreadwrite.dll が見つかりません。"},
      {"shutdown", [](pm::Backend& b) { b.functions.shutdown = nullptr; },
       u"MFStartup / MFShutdown のロードに失敗しました。"},
      {"openOutput", [](pm::Backend& b) { b.functions.openOutput = nullptr; },
       u"Mf.dll からの関数のロードに失敗しました。"},
      {"hasEncoder", [](pm::Backend& b) { b.functions.hasEncoder = nullptr; },
       u"Mfplat.dll からの関数のロードに失敗しました。"},
      {"readInfo", [](pm::Backend& b) { b.functions.readInfo = nullptr; },
       u"Mf.dll からの関数のロードに失敗しました。"},
      {"readAudio", [](pm::Backend& b) { b.functions.readAudio = nullptr; },
       u"Mfreadwrite.dll からの関数のロードに失敗しました。"},
      {"startup fails", [](pm::Backend& b) { b.functions.startup = [] { return false; }; },
       u"MFStartup が失敗しました。"},
  };
  const pm::LibraryGroup groups[] = {pm::LibraryGroup::Codec, pm::LibraryGroup::Format, pm::LibraryGroup::Convert};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    pm::Backend backend = test::ffmpegBackend();
    if (i < 3) {
      missing = groups[i];
      without(backend);
    } else {
      c.spoil(backend);
    }
    CMF mf(backend);
    test::FailLines log;
    EXPECT_FALSE(mf.init());
    EXPECT_EQ(log.lines(), std::vector<String>{c.text});
    // Not started: every operation answers empty.
    EXPECT_FALSE(mf.canEncode(AudioFormat::AAC));
    EXPECT_TRUE(mf.decodeFile(test::fixture("stereo.mp3")).isEmpty());
    EXPECT_FALSE(mf.getAudioMetadata(test::fixture("stereo.mp3")));
    EXPECT_FALSE(mf.encode(u"/tmp/never.m4a", Wave(std::size_t{100}), AudioFormat::AAC, 2, 10));
  }
}

TEST(MFInit, TheRealLayerStartsAndTheTableIsCopiedWhole) {
  CMF mf;
  ASSERT_TRUE(mf.init());
  MFFunctions copy;
  EXPECT_FALSE(mf.getFunctions(nullptr));
  ASSERT_TRUE(mf.getFunctions(&copy));
  const pm::Backend backend = test::ffmpegBackend();
  for (std::size_t i = 0; i < pm::FunctionCount; ++i) {
    EXPECT_NE(pm::Entry(copy, i), nullptr) << i;
    EXPECT_EQ(pm::Entry(copy, i), pm::Entry(backend.functions, i)) << i;
  }
}

struct Asked {
  static inline std::vector<std::string> names;
  static inline bool answer = true;
};

TEST(MFCanEncode, OnlyMP3AACAndWMAAskAndTheFirstAnswerStays) {
  pm::Backend backend = test::ffmpegBackend();
  backend.functions.hasEncoder = [](const char* name) {
    Asked::names.push_back(name);
    return Asked::answer;
  };
  auto mf = test::startedMF(backend);
  ASSERT_TRUE(mf);
  Asked::names.clear();
  Asked::answer = false;
  EXPECT_FALSE(mf->canEncode(AudioFormat::WAVE));
  EXPECT_FALSE(mf->canEncode(AudioFormat::Opus));
  EXPECT_FALSE(mf->canEncode(AudioFormat::OggVorbis));
  EXPECT_TRUE(Asked::names.empty());
  EXPECT_FALSE(mf->canEncode(AudioFormat::AAC));
  Asked::answer = true; // an encoder appears: the answer stays
  EXPECT_FALSE(mf->canEncode(AudioFormat::AAC));
  EXPECT_TRUE(mf->canEncode(AudioFormat::MP3));
  EXPECT_TRUE(mf->canEncode(AudioFormat::WMA));
  Asked::answer = false;
  EXPECT_TRUE(mf->canEncode(AudioFormat::MP3));
  EXPECT_EQ(Asked::names, (std::vector<std::string>{"aac", "libmp3lame", "wmav2"}));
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
  for (std::size_t i = bytes.size() / 3; i < bytes.size() / 2; i += 7) bytes[i] = static_cast<char>(0xFF);
  ByteArray damaged(bytes.data(), bytes.size());
  detail::LogRecorder recorder;
  testing::internal::CaptureStderr();
  const Wave wave = mf->decode(damaged);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
  std::size_t debug = 0;
  for (const auto& e : recorder.entries())
    debug += e.level == LogLevel::Debug && ToUTF8(e.text).find("mp3float") != std::string::npos;
  EXPECT_GT(debug, 0u);
}

} // namespace
} // namespace tlv
