// The MP3 component over files made with an MP3 encoder, and its library table.
#include <gtest/gtest.h>

#include <cstring>

#include <lame/lame.h>

#include "AudioFixtures.hpp"
#include "audio/CMP3.hpp"
#include "audio/MP3Functions.hpp"
#include "io/BinaryReader.hpp"
#include "io/TempFolder.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

// An MP3 of `frames` samples per channel; mono files carry an ID3v2 tag in front.
std::string lameMP3(int channels, int rate, int frames, bool id3) {
  lame_t lame = lame_init();
  lame_set_num_channels(lame, channels);
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  // Joint stereo lets the encoder share data between channels; the tests still expect left and
  // right to differ after decoding.
  lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(lame, 64);
  // Without the info frame the stream carries no encoder delay or padding counts, so a decoder
  // cannot trim them and the decoded length exceeds the frames put in.
  lame_set_bWriteVbrTag(lame, 0);
  if (id3) {
    id3tag_init(lame);
    id3tag_add_v2(lame);
    // Only the tag in front is written, with no ID3v1 block after the last audio frame.
    id3tag_v2_only(lame);
    id3tag_set_title(lame, "fixture");
  }
  // This has to come after all the settings and before the first encode call, since it fixes the
  // configuration.
  EXPECT_EQ(lame_init_params(lame), 0);
  // The second channel runs at twice the frequency of the first, so stereo output can be told from
  // a copied channel. The mean absolute value of a sine of 12000 is about 7600, well above the
  // 3000 the tests ask for.
  std::vector<short> pcm(static_cast<std::size_t>(frames * channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      pcm[static_cast<std::size_t>(i * channels + c)] = static_cast<short>(12000 * std::sin(0.03 * i * (c + 1)));
  // Two bytes per frame plus 100000 leaves ample room for 64 kbit/s output, the tag and the flush.
  std::vector<unsigned char> out(static_cast<std::size_t>(frames) * 2 + 100000);
  // Mono input has one short per frame, not an interleaved pair, so it takes the call with
  // separate channel pointers, both set to the same samples.
  int n = channels == 2
              ? lame_encode_buffer_interleaved(lame, pcm.data(), frames, out.data(), static_cast<int>(out.size()))
              : lame_encode_buffer(lame, pcm.data(), pcm.data(), frames, out.data(), static_cast<int>(out.size()));
  // A negative n is an error code and would also spoil the output offset used by the flush.
  EXPECT_GE(n, 0);
  // The encoder holds back samples until it can fill a frame, so the flush appends the rest after
  // the n bytes already written.
  n += lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
  lame_close(lame);
  return std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n));
}

// The length the library scans, through its own file interface.
off_t scannedLength(const std::string& path) {
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  // Stays -1 when the open or the scan fails. The scan walks the whole stream, so the length is
  // counted, not estimated from the bitrate.
  off_t length = -1;
  if (mpg123_open(h, path.c_str()) == MPG123_OK && mpg123_scan(h) == MPG123_OK) length = mpg123_length(h);
  mpg123_close(h);
  mpg123_delete(h);
  return length;
}

class MP3 : public ::testing::Test {
protected:
  // A fatal assertion here keeps the test body from running with a decoder that did not start.
  void SetUp() override { ASSERT_TRUE(mp3.init()); }
  Wave decode(const std::string& bytes) {
    ByteArray reader = test::readerOf(bytes);
    return mp3.decode(reader);
  }
  CMP3 mp3;
  test::TempFolder dir;
};

TEST_F(MP3, StereoDecodesToExactlyTheScannedLength) {
  const std::string file = lameMP3(2, 44100, 44100, false);
  // 0xFF 0xFB is the start of an MPEG-1 Layer III frame header without CRC, so the file begins
  // with audio and not with a tag.
  ASSERT_EQ(static_cast<uint8>(file[0]), 0xFF);
  ASSERT_EQ(static_cast<uint8>(file[1]), 0xFB);
  dir.write("a.mp3", file);
  const off_t length = scannedLength(dir.native("a.mp3"));
  // Longer than the 44100 samples encoded, because encoder delay and padding are decoded too.
  ASSERT_GT(length, 44100);
  const Wave wave = decode(file);
  ASSERT_EQ(wave.size(), static_cast<std::size_t>(length));
  EXPECT_EQ(wave.samplingRate(), 44100u);
  int differ = 0;
  long energy = 0;
  for (const WaveSample& s : wave) {
    differ += s.left != s.right;
    energy += std::abs(s.left);
  }
  // The wave has at least 44101 samples, so the channels must differ over a large part of it; a
  // decoder that copies one channel gives 0.
  EXPECT_GT(differ, 20000);
  EXPECT_GT(energy / static_cast<long>(wave.size()), 3000);
}

