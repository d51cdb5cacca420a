// The WAVE decoder over tiny hand-written files, and the encoder's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "AudioFixtures.hpp"
#include "audio/WAVECodec.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using test::chunk;
using test::chunkSized;
using test::fmtBody;
using test::le16;
using test::le32;
using test::riff;
using test::wavFile;

std::string floats(std::initializer_list<float> values) {
  // Copies each float's 4 bytes in host order, which matches the file format on a little-endian
  // machine.
  std::string out;
  for (float f : values) out.append(reinterpret_cast<const char*>(&f), 4);
  return out;
}

std::vector<WaveSample> mono(std::initializer_list<int16> values) {
  // The decoder puts a mono value in both channels, so each expected sample is an equal pair.
  std::vector<WaveSample> out;
  for (int16 v : values) out.push_back({v, v});
  return out;
}

TEST(WAVEDecoder, DecodesEveryAcceptedLayoutAndRefusesTheRest) {
  // Eight bytes, read as two stereo frames. Rows that test the chunk layout reuse them, so a wrong
  // offset shows up as wrong values.
  const std::string pcm16 = le16(1000) + le16(static_cast<uint16>(-1000)) + le16(7) + le16(8);
  const std::vector<WaveSample> pcm16Samples = {{1000, -1000}, {7, 8}};
  const struct {
    const char* name;
    std::string bytes;
    // 8-bit values are unsigned: 0xFF gives (255 - 128) * 256 = 32512. 24-bit values are divided
    // by 256 toward zero: 0xFFFFFF is -1 and gives 0, 0x007FFF gives 127. Floats are multiplied by
    // 32767 and truncated, then wrap: 0.5 gives 16383, and 2.0 gives 65534, which is -2 in 16
    // bits.
    std::vector<WaveSample> samples;
    // Refused files give a default Wave, hence 44100 in those rows whatever their fmt chunk says.
    // An accepted file keeps its own rate even with no samples, raised to 4000 if lower.
    uint32 rate;
    // IDs in the order they were logged. Entries without an ID are left out, so an empty list
    // doesn't prove that the log stayed silent.
    std::vector<MessageID> messages;
  } cases[] = {
      {"16-bit stereo", wavFile(1, 2, 22050, 16, pcm16), pcm16Samples, 22050, {}},
      {"chunks before fmt and before data",
       riff(chunk("LIST", "INFOabcd") + chunk("fmt ", fmtBody(1, 2, 22050, 16)) + chunk("fact", "1234") +
            chunk("data", pcm16)),
       pcm16Samples,
       22050,
       {}},
      {"18-byte fmt",
       riff(chunk("fmt ", fmtBody(1, 2, 8000, 16) + le16(0)) + chunk("data", pcm16)),
       pcm16Samples,
       8000,
       {}},
      {"8-bit mono", wavFile(1, 1, 8000, 8, std::string("\x00\x80\xFF", 3)), mono({-32768, 0, 32512}), 8000, {}},
      {"8-bit stereo", wavFile(1, 2, 8000, 8, std::string("\x00\xFF", 2)), {{-32768, 32512}}, 8000, {}},
      {"16-bit mono", wavFile(1, 1, 8000, 16, le16(5) + le16(static_cast<uint16>(-6))), mono({5, -6}), 8000, {}},
      {"24-bit mono",
       wavFile(1, 1, 8000, 24, std::string("\xFF\xFF\xFF\x00\x00\x80\xFF\x7F\x00", 9)),
       mono({0, -32768, 127}),
       8000,
       {}},
      {"24-bit stereo",
       wavFile(1, 2, 8000, 24, std::string("\x00\x00\x40\x00\x00\xC0", 6)),
       {{16384, -16384}},
       8000,
       {}},
      {"float mono, wrapping beyond 1",
       wavFile(3, 1, 8000, 32, floats({1.0f, -1.0f, 0.5f, 2.0f})),
       mono({32767, -32767, 16383, -2}),
       8000,
       {}},
      {"float stereo", wavFile(3, 2, 8000, 32, floats({0.5f, -0.5f})), {{16383, -16383}}, 8000, {}},
      {"whole frames only", wavFile(1, 2, 8000, 16, pcm16 + "\x01\x02"), pcm16Samples, 8000, {}},
      {"the rate is clamped", wavFile(1, 2, 1000, 16, pcm16), pcm16Samples, 4000, {}},
      {"empty data", wavFile(1, 2, 8000, 16, ""), {}, 8000, {}},
      {"not RIFF", "RIFX" + le32(4) + "WAVE" + chunk("fmt ", fmtBody(1, 2, 8000, 16)), {}, 44100, {62}},
      {"an AVI", riff(chunk("LIST", "hdrl"), "AVI "), {}, 44100, {62}},
      {"shorter than the RIFF header", "RIFF", {}, 44100, {62}},
      {"no fmt", riff(chunk("data", pcm16)), {}, 44100, {63}},
      {"no data", riff(chunk("fmt ", fmtBody(1, 2, 8000, 16))), {}, 44100, {64}},
      {"32-bit integer", wavFile(1, 2, 8000, 32, pcm16), {}, 44100, {65, 66}},
      {"3 channels", wavFile(1, 3, 8000, 16, pcm16), {}, 44100, {65, 66}},
      {"0 channels", wavFile(1, 0, 8000, 16, pcm16), {}, 44100, {65, 66}},
      {"ends inside the fmt body", riff(chunkSized("fmt ", 16, fmtBody(1, 2, 8000, 16).substr(0, 10))), {}, 44100, {}},
      // A size of -8 as a signed number would re-read the same header for ever.
      {"a chunk size of 0xFFFFFFF8", riff(chunkSized("JUNK", 0xFFFFFFF8u, "")), {}, 44100, {63}},
      {"a chunk size past the end before data",
       riff(chunk("fmt ", fmtBody(1, 2, 8000, 16)) + chunkSized("LIST", 1000, "ab")),
       {},
       44100,
       {64}},
      // Streamed recordings leave the size at its largest value.
      {"data size 0xFFFFFFFF",
       riff(chunk("fmt ", fmtBody(1, 2, 8000, 16)) + chunkSized("data", 0xFFFFFFFFu, pcm16)),
       pcm16Samples,
       8000,
       {}},
      {"a data chunk shorter than declared",
       riff(chunk("fmt ", fmtBody(1, 2, 8000, 16)) + chunkSized("data", 400, pcm16)),
       pcm16Samples,
       8000,
       {}},
      {"an odd LIST chunk with its pad byte",
       riff(chunk("fmt ", fmtBody(1, 2, 8000, 16)) + chunk("LIST", "INFOa") + std::string(1, '\0') +
            chunk("data", pcm16)),
       pcm16Samples,
       8000,
       {}},
      {"an odd LIST chunk without its pad byte",
       riff(chunk("fmt ", fmtBody(1, 2, 8000, 16)) + chunk("LIST", "INFOa") + chunk("data", pcm16)),
       pcm16Samples,
       8000,
       {}},
      {"an odd chunk before fmt with its pad byte",
       riff(chunk("junk", "abc") + std::string(1, '\0') + chunk("fmt ", fmtBody(1, 1, 8000, 16)) +
            chunk("data", le16(9))),
       mono({9}),
       8000,
       {}},
  };
  for (const auto& c : cases) {
    // A new recorder for each row keeps one file's messages out of the next row's list.
    detail::LogRecorder log;
    ByteArray reader = test::readerOf(c.bytes);
    const Wave wave = detail::decodeWAVE(reader);
    EXPECT_EQ(test::samplesOf(wave), c.samples) << c.name;
    EXPECT_EQ(wave.samplingRate(), c.rate) << c.name;
    std::vector<MessageID> messages;
    for (const auto& e : log.entries()) {
      EXPECT_EQ(e.level, LogLevel::Fail) << c.name;
      if (e.message) messages.push_back(*e.message);
    }
    EXPECT_EQ(messages, c.messages) << c.name;
  }
}

