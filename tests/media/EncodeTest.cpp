// Encoding Waves to MP3, AAC and WMA through the save dispatch and back through Wave::Load;
// refused calls; the failure texts; and what a failed encode leaves on disk.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "audio/AudioFixtures.hpp"
#include "io/SpecialFiles.hpp"
#include "media/MediaFixtures.hpp"

namespace tlv {
namespace {

namespace pm = platform::media;

// 440 Hz at half scale on the left, 660 Hz at a quarter on the right.
Wave twoTones(double seconds, uint32 rate) {
  // The frame count is cut to a whole number: 3.0 seconds at 44100 Hz gives 132300 frames.
  Wave wave(static_cast<std::size_t>(seconds * rate), rate);
  for (std::size_t i = 0; i < wave.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    // The peaks of 16000 and 8000 fit in int16 with room to spare, so the casts cannot overflow.
    // Different levels and pitches make swapped or merged sides show up.
    wave[i] = {static_cast<int16>(16000 * std::sin(2 * std::numbers::pi * 440 * t)),
               static_cast<int16>(8000 * std::sin(2 * std::numbers::pi * 660 * t))};
  }
  return wave;
}

double rms(const Wave& w, bool left) {
  double sum = 0;
  // Leaves out the first and last tenth, where codec delay and padding would lower the level. For
  // 132300 frames the range is 13230 to 119069. A wave of fewer than two frames would give an
  // empty range and a division by zero.
  const std::size_t from = w.size() / 10, to = w.size() * 9 / 10;
  for (std::size_t i = from; i < to; ++i) {
    const double v = left ? w[i].left : w[i].right;
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(to - from));
}

std::vector<std::string> filesIn(const test::TempFolder& dir) {
  std::vector<std::string> names;
  // Walks subfolders too and lists folders as entries of their own, so a leftover temporary file
  // or a created folder shows up wherever it is.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.native()))
    names.push_back(e.path().filename().string());
  // The iterator's order is unspecified, so the names are sorted before they are compared with
  // fixed lists.
  std::sort(names.begin(), names.end());
  return names;
}

class Encode : public ::testing::Test {
protected:
  Encode()
      : engine([](TalvoEngine::Factories& f) {
          f.set<ITalvoMF>([]() -> ITalvoMF* {
            auto* mf = new CMF;
            // The result of init() is not looked at here. If the start failed, the component would
            // still be handed over, and the tests would see its operations answer empty.
            mf->init();
            return mf;
          });
        }) {}
  test::EngineScope engine;
  test::TempFolder dir;
};

TEST_F(Encode, WavesComeBackThroughLoadAtTheTablesRates) {
  struct Case {
    const char* name;
    uint32 sourceRate;
    std::int64_t bitRate; // of the stream written
    bool sizeFollows;     // the file's bytes a second follow the bit rate (ASF pads its packets)
  };
  // The source rates differ on purpose, while every file has to come back at 44100 Hz. The bit
  // rate is in bits, so quality 2 for AAC is 20000 * 8 = 160000.
  const Case cases[] = {
      {"a.m4a", 44100, 160000, true}, // quality 2: 20000 bytes a second
      {"b.mp3", 44100, 192000, true}, // quality 10
      {"c.mp3", 22050, 192000, true}, // a rate MP3 does not take at that rate: resampled to 44100
      {"d.wma", 48000, 192000, false}, {"e.m4a", 32000, 160000, true},
  };
  auto* mf = TalvoEngine::GetMF();
  ASSERT_NE(mf, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Wave source = twoTones(3.0, c.sourceRate);
    // Only the path is passed, without a format or a quality, so the bit rates in the table are
    // those of the default settings.
    ASSERT_TRUE(source.save(dir / c.name));
    const Wave back = Wave::Load(dir / c.name);
    EXPECT_EQ(back.samplingRate(), 44100u);
    // The 0.08 seconds, 3528 frames at 44100 Hz, leave room for the blocks a codec adds at either
    // end.
    EXPECT_NEAR(back.lengthSec(), 3.0, 0.08);
    // The left sine has a level of about 16000 / 1.414 = 11300 and the right about half of that,
    // so a 10 % margin also catches exchanged sides.
    EXPECT_NEAR(rms(back, true), rms(source, true), 0.1 * rms(source, true));
    EXPECT_NEAR(rms(back, false), rms(source, false), 0.1 * rms(source, false));

    const Optional<AudioMetadata> meta = mf->getAudioMetadata(dir / c.name);
    ASSERT_TRUE(meta);
    EXPECT_NEAR(static_cast<double>(meta->bitrate), static_cast<double>(c.bitRate), 0.15 * c.bitRate);
    // Divides by the length of the source, so container overhead and codec padding count towards
    // the rate. The 15 % margin has to cover them.
    const double bytesPerSecond = static_cast<double>(std::filesystem::file_size(dir.native(c.name))) / 3.0;
    if (c.sizeFollows) {
      // For 160000 bits a second this allows 20000 bytes a second, give or take 3000.
      EXPECT_NEAR(bytesPerSecond, c.bitRate / 8.0, 0.15 * c.bitRate / 8.0);
    }
  }
  // The MP3 at 192 kbit/s is constant: the stream says so exactly.
  EXPECT_EQ(mf->getAudioMetadata(dir / "b.mp3")->bitrate, 192000u);
  // Nothing but the targets is left behind.
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"a.m4a", "b.mp3", "c.mp3", "d.wma", "e.m4a"}));
}

