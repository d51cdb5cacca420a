// Loading by content, saving by format or extension, and the media framework's part in both.
#include <gtest/gtest.h>

#include <filesystem>

#include "AudioFixtures.hpp"
#include "audio/AudioFile.hpp"
#include "audio/CMP3.hpp"
#include "audio/OpusCodec.hpp"
#include "audio/WAVECodec.hpp"
#include "core/TextConversion.hpp"
#include "io/BinaryReader.hpp"
#include "io/FileBytes.hpp"
#include "io/FullDisk.hpp"
#include "io/TempFolder.hpp"
#include "media/CMF.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

constexpr const char16_t* EmbeddedMP3 = u"/301"; // tests/audio/data/tagged.mp3.txt

// The length is given because the bytes contain zeros: without it the string would end before the
// eleventh byte.
std::string asfHeader() { return std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16); }

TEST(AudioFormatFromMagic, ReadsTheLeadingBytesOnly) {
  const std::string pad(64, 'x');
  // These 28 bytes stand for the start of an Ogg page, so what a case appends begins at byte 28.
  const std::string ogg = "OggS" + std::string(24, '\0');
  // The Opus cases mark the edge of the search. After 28 bytes and 16 zeros, "Opus" fills bytes 44
  // to 47 and is found; one zero more moves its last letter to byte 48, and the file counts as
  // Vorbis. The hint is consulted only when the bytes match nothing, and of the hints tried a wav
  // name does not help.
  const struct {
    const char* name;
    std::string bytes;
    const char16_t* hint;
    AudioFormat format;
  } cases[] = {
      {"RIFF", "RIFF" + pad, u"", AudioFormat::WAVE},
      {"Ogg with Opus in the first page", ogg + "OpusHead" + pad, u"", AudioFormat::Opus},
      {"Opus ending at byte 48", ogg + std::string(16, '\0') + "Opus" + pad, u"", AudioFormat::Opus},
      {"Opus just past byte 48", ogg + std::string(17, '\0') + "Opus" + pad, u"", AudioFormat::OggVorbis},
      {"Ogg without Opus", ogg + "\x01vorbis" + pad, u"", AudioFormat::OggVorbis},
      {"Ogg of 20 bytes", "OggS" + std::string(16, 'v'), u"", AudioFormat::Unknown},
      {"15 bytes", "RIFF" + std::string(11, 'x'), u"", AudioFormat::Unknown},
      {"MP3 frame header FF FB", "\xFF\xFB" + pad, u"", AudioFormat::MP3},
      {"ID3 tag", "ID3\x04" + pad, u"", AudioFormat::MP3},
      {"MP3 frame header FF FA", "\xFF\xFA" + pad, u"", AudioFormat::Unknown},
      {"MP3 frame header FF F3", "\xFF\xF3" + pad, u"", AudioFormat::Unknown},
      {"MP4 brand mp42", std::string(4, '\0') + "ftypmp42" + pad, u"", AudioFormat::AAC},
      {"MP4 brand M4A", std::string(4, '\0') + "ftypM4A " + pad, u"", AudioFormat::AAC},
      {"MP4 brand isom", std::string(4, '\0') + "ftypisom" + pad, u"", AudioFormat::AAC},
      {"MP4 brand qt", std::string(4, '\0') + "ftypqt  " + pad, u"", AudioFormat::Unknown},
      {"ASF", asfHeader() + pad, u"", AudioFormat::WMA},
      {"ASF with one byte off", asfHeader().substr(0, 15) + "\x6D" + pad, u"", AudioFormat::Unknown},
      {"unknown bytes, mp3 hint", pad, u"song.MP3", AudioFormat::MP3},
      {"unknown bytes, m4a hint", pad, u"dir.x/song.m4a", AudioFormat::AAC},
      {"unknown bytes, wav hint", pad, u"song.wav", AudioFormat::Unknown},
      {"the bytes win over the hint", "RIFF" + pad, u"song.mp3", AudioFormat::WAVE},
  };
  for (const auto& c : cases) {
    ByteArray reader = test::readerOf(c.bytes);
    // The reader is put at the start, and must be there again afterwards, because the decoder that
    // is chosen reads the same stream from its first byte.
    reader.setPos(0);
    EXPECT_EQ(detail::audioFormatFromMagic(reader, c.hint), c.format) << c.name;
    EXPECT_EQ(reader.getPos(), 0) << c.name;
  }
  // An empty reader is Unknown in spite of the mp3 hint, unlike the 64 unknown bytes above: the
  // hint does not stand in for missing data.
  EXPECT_EQ(detail::audioFormatFromMagic(ByteArray(), u"a.mp3"), AudioFormat::Unknown);
}