TEST(WAVEDecoder, MessagesTellTheRefusedFormat) {
  // The payload is irrelevant, since the format is refused. The second row has an unsupported
  // value in all three fields, so the text must come from the file and not from constants.
  const struct {
    std::string bytes;
    const char16_t* details;
  } cases[] = {
      {wavFile(1, 2, 8000, 32, "abcdefgh"), u"Format ID: 1, Channels: 2, bitsWidth: 32"},
      {wavFile(85, 3, 8000, 12, "abcdefgh"), u"Format ID: 85, Channels: 3, bitsWidth: 12"},
  };
  for (const auto& c : cases) {
    detail::LogRecorder log;
    ByteArray reader = test::readerOf(c.bytes);
    EXPECT_TRUE(detail::decodeWAVE(reader).isEmpty());
    const auto entries = log.entries();
    // Stops here on a wrong count, because the next lines index both entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, u"対応していない WAVE ファイルの形式です。");
    EXPECT_EQ(entries[1].text, c.details);
  }
}

TEST(WAVEDecoder, LargeStereoAndMonoFilesDecodeAcrossConversionBlocks) {
  // 40000 frames make the decoder go through its conversion more than once; noise makes a frame
  // lost, repeated or shifted at a block edge visible.
  const Wave source = test::noiseWave(40000, 32000);
  for (const uint32 bits : {16u, 24u}) {
    for (const uint32 channels : {1u, 2u}) {
      std::string data;
      for (const WaveSample& s : source) {
        for (uint32 c = 0; c < channels; ++c) {
          const int16 v = c == 0 ? s.left : s.right;
          // Samples are little-endian, so the extra low byte goes first and the 16-bit value fills
          // the upper two. A nonzero byte shows that the decoder drops it without shifting the
          // rest.
          if (bits == 24) data += '\x5A';
          data += le16(static_cast<uint16>(v));
        }
      }
      ByteArray reader = test::readerOf(wavFile(1, channels, 32000, bits, data));
      const Wave wave = detail::decodeWAVE(reader);
      ASSERT_EQ(wave.size(), source.size());
      for (std::size_t i = 0; i < wave.size(); ++i) {
        // A mono file was written from the left channel only, so both sides are compared with it.
        const WaveSample expected = channels == 2 ? source[i] : WaveSample{source[i].left, source[i].left};
        // 24-bit values of negative numbers move toward zero by at most one step.
        ASSERT_LE(std::abs(wave[i].left - expected.left), bits == 24 ? 1 : 0) << bits << " " << channels << " " << i;
        ASSERT_LE(std::abs(wave[i].right - expected.right), bits == 24 ? 1 : 0) << bits << " " << channels << " " << i;
      }
    }
  }
}