// Loading falls back to the framework for an embedded MP3 (through a private copy) and for
// AAC and WMA files, and gets what a direct decode gets.
TEST_F(Encode, LoadingFallsBackToTheFrameworkForResourcesAndFiles) {
  auto* mf = TalvoEngine::GetMF();
  const Wave direct = mf->decodeFile(test::fixture("stereo.mp3"));
  const Wave embedded = Wave::Load(u"/401");
  ASSERT_FALSE(direct.isEmpty());
  // The sizes must match before the comparison below, which takes its length from embedded alone
  // and would read past the end of a shorter direct.
  ASSERT_EQ(embedded.size(), direct.size());
  EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), direct.begin()));
  for (const char* name : {"stereo.m4a", "stereo.wma", "surround.m4a"}) {
    const Wave loaded = Wave::Load(test::fixture(name));
    const Wave decoded = mf->decodeFile(test::fixture(name));
    ASSERT_FALSE(loaded.isEmpty()) << name;
    EXPECT_EQ(loaded.samplingRate(), decoded.samplingRate()) << name;
    // This form of std::equal takes both ends, so a difference in length counts as unequal and
    // needs no check beforehand.
    EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), decoded.begin(), decoded.end())) << name;
  }
}

TEST_F(Encode, TheMuxerFollowsTheFormatNotTheName) {
  auto* mf = TalvoEngine::GetMF();
  const Wave source = twoTones(1.0, 44100);
  ASSERT_TRUE(mf->encode(dir / "song.mp3", source, AudioFormat::AAC, 2, 10));
  // The path looks like a stream address once the folder is put before it, yet it has to be
  // treated as a plain file path. The folders it implies do not exist yet, so the encode must
  // create them; the double slash collapses to one on disk.
  ASSERT_TRUE(mf->encode(dir / "rtmp://host/live", source, AudioFormat::WMA, 2, 10));
  // An MP4 file starts with a four-byte box size followed by the type ftyp, hence offset 4.
  EXPECT_EQ(test::fileBytes(dir.native("song.mp3")).substr(4, 4), "ftyp");
  // An ASF file, the container of WMA, starts with a fixed identifier. These are its first four
  // bytes.
  EXPECT_EQ(test::fileBytes(dir.native("rtmp:/host/live")).substr(0, 4), "\x30\x26\xB2\x75");
  // Loading also has to cope with AAC sound under an .mp3 name.
  EXPECT_EQ(Wave::Load(dir / "song.mp3").samplingRate(), 44100u);
}

