// Ogg Opus: our headers and pages read back with libogg, and decoding through opusfile.
#include <gtest/gtest.h>

#include <cstring>

#include <ogg/ogg.h>
#include <opus/opus.h>
#include <opus/opus_multistream.h>

#include "AudioFixtures.hpp"
#include "audio/CSoundTouch.hpp"
#include "audio/OpusCodec.hpp"
#include "audio/WaveStretcher.hpp"

namespace tlv {
namespace {

// libogg gives a granule of -1 to a packet that is not the last to finish on its page, so only
// page-ending packets carry a usable position.
struct Packet {
  std::string bytes;
  int64 granule;
  bool bos, eos;
};

// Every packet of the stream's pages, with the granule position of the page that ends it.
std::vector<Packet> packetsOf(const std::string& file) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  // The whole file goes in at once, so the page loop below needs no refill; it ends when no
  // complete page is left or when libogg reports bytes it had to skip.
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
  std::memcpy(buffer, file.data(), file.size());
  ogg_sync_wrote(&sync, static_cast<long>(file.size()));
  ogg_stream_state stream;
  bool started = false;
  std::vector<Packet> out;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    // The stream state needs the serial number, which is first known from the first page; pages
    // with another serial are then refused by ogg_stream_pagein.
    if (!started) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      started = true;
    }
    ogg_stream_pagein(&stream, &page);
    ogg_packet p;
    // The packet points into memory owned by the stream, so its bytes are copied before the next
    // page goes in.
    while (ogg_stream_packetout(&stream, &p) == 1)
      out.push_back({std::string(reinterpret_cast<char*>(p.packet), static_cast<std::size_t>(p.bytes)), p.granulepos,
                     p.b_o_s != 0, p.e_o_s != 0});
  }
  // Without a single page the stream state was never initialised and must not be cleared.
  if (started) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return out;
}