TEST(WAVEEncoder, WritesTheCanonicalHeaderForEachSampleType) {
  // Three stereo frames take 3 * 2, 3 * 4 or 3 * 8 data bytes after a 44-byte header, which gives
  // the sizes below. Tag 1 stands for integer samples and 3 for float.
  Wave wave(std::size_t{3}, 44100u);
  wave[0] = {1, -1};
  const struct {
    int32 type;
    std::size_t size;
    uint16 tag, block, bits;
  } cases[] = {{0, 44 + 6, 1, 2, 8}, {1, 44 + 12, 1, 4, 16}, {2, 44 + 24, 3, 8, 32}};
  for (const auto& c : cases) {
    MemoryWriter writer;
    ASSERT_TRUE(detail::encodeWAVE(wave, writer, c.type)) << c.type;
    const std::string bytes = test::bytesOf(writer);
    ASSERT_EQ(bytes.size(), c.size) << c.type;
    const std::string data = bytes.substr(44);
    // The RIFF size leaves out its own 8-byte chunk header. The byte rate is the sampling rate
    // times the frame size: 44100 * 4 = 176400 for 16-bit stereo.
    const std::string expected = "RIFF" + le32(static_cast<uint32>(c.size - 8)) + "WAVE" + "fmt " + le32(16) +
                                 le16(c.tag) + le16(2) + le32(44100) + le32(44100 * c.block) + le16(c.block) +
                                 le16(c.bits) + "data" + le32(static_cast<uint32>(data.size()));
    EXPECT_EQ(bytes.substr(0, 44), expected) << c.type;
  }
  MemoryWriter pcm;
  ASSERT_TRUE(detail::encodeWAVE(wave, pcm, 1));
  // Starts at the data size field: 12 bytes, the frame {1, -1}, then two silent frames as 8 zeros.
  EXPECT_EQ(test::bytesOf(pcm).substr(40), le32(12) + le16(1) + le16(static_cast<uint16>(-1)) + std::string(8, '\0'));
}