TEST_F(Encode, RefusedCallsCreateNothing) {
  auto* mf = TalvoEngine::GetMF();
  const Wave source = twoTones(0.5, 44100);
  test::FailLines log;
  struct Case {
    String path;
    // Points at the waves declared outside the table, which saves a copy per row. They have to
    // outlive the table.
    const Wave* wave;
    AudioFormat format;
    int32 aac, mp3;
  };
  const Wave empty;
  // Each row breaks one thing: an empty wave, an empty path, an AAC quality of 4 or -1, an MP3
  // quality of 14, or a format that this encoder does not write. The remaining arguments are
  // valid, so no other check can cause the refusal.
  const Case cases[] = {
      {dir / "a.mp3", &empty, AudioFormat::MP3, 2, 10},   {u"", &source, AudioFormat::MP3, 2, 10},
      {dir / "b.m4a", &source, AudioFormat::AAC, 4, 10},  {dir / "c.m4a", &source, AudioFormat::AAC, -1, 10},
      {dir / "d.mp3", &source, AudioFormat::MP3, 2, 14},  {dir / "e.ogg", &source, AudioFormat::OggVorbis, 2, 10},
      {dir / "f.wav", &source, AudioFormat::WAVE, 2, 10}, {dir / "g.mp3", &source, AudioFormat::Unknown, 2, 10},
  };
  for (const Case& c : cases) EXPECT_FALSE(mf->encode(c.path, *c.wave, c.format, c.aac, c.mp3)) << ToUTF8(c.path);
  EXPECT_FALSE(empty.save(dir / "h.wma"));
  // The list includes folders and temporary files, so the refusal has to come before anything is
  // created on disk.
  EXPECT_TRUE(filesIn(dir).empty());
  // Refused arguments are answered with false alone. The failure texts are kept for encodes that
  // really started.
  EXPECT_TRUE(log.lines().empty());
}

// Each failing entry gives its chain of texts, and leaves an older target as it was.
TEST_F(Encode, AFailedEncodeLogsItsChainAndKeepsTheOldTarget) {
  using Lines = std::vector<String>;
  // Without an encoder, MP3 logs all five step texts in this order and then the closing one. When
  // an encoder exists but will not open, only the closing text appears, as the "encoder refuses"
  // row shows. AAC has no step texts in either case.
  const Lines mp3Chain = {u"Failed: GetElementCount() MP3", u"Failed: GetElement() MP3",
                          u"Failed: QueryInterface() MP3",  u"Failed: MFCreateAttributes() MP3",
                          u"Failed: CopyAllItems() MP3",    u"configureAudioOutputMP3 に失敗しました。"};
  const Lines wmaChain = {u"Failed: GetElementCount() WMA", u"Failed: GetElement() WMA",
                          u"Failed: QueryInterface() WMA",  u"Failed: MFCreateAttributes() WMA",
                          u"Failed: CopyAllItems() WMA",    u"configureAudioOutputWMA に失敗しました。"};
  struct Case {
    const char* what;
    void (*spoil)(test::PatchedMedia&);
    AudioFormat format;
    Lines lines;
  };
  const Case cases[] = {
      {"no MP3 encoder", [](test::PatchedMedia& m) { m.replaced.hasEncoder = [](const char*) { return false; }; },
       AudioFormat::MP3, mp3Chain},
      {"no WMA encoder", [](test::PatchedMedia& m) { m.replaced.hasEncoder = [](const char*) { return false; }; },
       AudioFormat::WMA, wmaChain},
      {"no AAC encoder",
       [](test::PatchedMedia& m) { m.replaced.hasEncoder = [](const char*) { return false; }; },
       AudioFormat::AAC,
       {u"configureAudioOutputAAC に失敗しました。"}},
      {"encoder refuses",
       [](test::PatchedMedia& m) {
         // hasEncoder stays untouched, so the encode gets past that check and fails only when the
         // encoder is opened. A null pointer is how this entry reports failure.
         m.replaced.openAudioEncoder = [](pm::Output*, const pm::EncoderSettings&) -> pm::Encoder* { return nullptr; };
       },
       AudioFormat::MP3,
       {u"configureAudioOutputMP3 に失敗しました。"}},
      {"no muxer",
       [](test::PatchedMedia& m) {
         // A null output and a refused header are different steps, yet both end in the same
         // configureContainer text.
         m.replaced.openOutput = [](const pm::OutputIO&, const char*) -> pm::Output* { return nullptr; };
       },
       AudioFormat::AAC,
       {u"configureContainer に失敗しました。"}},
      {"header refused",
       [](test::PatchedMedia& m) { m.replaced.startOutput = [](pm::Output*) { return false; }; },
       AudioFormat::WMA,
       {u"configureContainer に失敗しました。"}},
      {"write fails",
       [](test::PatchedMedia& m) {
         // Here the container and the encoder were set up successfully, so the failure falls in
         // the writing stage and gets the encodeToFile text, as does a failed trailer.
         m.replaced.writeAudio = [](pm::Encoder*, const std::int16_t*, std::size_t) { return false; };
       },
       AudioFormat::MP3,
       {u"encodeToFile に失敗しました。"}},
      {"trailer fails",
       [](test::PatchedMedia& m) { m.replaced.finishOutput = [](pm::Output*) { return false; }; },
       AudioFormat::AAC,
       {u"encodeToFile に失敗しました。"}},
  };
  const Wave source = twoTones(0.5, 44100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::PatchedMedia media;
    c.spoil(media);
    auto mf = test::startedMF(media);
    ASSERT_TRUE(mf);
    // Written again for each row, so a row that damaged the file cannot affect the next one.
    dir.write("old.bin", "older contents");
    // Starts listening after the component has started, so only the lines of the encode are
    // compared.
    test::FailLines log;
    EXPECT_FALSE(mf->encode(dir / "old.bin", source, c.format, 2, 10));
    EXPECT_EQ(log.lines(), c.lines);
    // In the trailer row all the sound has been written before the failure. The old contents still
    // have to be there, so the target may be replaced only after the output has been finished.
    EXPECT_EQ(dir.contents("old.bin"), "older contents");
    // Also proves that a partly written temporary file is removed on each of these failure paths.
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"old.bin"});
  }
}