// Little-endian, read from the highest byte down: 0x80 0xBB gives 0xBB80, which is 48000. The cast
// to uint8 keeps a byte above 0x7F from being sign-extended into the upper bits.
uint32 le(const std::string& s, std::size_t at, int bytes) {
  uint32 v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

// Asks a real stereo encoder rather than fixing a number, since the look-ahead depends on the
// linked libopus. The result counts samples at codingRate, not at 48 kHz.
int32 lookaheadAt(uint32 codingRate) {
  int streams = 0, coupled = 0, error = 0;
  unsigned char mapping[2];
  OpusMSEncoder* e = opus_multistream_surround_encoder_create(static_cast<opus_int32>(codingRate), 2, 0, &streams,
                                                              &coupled, mapping, OPUS_APPLICATION_AUDIO, &error);
  opus_int32 lookahead = 0;
  opus_multistream_encoder_ctl(e, OPUS_SET_COMPLEXITY(10));
  opus_multistream_encoder_ctl(e, OPUS_GET_LOOKAHEAD(&lookahead));
  opus_multistream_encoder_destroy(e);
  return lookahead;
}

// A failed encode is recorded but does not stop the test here, because ASSERT macros need a
// function returning void; callers check the packets they get.
std::string opusEncode(const Wave& wave, int32 kbps = 96) {
  MemoryWriter writer;
  EXPECT_TRUE(detail::encodeOpus(wave, writer, kbps));
  return test::bytesOf(writer);
}

Wave opusDecode(const std::string& bytes) {
  ByteArray reader = test::readerOf(bytes);
  return detail::decodeOpus(reader);
}

class Opus : public ::testing::Test {
protected:
  test::EngineScope engine;
};

TEST_F(Opus, TheHeadCarriesTheCodingRateAndThePreSkip) {
  // The coding rate is the lowest of the listed Opus rates that is not below the source, with
  // 48000 as the ceiling: 24001 already needs 48000, while 16000 stays as it is.
  const struct {
    uint32 rate, coding;
  } cases[] = {{192000, 48000}, {44100, 48000}, {24001, 48000}, {22050, 24000}, {16001, 24000},
               {16000, 16000},  {12000, 12000}, {8001, 12000},  {8000, 8000},   {4000, 8000}};
  for (const auto& c : cases) {
    EXPECT_EQ(detail::opusCodingRate(c.rate), c.coding) << c.rate;
    const auto packets = packetsOf(opusEncode(test::sineWave(2000, c.rate)));
    ASSERT_GE(packets.size(), 3u) << c.rate;
    const std::string& head = packets[0].bytes;
    ASSERT_EQ(head.size(), 19u);
    EXPECT_EQ(head.substr(0, 8), "OpusHead");
    EXPECT_EQ(head[8], 1);
    EXPECT_EQ(head[9], 2);
    // Pre-skip is counted at 48 kHz whatever the coding rate, so a look-ahead measured at 24000 is
    // doubled and one at 8000 is multiplied by six.
    EXPECT_EQ(le(head, 10, 2), static_cast<uint32>(48000.0 / c.coding * lookaheadAt(c.coding))) << c.rate;
    EXPECT_EQ(le(head, 12, 4), c.coding) << c.rate;
    EXPECT_EQ(le(head, 16, 2), 0u);
    EXPECT_EQ(head[18], 0);
    EXPECT_TRUE(packets[0].bos);
    EXPECT_EQ(packets[0].granule, 0);
    EXPECT_EQ(packets[1].granule, 0);
  }
}

TEST_F(Opus, TheTagsNameTheLibraryAndTheEncoder) {
  const auto packets = packetsOf(opusEncode(test::sineWave(2000, 48000)));
  ASSERT_GE(packets.size(), 2u);
  const std::string vendor = opus_get_version_string();
  // Each length is a 32-bit little-endian prefix: the vendor string, then a count of one comment,
  // then its 26 bytes.
  const std::string expected = "OpusTags" + test::le32(static_cast<uint32>(vendor.size())) + vendor + test::le32(1) +
                               test::le32(26) + "ENCODER=Talvo January 2016";
  EXPECT_EQ(packets[1].bytes, expected);
}

TEST_F(Opus, TheBitrateIsClampedTo6Through256Kbps) {
  const Wave noise = test::noiseWave(3 * 48000, 48000);
  auto audioBytes = [&](int32 kbps) {
    std::size_t n = 0;
    const auto packets = packetsOf(opusEncode(noise, kbps));
    // Packets 0 and 1 are the head and the tags; only audio counts towards the bitrate.
    for (std::size_t i = 2; i < packets.size(); ++i) n += packets[i].bytes.size();
    return static_cast<double>(n);
  };
  const double at2 = audioBytes(2), at6 = audioBytes(6), at96 = audioBytes(96), at256 = audioBytes(256),
               at500 = audioBytes(500);
  EXPECT_EQ(at2, at6);
  EXPECT_EQ(at500, at256);
  // Unconstrained VBR on noise spends about the bitrate asked.
  EXPECT_NEAR(at6, 6000 * 3 / 8.0, 6000 * 3 / 8.0 * 0.5);
  // Three seconds at 96 kbps is 96000 * 3 / 8 = 36000 bytes, give or take 10800.
  EXPECT_NEAR(at96, 96000 * 3 / 8.0, 96000 * 3 / 8.0 * 0.3);
  EXPECT_NEAR(at256, 256000 * 3 / 8.0, 256000 * 3 / 8.0 * 0.3);
}

TEST_F(Opus, AWaveComesBackAt48kHzWithItsResampledLength) {
  const struct {
    uint32 rate;
    std::size_t n;
  } cases[] = {{44100, 44100}, {48000, 30000}, {22050, 11025}};
  for (const auto& c : cases) {
    const Wave source = test::sineWave(c.n, c.rate, 440.0, 0.5);
    const Wave back = opusDecode(opusEncode(source));
    EXPECT_EQ(back.samplingRate(), 48000u);
    EXPECT_NEAR(static_cast<double>(back.size()), static_cast<double>(c.n) * 48000 / c.rate, 64.0) << c.rate;
    // A 440 Hz tone stays one: compare the level in the middle.
    double level = 0;
    // The middle half leaves out the edges, where the codec starts up and the tone breaks off.
    for (std::size_t i = back.size() / 4; i < back.size() * 3 / 4; ++i) level += std::abs(back[i].left);
    level /= static_cast<double>(back.size() / 2);
    // The mean of a rectified sine is 2/pi of its peak: 16383.5 * 0.6366 is about 10430.
    EXPECT_NEAR(level, 0.5 * 32767 * 2 / 3.14159265, 1500) << c.rate;
  }
}

TEST_F(Opus, AShortWaveIsOneFinalPacket) {
  const Wave wave = test::sineWave(100, 48000);
  // What the resampler hands the encoder for these 100 samples.
  WaveStretcher probe(48000);
  // Speed and pitch stay neutral and the output rate is 48000, so the probe shows how many samples
  // arrive; the test takes that count instead of assuming 100.
  probe.setParameters(1.0, 0.0, 48000);
  ASSERT_TRUE(probe.putSamples(wave.data(), 100, true));
  const uint32 delivered = probe.numSamples();

  const std::string file = opusEncode(wave);
  const auto packets = packetsOf(file);
  ASSERT_EQ(packets.size(), 3u);
  const uint32 preSkip = le(packets[0].bytes, 10, 2);
  EXPECT_TRUE(packets[2].eos);
  // The final granule includes the pre-skip. A decoder drops that many samples from the front and
  // cuts at the granule, which leaves exactly the delivered count.
  EXPECT_EQ(packets[2].granule, static_cast<int64>(delivered + preSkip));
  EXPECT_EQ(opusDecode(file).size(), delivered);
}

TEST_F(Opus, LongStreamsArePagedAtLeastOncePerSecond) {
  const Wave wave = test::noiseWave(5 * 44100, 44100);
  const std::string file = opusEncode(wave, 256);
  // Read pages back and check that granules grow by at most a second and a frame.
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
  std::memcpy(buffer, file.data(), file.size());
  ogg_sync_wrote(&sync, static_cast<long>(file.size()));
  ogg_page page;
  int64 last = 0;
  int pages = 0;
  int64 eosGranule = -1;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    ++pages;
    const int64 g = ogg_page_granulepos(&page);
    // A page on which no packet finishes has granule -1 and says nothing about time.
    if (g < 0) continue;
    // One second at 48 kHz plus one 20 ms frame of 960 samples, as a page can only end after a
    // whole packet.
    EXPECT_LE(g - last, 48000 + 960);
    last = g;
    if (ogg_page_eos(&page)) eosGranule = g;
  }
  ogg_sync_clear(&sync);
  // Two header pages, and at least five for audio: 240000 samples at no more than 48960 a page.
  EXPECT_GE(pages, 7);
  EXPECT_EQ(eosGranule, last);
  EXPECT_NEAR(static_cast<double>(opusDecode(file).size()), 5 * 48000.0, 64.0);
}

