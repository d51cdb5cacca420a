// Decoding files and readers into Waves: rates, lengths, channel handling, the mid-stream
// change of format, what is refused and what the refusals log.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "io/BinaryReader.hpp"
#include "io/ByteArray.hpp"
#include "media/MediaFixtures.hpp"

namespace tlv {
namespace {

constexpr const char16_t* OpenFailed = u"fail: MFCreateSourceReaderFromURL";
constexpr const char16_t* Unsupported = u"fail: loadFile 対応していないオーディオファイル形式です";

// Root mean square of one side over the frames from..to-1. The range must not be empty, as its
// length is the divisor, and must not run past the end of the wave.
double rms(const Wave& w, bool left, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double v = left ? w[i].left : w[i].right;
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(to - from));
}

class Decode : public ::testing::Test {
protected:
  // A fatal failure in SetUp() keeps the test body from running, so the tests use mf without
  // checking it again.
  void SetUp() override {
    mf = test::startedMF();
    ASSERT_TRUE(mf);
  }
  std::unique_ptr<CMF> mf;
  test::TempFolder dir;
};

TEST_F(Decode, EachFileGivesItsRateAndLengthOrItsText) {
  dir.write("text.mp3", "these are not the bytes of any audio file at all, only words\n");
  struct Case {
    std::string path;
    uint32 rate;
    // Lossy codecs pad the sound, so the length is a range: 44100 to 47000 allows one second plus
    // up to 2900 frames, about 66 ms. The refused files use 0 and 0, which demands an empty wave.
    std::size_t minFrames, maxFrames;
    const char16_t* text;
  };
  const Case cases[] = {
      {test::fixturePath("mono.mp3"), 44100, 44100, 47000, nullptr},
      {test::fixturePath("stereo.mp3"), 44100, 44100, 47000, nullptr},
      {test::fixturePath("stereo.m4a"), 44100, 44100, 46200, nullptr},
      {test::fixturePath("surround.m4a"), 48000, 48000, 50100, nullptr},
      {test::fixturePath("stereo.wma"), 44100, 43000, 47000, nullptr}, // whole 2048-frame blocks
      // Only the 44100 Hz half: decoding ends where the rate changes.
      {test::fixturePath("ratechange.mp3"), 44100, 44100, 47000, nullptr},
      {test::fixturePath("video.mp4"), 44100, 0, 0, Unsupported},
      {ToUTF8(dir / "text.mp3"), 44100, 0, 0, OpenFailed},
      {ToUTF8(dir / "missing.mp3"), 44100, 0, 0, OpenFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    test::FailLines log;
    const Wave wave = mf->decodeFile(FromUTF8(c.path));
    // Holds for refused files too: the empty wave they give still reports 44100 Hz.
    EXPECT_EQ(wave.samplingRate(), c.rate);
    EXPECT_GE(wave.size(), c.minFrames);
    EXPECT_LE(wave.size(), c.maxFrames);
    // A missing file also has the reader's own line before the text.
    const std::vector<String> lines = log.lines();
    // With a text, only the last line has to match. Without one, the decode must log no failure at
    // all.
    if (c.text) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), c.text);
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
}

TEST_F(Decode, MonoIsTheSameSampleOnBothSidesAsThePlainDecodeGivesIt) {
  int channels = 0, rate = 0;
  // The reference comes from a separate decode outside CMF, so the comparison below is sample for
  // sample and not against stored numbers.
  const std::vector<int16> plain = test::plainDecode(test::fixturePath("mono.mp3"), channels, rate);
  ASSERT_EQ(channels, 1);
  const Wave wave = mf->decodeFile(test::fixture("mono.mp3"));
  ASSERT_EQ(wave.size(), plain.size());
  EXPECT_EQ(wave.samplingRate(), static_cast<uint32>(rate));
  std::size_t mismatches = 0;
  // Adds at most 1 per frame and is checked once afterwards, so a broken decode gives one failure
  // with a count instead of tens of thousands of messages.
  for (std::size_t i = 0; i < plain.size(); ++i) mismatches += wave[i].left != plain[i] || wave[i].right != plain[i];
  // No pan law on the way to two channels: the sine at 1/8 scale stays near 4096 (-3 dB gives 2900).
  EXPECT_EQ(mismatches, 0u);
  // Guards the reference itself: 3700 lies between the expected peak of about 4096 and the 2900
  // that a pan law would leave, with some room for the codec's error.
  EXPECT_GT(*std::max_element(plain.begin(), plain.end()), 3700);
}

TEST_F(Decode, StereoKeepsEachSideAsDecoded) {
  int channels = 0, rate = 0;
  const std::vector<int16> plain = test::plainDecode(test::fixturePath("stereo.m4a"), channels, rate);
  ASSERT_EQ(channels, 2);
  const Wave wave = mf->decodeFile(test::fixture("stereo.m4a"));
  // The plain decode is interleaved, two samples to a frame. This length check must come first,
  // because the comparison below takes its length from plain and reads that much of the wave.
  ASSERT_EQ(wave.size() * 2, plain.size());
  // Reading the frames as a flat run of int16 relies on a frame being left then right with no
  // padding between.
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), reinterpret_cast<const int16*>(wave.data())));
  // The sides differ: 440 Hz at half scale on the left, 660 Hz at a quarter on the right.
  EXPECT_GT(rms(wave, true, 4000, 40000), 1.7 * rms(wave, false, 4000, 40000));
}