TEST(AudioFormatFromExtension, ComparesTheLowerCasedExtension) {
  // The last row holds names with no extension of their own: one without a dot, one whose dot
  // belongs to the folder, and a resource path. "a.wave" shows that the whole extension must
  // match, not its beginning.
  const struct {
    const char16_t* path;
    AudioFormat format;
  } cases[] = {
      {u"a.wav", AudioFormat::WAVE},      {u"a.WAV", AudioFormat::WAVE},        {u"a.opus", AudioFormat::Opus},
      {u"a.ogg", AudioFormat::OggVorbis}, {u"a.Mp3", AudioFormat::MP3},         {u"a.m4a", AudioFormat::AAC},
      {u"a.wma", AudioFormat::WMA},       {u"a.wave", AudioFormat::Unknown},    {u"a.flac", AudioFormat::Unknown},
      {u"wav", AudioFormat::Unknown},     {u"dir.wav/a", AudioFormat::Unknown}, {u"/301", AudioFormat::Unknown}};
  for (const auto& c : cases) EXPECT_EQ(detail::audioFormatFromExtension(c.path), c.format) << ToUTF8(c.path);
}

TEST(WaveLoad, AnUnopenablePathLogsItsMessageWithThePath) {
  test::TempFolder dir;
  const FilePath path = dir / "missing.wav";
  detail::LogRecorder log;
  const Wave wave = Wave::Load(path);
  EXPECT_TRUE(wave.isEmpty());
  // A wave that failed to load still carries the default sampling rate.
  EXPECT_EQ(wave.samplingRate(), 44100u);
  // The reader reports its own failure first.
  const auto entries = log.entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().level, LogLevel::Fail);
  EXPECT_EQ(entries.back().message, MessageID{67});
  EXPECT_EQ(entries.back().text, u"Wave::Load() \"" + path + u"\" のオープンに失敗しました。");
}

TEST(WaveLoad, GoesByContentNotByName) {
  test::TempFolder dir;
  const Wave source = test::noiseWave(3000, 44100);
  MemoryWriter wav;
  ASSERT_TRUE(detail::encodeWAVE(source, wav, 1));
  const std::string wavBytes = test::bytesOf(wav);
  {
    // The engine lives only for the Opus part. The WAVE loads further down run after it has gone,
    // so they must not depend on it.
    test::EngineScope engine;
    MemoryWriter opus;
    ASSERT_TRUE(detail::encodeOpus(source, opus, 96));
    const Wave fromOgg = Wave::Load(dir.write("opus-named.ogg", test::bytesOf(opus)));
    EXPECT_EQ(fromOgg.samplingRate(), 48000u);
    // Opus decodes at 48000 Hz, so 3000 samples at 44100 Hz become about 3265. The tolerance of 20
    // allows for rounding in the resampling.
    EXPECT_NEAR(static_cast<double>(fromOgg.size()), 3000.0 * 48000 / 44100, 20.0);
  }
  EXPECT_EQ(test::samplesOf(Wave::Load(dir.write("wave-named.mp3", wavBytes))), test::samplesOf(source));
  EXPECT_EQ(test::samplesOf(Wave(dir.write("no-extension", wavBytes))), test::samplesOf(source));

  const struct {
    const char* name;
    std::string bytes;
    // Only entries that carry a message number are compared; other log lines are ignored. The AVI
    // begins like a WAVE file and is refused by that decoder with a message, while the other three
    // are not recognised as a format and add no number.
    std::vector<MessageID> messages;
  } refused[] = {
      {"15 bytes", wavBytes.substr(0, 15), {}},
      {"20 bytes of Ogg", "OggS" + std::string(16, '\0'), {}},
      {"an AVI", test::riff(test::chunk("LIST", "hdrlavih"), "AVI "), {62}},
      {"FF F3 frames", "\xFF\xF3" + std::string(100, '\x44'), {}},
  };
  for (const auto& c : refused) {
    detail::LogRecorder log;
    const Wave wave = Wave::Load(dir.write("refused", c.bytes));
    EXPECT_TRUE(wave.isEmpty()) << c.name;
    std::vector<MessageID> messages;
    for (const auto& e : log.entries())
      if (e.message) messages.push_back(*e.message);
    EXPECT_EQ(messages, c.messages) << c.name;
  }
}