TEST(WAVEEncoder, RefusesEmptyWavesUnknownTypesAndShortWrites) {
  MemoryWriter writer;
  EXPECT_FALSE(detail::encodeWAVE(Wave(), writer, 1));
  EXPECT_FALSE(detail::encodeWAVE(Wave(std::size_t{2}), writer, 3));
  // Both refusals have to come before the first write, or a caller would be left with a partial
  // file.
  EXPECT_EQ(writer.size(), 0);
  for (const int32 type : {0, 1, 2}) {
    // 50 bytes hold the 44-byte header but not the data: 100 frames need 200, 400 or 800 bytes
    // more. So it is the sample write that fails, and the larger limit shows that the same call
    // otherwise succeeds.
    test::ShortWriter full(50);
    EXPECT_FALSE(detail::encodeWAVE(test::noiseWave(100, 8000), full, type)) << type;
    test::ShortWriter roomy(100000);
    EXPECT_TRUE(detail::encodeWAVE(test::noiseWave(100, 8000), roomy, type)) << type;
  }
}

TEST(WAVECodec, RoundTripsEachSampleType) {
  Wave wave(std::size_t{40000}, 16000u);
  // Both ends of the range, the values around zero and some that 8 bits can't hold. The right
  // channel runs three places ahead of the left, so swapped channels would be noticed.
  const int16 values[] = {32767, 1, -1, -32768, 0, 100, -129, 12345};
  for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = {values[i % 8], values[(i + 3) % 8]};
  // Float: the writer divides by 32768 and the reader multiplies by 32767, so nonzero values
  // come back one step smaller in magnitude.
  auto viaFloat = [](int16 v) {
    // The int32 cast truncates toward zero, so 1 becomes 0.99997 and then 0.
    return static_cast<int16>(static_cast<int32>(static_cast<float>(v) / 32768.0f * 32767.0f));
  };
  // Keeps the upper 8 bits and rounds down: 12345 becomes 12288, 100 becomes 0 and -129 becomes
  // -256.
  auto via8 = [](int16 v) { return static_cast<int16>((((v + 32768) >> 8) - 128) * 256); };
  // Checks the helper against fixed numbers first, since the loop below relies on it for its
  // expected values.
  EXPECT_EQ(viaFloat(32767), 32766);
  EXPECT_EQ(viaFloat(1), 0);
  EXPECT_EQ(viaFloat(-32768), -32767);
  for (const int32 type : {0, 1, 2}) {
    MemoryWriter writer;
    ASSERT_TRUE(detail::encodeWAVE(wave, writer, type));
    ByteArray reader = writer.retrieve();
    const Wave back = detail::decodeWAVE(reader);
    ASSERT_EQ(back.size(), wave.size()) << type;
    EXPECT_EQ(back.samplingRate(), 16000u);
    for (std::size_t i = 0; i < wave.size(); ++i) {
      // Type 1 is 16-bit and must return every value unchanged; the other two go through the
      // models above.
      const auto expect = [&](int16 v) { return type == 1 ? v : type == 2 ? viaFloat(v) : via8(v); };
      ASSERT_EQ(back[i], (WaveSample{expect(wave[i].left), expect(wave[i].right)})) << type << " " << i;
    }
  }
}

} // namespace
} // namespace tlv