TEST_F(Decode, SurroundIsMixedDownWithTheFrontLeftToneOnTheLeft) {
  const Wave wave = mf->decodeFile(test::fixture("surround.m4a"));
  // rms() below reads up to frame 40000 without a bounds check. Starting at frame 4000 skips the
  // first 83 ms at 48 kHz, where the codec is still settling.
  ASSERT_GT(wave.size(), 40000u);
  const double left = rms(wave, true, 4000, 40000);
  const double right = rms(wave, false, 4000, 40000);
  EXPECT_GT(left, 2000.0);
  // The tone may not spill over: with the left above 2000, the right stays at least 20 times
  // weaker.
  EXPECT_LT(right, 100.0);
}

// The words fail when the source is opened, the video when its audio stream is configured. The
// default-constructed ByteArray also gives an empty wave but adds no line, which is why three
// decodes leave two texts.
TEST_F(Decode, AReaderThatNoDemuxerTakesLogsItsOwnTexts) {
  const std::string text = "plain words";
  ByteArray words(text.data(), text.size());
  test::FailLines log;
  EXPECT_TRUE(mf->decode(words).isEmpty());
  BinaryReader video(test::fixture("video.mp4"));
  EXPECT_TRUE(mf->decode(video).isEmpty());
  ByteArray closed;
  EXPECT_TRUE(mf->decode(closed).isEmpty());
  EXPECT_EQ(log.lines(),
            (std::vector<String>{u"fail: MFCreateSourceReaderFromByteStream",
                                 u"fail: configureAudioStream (対応していないオーディオフォーマットです)"}));
}

// Lists that name other files are refused, and none of the files they name is opened.
TEST_F(Decode, PlaylistsAndConcatListsOpenNothingTheyName) {
  // The named file lives in a folder of its own. The watch covers that folder's direct entries, so
  // opening the lists, which sit one level up, raises no event.
  const std::filesystem::path named = dir.native("named");
  std::filesystem::create_directory(named);
  // A real MP3, so following a list would find sound that decodes.
  std::filesystem::copy_file(test::fixturePath("stereo.mp3"), named / "a.mp3");
  const std::string target = (named / "a.mp3").string();
  const FilePath lists[] = {
      dir.write("playlist.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\n" + target +
                                    "\n#EXTINF:1.0,\nfile://" + target + "\n#EXT-X-ENDLIST\n"),
      dir.write("concat.mp3", "ffconcat version 1.0\nfile '" + target + "'\nfile 'a.mp3'\n"),
  };
  // Non-blocking, because the expected result is that no event is waiting and a blocking read
  // would then hang the test. The watch is added only after the copy, whose own access would
  // otherwise be counted.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, named.c_str(), IN_OPEN | IN_ACCESS), 0);
  for (const FilePath& list : lists) {
    SCOPED_TRACE(ToUTF8(list));
    test::FailLines log;
    EXPECT_TRUE(mf->decodeFile(list).isEmpty());
    EXPECT_EQ(log.lines(), std::vector<String>{OpenFailed});
    // The same list goes through a reader and through the metadata query as well, since each could
    // follow the names by its own route. The log was compared before this, so lines from these
    // calls do not matter.
    BinaryReader reader(list);
    EXPECT_TRUE(mf->decode(reader).isEmpty());
    EXPECT_FALSE(mf->getAudioMetadata(list));
  }
  alignas(inotify_event) char events[4096];
  const ssize_t got = ::read(watch, events, sizeof events);
  ::close(watch);
  // With no event queued the read gives -1. A positive count means that something in the folder
  // was opened or read.
  EXPECT_LE(got, 0) << "a named file was opened";
}

} // namespace
} // namespace tlv