TEST(WaveSave, ChoosesTheFormatFromTheArgumentOrTheExtension) {
  test::TempFolder dir;
  test::EngineScope engine;
  const Wave wave = test::noiseWave(5000, 22050);
  // Unknown as the argument leaves the choice to the extension, in either case of letters.
  // Otherwise the argument decides: "e.wav" saved as Opus holds Opus data under its wav name.
  const struct {
    const char* name;
    AudioFormat format;
    AudioFormat loadsAs;
  } cases[] = {
      {"a.WAV", AudioFormat::Unknown, AudioFormat::WAVE},  {"b.ogg", AudioFormat::Unknown, AudioFormat::OggVorbis},
      {"c.opus", AudioFormat::Unknown, AudioFormat::Opus}, {"d.bin", AudioFormat::WAVE, AudioFormat::WAVE},
      {"e.wav", AudioFormat::Opus, AudioFormat::Opus},     {"f.ogg", AudioFormat::OggVorbis, AudioFormat::OggVorbis}};
  for (const auto& c : cases) {
    const FilePath path = dir / c.name;
    ASSERT_TRUE(wave.save(path, c.format)) << c.name;
    BinaryReader reader(path);
    // The hint is empty, so the bytes written must identify the format by themselves.
    EXPECT_EQ(detail::audioFormatFromMagic(reader, u""), c.loadsAs) << c.name;
    reader.close();
    const Wave back = Wave::Load(path);
    // How much can be compared depends on the format. WAVE returns the same samples. Vorbis
    // changes the values but keeps the length. Opus comes back at 48000 Hz, so 5000 samples at
    // 22050 Hz no longer have their old count and only the rate is checked.
    if (c.loadsAs == AudioFormat::WAVE) {
      EXPECT_EQ(test::samplesOf(back), test::samplesOf(wave)) << c.name;
    } else if (c.loadsAs == AudioFormat::OggVorbis) {
      EXPECT_EQ(back.size(), wave.size()) << c.name;
    } else {
      EXPECT_EQ(back.samplingRate(), 48000u) << c.name;
    }
    EXPECT_FALSE(back.isEmpty()) << c.name;
  }
}

TEST(WaveSave, RefusesWithoutCreatingAFile) {
  test::TempFolder dir;
  const Wave wave = test::noiseWave(10, 8000);
  EXPECT_FALSE(wave.save(dir / "a.wave"));
  EXPECT_FALSE(wave.save(dir / "a.flac"));
  EXPECT_FALSE(wave.save(dir / "noext"));
  EXPECT_FALSE(Wave().save(dir / "empty.wav"));
  EXPECT_FALSE(wave.save(u""));
  // The name ends in .wav and would do by itself, but a format value that is not accepted is
  // refused and does not fall back to the extension.
  EXPECT_FALSE(wave.save(dir / "a.wav", static_cast<AudioFormat>(9)));
  // Looking at the folder covers all the refusals at once: not even an empty file may be left
  // behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir.native()));
}