// What sits at the target is no file to replace: a device or FIFO stays, a file keeps its mode,
// a link keeps pointing at the file that takes the new sound.
TEST_F(Encode, TheTargetKeepsItsKindItsModeAndItsLink) {
  auto* mf = TalvoEngine::GetMF();
  const Wave source = twoTones(0.25, 44100);
  for (const test::SpecialNode& node : test::SpecialNodes) {
    SCOPED_TRACE(node.what);
    const std::string native = dir.native(std::string("node-") + (node.is == test::IsFifo ? "fifo" : "device"));
    // Some nodes cannot be made everywhere, since device nodes usually need extra privileges.
    // Those are skipped without failing the test.
    if (!node.make(native)) continue;
    test::FailLines log;
    EXPECT_FALSE(mf->encode(FromUTF8(native), source, AudioFormat::MP3, 2, 10));
    // The node must still be of its kind and not have been replaced by a regular file of the same
    // name.
    EXPECT_TRUE(node.is(native));
    const std::vector<String> lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // The first line comes from the file writer and names the path, the last from the encoder's
    // container step. Lines in between are not checked.
    EXPECT_EQ(lines.front(),
              u"BinaryWriter \"" + FromUTF8(native) + u"\" は通常のファイルではないため、書き込みません。");
    EXPECT_EQ(lines.back(), u"configureContainer に失敗しました。");
  }

  dir.write("private.m4a", "older contents");
  ASSERT_EQ(::chmod(dir.native("private.m4a").c_str(), 0600), 0);
  ASSERT_TRUE(mf->encode(dir / "private.m4a", source, AudioFormat::AAC, 2, 10));
  // A new file put in place of the old one would normally get default permissions, so the mode has
  // to be carried over explicitly.
  EXPECT_EQ(test::ModeOf(dir.native("private.m4a")), 0600u);
  EXPECT_EQ(Wave::Load(dir / "private.m4a").samplingRate(), 44100u);

  std::filesystem::create_directory(dir.native("real"));
  dir.write("real/song.mp3", "older contents");
  // The link's target is relative and is resolved from the folder that holds the link, not from
  // the working directory.
  std::filesystem::create_symlink("real/song.mp3", dir.native("song.mp3"));
  ASSERT_TRUE(mf->encode(dir / "song.mp3", source, AudioFormat::MP3, 2, 10));
  // Replacing the path itself would turn the link into a regular file and leave the old contents
  // in real/song.mp3. The two checks together rule that out.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.native("song.mp3")));
  EXPECT_GT(Wave::Load(dir / "real/song.mp3").size(), 0u);
}

} // namespace
} // namespace tlv