TEST_F(MP3, TaggedMonoLoadsAsEqualChannelsAtItsRate) {
  // Wave::Load takes no decoder argument, so the scope supplies one by replacing the engine's
  // factory. It has to outlive the load.
  test::EngineScope engine([](TalvoEngine::Factories& f) {
    f.set<ITalvoMP3>([]() -> ITalvoMP3* {
      auto c = std::make_unique<CMP3>();
      // The factory returns a decoder that is already started; release passes its ownership to the
      // caller.
      c->init();
      return c.release();
    });
  });
  const std::string file = lameMP3(1, 22050, 30000, true);
  ASSERT_EQ(file.substr(0, 3), "ID3");
  const FilePath path = dir.write("tagged-mono.mp3", file);
  const Wave wave = Wave::Load(path);
  // Stops here on an empty wave, which would otherwise divide by zero in the mean below.
  ASSERT_FALSE(wave.isEmpty());
  EXPECT_EQ(wave.size(), static_cast<std::size_t>(scannedLength(dir.native("tagged-mono.mp3"))));
  EXPECT_EQ(wave.samplingRate(), 22050u);
  long energy = 0;
  for (const WaveSample& s : wave) {
    ASSERT_EQ(s.left, s.right);
    energy += std::abs(s.left);
  }
  EXPECT_GT(energy / static_cast<long>(wave.size()), 3000);
}

TEST_F(MP3, AFileDecodesAsItsBytesInMemoryAndIsReadToItsEnd) {
  const std::string file = lameMP3(2, 44100, 60000, false);
  BinaryReader reader(dir.write("b.mp3", file));
  ASSERT_TRUE(reader.isOpened());
  const Wave fromFile = mp3.decode(reader);
  const Wave fromMemory = decode(file);
  // Two failed decodes would also compare equal, so one must be shown to hold samples. The size
  // check that follows keeps memcmp inside both buffers.
  ASSERT_FALSE(fromMemory.isEmpty());
  ASSERT_EQ(fromFile.size(), fromMemory.size());
  EXPECT_EQ(std::memcmp(fromFile.data(), fromMemory.data(), fromFile.size() * sizeof(WaveSample)), 0);
  EXPECT_EQ(reader.getPos(), reader.size());
}

TEST_F(MP3, AnythingElseDecodesEmpty) {
  const std::string wav = test::wavFile(1, 2, 44100, 16, std::string(4000, '\x11'));
  // Only the first 3 bytes are used below, one short of a 4-byte frame header. The tag case is a
  // complete 10-byte ID3 header announcing no content, with no audio behind it.
  const std::string frames = lameMP3(2, 44100, 10000, false);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"zero bytes", ""},
               {"a WAVE file", wav},
               {"text", std::string(5000, 'a')},
               {"an ID3 tag alone", "ID3\x03" + std::string(6, '\0')},
               {"MP3 bytes cut inside the header", frames.substr(0, 3)}};
  for (const auto& c : cases) EXPECT_TRUE(decode(c.bytes).isEmpty()) << c.name;
  // Default-constructed, so it was given no bytes at all, unlike the first case, which wraps an
  // empty string.
  ByteArray closed;
  EXPECT_TRUE(mp3.decode(closed).isEmpty());
}

// Library stand-ins: the real table with some entries changed.
int exits = 0;
int failingInit() { return MPG123_ERR; }
void countingExit() { ++exits; }

TEST(MP3Library, AMissingEntryLeavesTheComponentUnavailableAndSilent) {
  MP3Functions table = MP3Functions::Linked();
  // One missing entry is enough to make init fail, even though the rest of the table is real.
  table.info = nullptr;
  detail::LogRecorder log;
  CMP3 mp3(table);
  EXPECT_FALSE(mp3.init());
  EXPECT_FALSE(mp3.isAvailable());
  ByteArray reader = test::readerOf(std::string(100, 'x'));
  EXPECT_TRUE(mp3.decode(reader).isEmpty());
  // Being unavailable is reported through the return values alone; neither init nor decode writes
  // to the log.
  EXPECT_TRUE(log.entries().empty());
}

TEST(MP3Library, TheLibraryIsEndedOnlyWhenItStarted) {
  MP3Functions failing = MP3Functions::Linked();
  failing.init = failingInit;
  // The exit is counted here too, so a call after the failed init would be noticed.
  failing.exit = countingExit;
  MP3Functions counting = MP3Functions::Linked();
  counting.exit = countingExit;
  exits = 0;
  {
    detail::LogRecorder log;
    // Declared after the recorder and so destroyed before it. The inner block ends the component's
    // life before exits is checked.
    CMP3 mp3(failing);
    EXPECT_FALSE(mp3.init());
    EXPECT_FALSE(mp3.isAvailable());
    EXPECT_TRUE(log.entries().empty());
  }
  EXPECT_EQ(exits, 0);
  {
    detail::LogRecorder log;
    CMP3 mp3(counting);
    EXPECT_TRUE(mp3.init());
    EXPECT_TRUE(mp3.isAvailable());
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::Info);
    EXPECT_EQ(entries[0].text, u"MP3 デコーダーは libmpg123 を使用します。");
  }
  // One successful init, one exit when the component was destroyed.
  EXPECT_EQ(exits, 1);
  { CMP3 idle(counting); }
  // A component that never called init does not end the library either, so the count stays at 1.
  EXPECT_EQ(exits, 1);
}

} // namespace
} // namespace tlv