TEST(WaveSave, AFailedFlushIsAFailedSave) {
  test::TempFolder folder;
  const FilePath path = folder / "full.wav";
  {
    // The 44 header bytes and 400 sample bytes stay in the writer's buffer until the close.
    test::FullDisk full;
    // So few bytes cause no write before the close, and the error appears only there. The result
    // of save must therefore include that of the close.
    EXPECT_FALSE(test::noiseWave(100, 8000).save(path, AudioFormat::WAVE));
  }
  // The same save succeeds once the full disk is out of scope, so the failure came from the disk
  // and not from the wave or the path.
  EXPECT_TRUE(test::noiseWave(100, 8000).save(path, AudioFormat::WAVE));
}

// A save the disk refuses leaves the previous sound as it was, in each format of our own.
TEST(WaveSave, AFullDiskKeepsThePreviousFile) {
  const Wave previous = test::noiseWave(4410, 44100);
  // Five seconds against a tenth of a second: 220500 samples, or 882000 bytes of 16-bit stereo, so
  // the write runs out of space well after it has begun.
  const Wave longer = test::noiseWave(5 * 44100, 44100);
  test::ForEachFullFolder([&](test::FullFolder& disk) {
    const char* const names[] = {"keep.ogg", "keep.wav"};
    std::vector<std::string> kept;
    for (const char* name : names) {
      ASSERT_TRUE(previous.save(disk / name)) << name;
      // The exact bytes are kept, since a file of the right length with damaged content would
      // otherwise pass.
      kept.push_back(disk.contents(name));
    }
    disk.fill();
    for (std::size_t i = 0; i < std::size(names); ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_FALSE(longer.save(disk / names[i]));
      EXPECT_EQ(disk.contents(names[i]), kept[i]);
    }
    EXPECT_EQ(Wave::Load(disk / "keep.wav").size(), previous.size());
    // The folder may hold just the two original names, so a failed save must also remove any
    // partial file it wrote beside them.
    EXPECT_EQ(disk.names(), std::vector<std::string>(std::begin(names), std::end(names)));
  });
}

// Media framework and MP3 stand-ins that record what reaches them.
struct MediaLog {
  std::vector<FilePath> decoded;
  // The content is copied during the call, because a temporary file may be gone by the time the
  // test looks.
  std::vector<std::string> decodedBytes;
  std::vector<std::tuple<FilePath, AudioFormat, int32, int32>> encoded;
  bool mp3Available = false;
  int mp3Decodes = 0;
  Wave answer = Wave(std::size_t{7}, 11025u);
};
MediaLog* media = nullptr;

struct MediaStandIn : CMF {
  Wave decodeFile(const FilePath& path) override {
    media->decoded.push_back(path);
    media->decodedBytes.push_back(test::readFile(ToUTF8(path)));
    return media->answer;
  }
  bool encode(const FilePath& path, const Wave&, AudioFormat format, int32 aac, int32 mp3) override {
    media->encoded.emplace_back(path, format, aac, mp3);
    return true;
  }
};
struct MP3StandIn : CMP3 {
  bool init() override { return true; }
  // Asked at the time of each load, so a test can switch the component on after the engine has
  // been built.
  bool isAvailable() const override { return media->mp3Available; }
  // The answer is an empty wave, so a fallback to the media framework could not go unnoticed: it
  // would give seven samples.
  Wave decode(IReader&) override {
    ++media->mp3Decodes;
    return {};
  }
};

class WaveMedia : public ::testing::Test {
protected:
  WaveMedia()
      : engine([](TalvoEngine::Factories& f) {
          f.set<ITalvoMF>([]() -> ITalvoMF* { return new MediaStandIn; });
          f.set<ITalvoMP3>([]() -> ITalvoMP3* { return new MP3StandIn; });
        }) {
    media = &log;
  }
  ~WaveMedia() override { media = nullptr; }
  MediaLog log;
  test::EngineScope engine;
  test::TempFolder dir;
};