TEST_F(Opus, ATruncatedFileDecodesItsPrefix) {
  const std::string file = opusEncode(test::sineWave(2 * 48000, 48000));
  const Wave whole = opusDecode(file);
  // The cut loses the tail, but the samples decoded before it must match those of the whole file
  // exactly.
  const Wave prefix = opusDecode(file.substr(0, file.size() / 2));
  ASSERT_GT(prefix.size(), 0u);
  ASSERT_LT(prefix.size(), whole.size());
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), whole.begin()));
  // The first page takes 47 bytes, a 27-byte header, one segment entry and the 19-byte head, so 30
  // bytes hold no complete page.
  EXPECT_TRUE(opusDecode(file.substr(0, 30)).isEmpty());
  EXPECT_TRUE(opusDecode("OggS" + std::string(200, 'x')).isEmpty());
  ByteArray closed;
  EXPECT_TRUE(detail::decodeOpus(closed).isEmpty());
}

TEST_F(Opus, TheClaimedLengthNeverSizesTheReservation) {
  std::string file = opusEncode(test::noiseWave(48000, 48000));
  const Wave valid = opusDecode(file);
  ASSERT_GT(valid.size(), 47000u);
  EXPECT_EQ(valid.capacity(), valid.size()) << "a valid file is decoded in one allocation";
  // 2^40 samples would be about 265 days of sound, so a reservation that believed the granule
  // would be enormous.
  test::setLastGranule(file, int64{1} << 40);
  const Wave wave = opusDecode(file);
  // The bound grows with the bytes really present, 128 samples for each, and not with the claimed
  // length.
  EXPECT_LE(wave.capacity(), file.size() * 128);
  // Without the end trim the last frame and the look-ahead come along, nothing more.
  EXPECT_LE(wave.size(), valid.size() + 960 + 960);
}

TEST_F(Opus, RefusesAClosedWriterAndAShortOne) {
  // Only isOpened() differs from the base, so the empty buffer below shows that it is consulted
  // before the first write.
  class Closed : public test::ShortWriter {
  public:
    Closed() : ShortWriter(1000) {}
    bool isOpened() const override { return false; }
  } closed;
  EXPECT_FALSE(detail::encodeOpus(test::sineWave(1000, 48000), closed, 96));
  EXPECT_TRUE(closed.bytes.empty());
  test::ShortWriter shortWriter(100);
  EXPECT_FALSE(detail::encodeOpus(test::sineWave(48000, 48000), shortWriter, 96));
}

TEST(OpusWithoutStretcher, RefusesBeforeWritingAnything) {
  test::EngineScope engine([](TalvoEngine::Factories& f) {
    // The engine hands out a stretcher built with none, and encoding has to fail on it.
    f.set<ITalvoSoundTouch>([]() -> ITalvoSoundTouch* { return new CSoundTouch(none); });
  });
  MemoryWriter writer;
  EXPECT_FALSE(detail::encodeOpus(test::sineWave(1000, 44100), writer, 96));
  // A size of zero also rules out the headers: the stretcher has to prove usable before the head
  // page is written.
  EXPECT_EQ(writer.size(), 0);
}

} // namespace
} // namespace tlv