TEST_F(WaveMedia, AACAndWMAFilesAreDecodedByPath) {
  const FilePath aac = dir.write("a.m4a", std::string(4, '\0') + "ftypM4A " + std::string(40, 'a'));
  // The name says nothing of the format, so this file reaches the media framework on the strength
  // of its first 16 bytes.
  const FilePath wma = dir.write("b.bin", asfHeader() + std::string(40, 'w'));
  // The MP3 component reports itself as unavailable by default, which is why this file goes to the
  // media framework as well.
  const FilePath mp3 = dir.write("c.mp3", "ID3\x03" + std::string(40, 'm'));
  for (const FilePath& path : {aac, wma, mp3}) EXPECT_EQ(Wave::Load(path).size(), 7u);
  EXPECT_EQ(log.decoded, (std::vector<FilePath>{aac, wma, mp3}));
  EXPECT_EQ(log.mp3Decodes, 0);
}

TEST_F(WaveMedia, AnEmbeddedMP3GoesThroughAPrivateCopyThatIsRemoved) {
  ASSERT_TRUE(FileSystem::IsResource(EmbeddedMP3));
  BinaryReader resource(EmbeddedMP3);
  const ByteArray expected = resource.readAll();
  resource.close();
  // The copy must be removed both when the decoder returns a sound and when it returns nothing.
  for (const bool decodes : {true, false}) {
    log.answer = decodes ? Wave(std::size_t{7}, 11025u) : Wave();
    // Both lists are emptied in each round, so that a single entry at index 0 belongs to the load
    // just made.
    log.decoded.clear();
    log.decodedBytes.clear();
    const Wave wave = Wave::Load(EmbeddedMP3);
    EXPECT_EQ(wave.size(), decodes ? 7u : 0u);
    ASSERT_EQ(log.decoded.size(), 1u);
    // The framework decodes by path and a resource has none on the disk, so it must be handed the
    // path of a real file with the same bytes.
    EXPECT_NE(log.decoded[0], EmbeddedMP3);
    EXPECT_EQ(log.decodedBytes[0], std::string(reinterpret_cast<const char*>(expected.data()), expected.size()));
    EXPECT_FALSE(std::filesystem::exists(ToUTF8(log.decoded[0]))) << "the temporary copy stays";
  }
}

TEST_F(WaveMedia, AnAvailableMP3ComponentIsTheOnlyDecoderAsked) {
  log.mp3Available = true;
  const FilePath mp3 = dir.write("c.mp3", "\xFF\xFB" + std::string(40, 'm'));
  EXPECT_TRUE(Wave::Load(mp3).isEmpty());
  EXPECT_TRUE(Wave::Load(EmbeddedMP3).isEmpty());
  // One decode for the file and one for the resource. The empty result is final in both cases: the
  // media framework is not asked afterwards.
  EXPECT_EQ(log.mp3Decodes, 2);
  EXPECT_TRUE(log.decoded.empty());
}

TEST_F(WaveMedia, MP3AACAndWMASavesGoToTheMediaFramework) {
  const Wave wave = test::noiseWave(10, 8000);
  EXPECT_TRUE(wave.save(dir / "a.mp3"));
  EXPECT_TRUE(wave.save(dir / "b.M4A"));
  // The argument overrides the extension here too, and the path is handed on unchanged with its
  // .wav ending.
  EXPECT_TRUE(wave.save(dir / "c.wav", AudioFormat::WMA));
  using E = std::tuple<FilePath, AudioFormat, int32, int32>;
  // The two numbers are the values passed on when the caller gives none; they are the same for all
  // three formats, whether or not the format uses them.
  EXPECT_EQ(log.encoded,
            (std::vector<E>{E{dir / "a.mp3", AudioFormat::MP3, 2, 10}, E{dir / "b.M4A", AudioFormat::AAC, 2, 10},
                            E{dir / "c.wav", AudioFormat::WMA, 2, 10}}));
}

TEST(WaveMediaPlaceholder, DecodesNothingAndEncodesNothingYet) {
  test::TempFolder dir;
  // No factory is replaced here, so the engine's own components answer: the load gives an empty
  // wave and the save returns false.
  test::EngineScope engine;
  EXPECT_TRUE(Wave::Load(dir.write("a.m4a", std::string(4, '\0') + "ftypM4A " + std::string(40, 'a'))).isEmpty());
  EXPECT_FALSE(test::noiseWave(10, 8000).save(dir / "a.wma"));
}

} // namespace
} // namespace tlv
