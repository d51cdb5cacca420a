// Ogg Vorbis: files of one to six channels made with the library, our encoder's stream.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "AudioFixtures.hpp"
#include "audio/CSoundTouch.hpp"
#include "audio/OggVorbisCodec.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

// A Vorbis file of `channels` channels straight from the library; channel c carries value
// (i * 37 + c * 1000) % 20000 - 10000 scaled to full range.
std::string libraryVorbis(int channels, long rate, int frames) {
  // Setup runs in the order libvorbis needs: info, comment, analysis state, then block. Each later
  // one holds pointers into an earlier one, so teardown goes backwards.
  vorbis_info vi;
  vorbis_info_init(&vi);
  EXPECT_EQ(vorbis_encode_init_vbr(&vi, channels, rate, 0.4f), 0);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // The serial is fixed, so two of these files must not be chained to each other; links in one
  // chain need different serials.
  ogg_stream_init(&os, 1234);
  std::string out;
  ogg_packet h[3];
  // A decoder needs the three header packets before any audio. The flush after them closes their
  // last page, so audio starts on a page of its own.
  vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]);
  for (auto& p : h) ogg_stream_packetin(&os, &p);
  ogg_page og;
  auto put = [&] {
    // The page points into the stream's own buffers, which the next call on the stream may change,
    // so its bytes are copied at once.
    out.append(reinterpret_cast<char*>(og.header), og.header_len).append(reinterpret_cast<char*>(og.body), og.body_len);
  };
  while (ogg_stream_flush(&os, &og)) put();
  auto drain = [&] {
    // One write can complete several blocks or none, so this runs until the library asks for more
    // input. Blocks go through the bitrate manager, and packets come from there.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet p;
      while (vorbis_bitrate_flushpacket(&vd, &p)) {
        ogg_stream_packetin(&os, &p);
        while (ogg_stream_pageout(&os, &og)) put();
      }
    }
  };
  // 5000 frames go in as four pieces of 1024 and one of 904. Draining after each keeps the
  // library's buffer small.
  for (int at = 0; at < frames; at += 1024) {
    const int n = std::min(1024, frames - at);
    float** b = vorbis_analysis_buffer(&vd, n);
    // Half-scale sines: channel c advances 0.05 * (c + 1) radians a frame, so channel 1 has twice
    // the frequency of channel 0. Using at + i keeps the phase unbroken between pieces.
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i)
        b[c][i] = 0.5f * std::sin(0.05f * static_cast<float>(at + i) * static_cast<float>(c + 1));
    vorbis_analysis_wrote(&vd, n);
    drain();
  }
  // Writing zero frames marks the end of the stream. The library then releases its last blocks and
  // sets the final position, by which a decoder trims the result to exactly `frames`.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ogg_stream_flush(&os, &og)) put();
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::string encode(const Wave& wave, int32 quality = 60, detail::VorbisLoop loop = {}) {
  MemoryWriter writer;
  EXPECT_TRUE(detail::encodeOggVorbis(wave, writer, quality, loop));
  return test::bytesOf(writer);
}

Wave decode(const std::string& bytes) {
  ByteArray reader = test::readerOf(bytes);
  return detail::decodeOggVorbis(reader);
}

// The comments of a Vorbis file, read back through the library.
std::multimap<std::string, std::string> comments(const std::string& bytes) {
  // The whole file is handed over as the initial bytes, with no source to read more from.
  OggVorbis_File vf;
  std::multimap<std::string, std::string> out;
  if (ov_open_callbacks(nullptr, &vf, bytes.data(), static_cast<long>(bytes.size()), OV_CALLBACKS_NOCLOSE) != 0)
    return out;
  const vorbis_comment* vc = ov_comment(&vf, -1);
  for (int i = 0; i < vc->comments; ++i) {
    const std::string c(vc->user_comments[i], static_cast<std::size_t>(vc->comment_lengths[i]));
    // Splits at the first '=', so a value may contain more of them. Without any, eq + 1 wraps to 0
    // and the whole text becomes both key and value. The multimap keeps repeated tags, so a tag
    // written twice fails the comparison.
    const auto eq = c.find('=');
    out.emplace(c.substr(0, eq), c.substr(eq + 1));
  }
  ov_clear(&vf);
  return out;
}

uint32 serialOf(const std::string& bytes) {
  // The serial follows the page's 4-byte mark, version byte, flag byte and 8-byte position: 4 + 1
  // + 1 + 8 = 14. It is read in host order, which is enough for comparing two.
  uint32 s;
  std::memcpy(&s, bytes.data() + 14, 4);
  return s;
}

TEST(VorbisDecoder, MonoBecomesEqualChannelsAndMoreThanTwoChannelsAreRefused) {
  const Wave mono = decode(libraryVorbis(1, 22050, 1000));
  ASSERT_EQ(mono.size(), 1000u);
  EXPECT_EQ(mono.samplingRate(), 22050u);
  // Silence would pass the equality check too. A half-scale sine peaks near 16383 and exceeds 1000
  // in about 96 of 100 samples, so more than 500 loud ones prove that sound came through.
  int loud = 0;
  for (const WaveSample& s : mono) {
    ASSERT_EQ(s.left, s.right);
    loud += std::abs(s.left) > 1000;
  }
  EXPECT_GT(loud, 500);

  const Wave stereo = decode(libraryVorbis(2, 44100, 5000));
  ASSERT_EQ(stereo.size(), 5000u);
  int differ = 0;
  for (const WaveSample& s : stereo) differ += s.left != s.right;
  EXPECT_GT(differ, 2500);

  EXPECT_TRUE(decode(libraryVorbis(6, 48000, 3000)).isEmpty());
}

TEST(VorbisDecoder, ADamagedStreamDecodesEmpty) {
  const std::string good = encode(test::noiseWave(44100, 44100));
  ASSERT_EQ(decode(good).size(), 44100u);
  // One byte changed in a middle page fails its checksum: the page is lost, a hole.
  std::string damaged = good;
  damaged[damaged.size() / 2] ^= 0x55;
  EXPECT_TRUE(decode(damaged).isEmpty());
  // 200 bytes end before the Vorbis headers are complete; the next input has only the page mark,
  // followed by zeros.
  EXPECT_TRUE(decode(good.substr(0, 200)).isEmpty());
  EXPECT_TRUE(decode("OggS" + std::string(100, '\0')).isEmpty());
  ByteArray closed;
  EXPECT_TRUE(detail::decodeOggVorbis(closed).isEmpty());
}

TEST(VorbisCodec, EverySampleComesBackWithItsRate) {
  for (const std::size_t n : {std::size_t{1}, std::size_t{4096}, std::size_t{10000}}) {
    // A single sample fits no whole block, so getting exactly one back depends on trimming to the
    // final position.
    const Wave source = test::sineWave(n, 32000, 1000.0, 0.6);
    const Wave back = decode(encode(source));
    ASSERT_EQ(back.size(), n);
    EXPECT_EQ(back.samplingRate(), 32000u);
    if (n < 4096) continue;
    // Lossy, but close: the error stays well under the signal.
    double err = 0, sig = 0;
    for (std::size_t i = 0; i < n; ++i) {
      err += std::pow(back[i].left - source[i].left, 2) + std::pow(back[i].right - source[i].right, 2);
      sig += std::pow(source[i].left, 2) + std::pow(source[i].right, 2);
    }
    // The summed squared error must stay below 1% of the signal's energy, which is a ratio of 20
    // dB.
    EXPECT_LT(err, sig * 0.01) << n;
  }
}

TEST(VorbisDecoder, TheClaimedLengthBoundsTheWaveButOnlyTheInputBoundsTheReservation) {
  std::string file = encode(test::noiseWave(20000, 44100));
  const Wave valid = decode(file);
  ASSERT_EQ(valid.size(), 20000u);
  EXPECT_EQ(valid.capacity(), valid.size()) << "a valid file is decoded in one allocation";

  // The last page's position claims the total length. 2^40 must not turn into a huge reservation:
  // capacity is held to 32 samples per input byte. 12000 is below the real 20000, and there the
  // claim itself caps the size.
  for (const int64 claimed : {int64{1} << 40, int64{12000}}) {
    std::string patched = file;
    test::setLastGranule(patched, claimed);
    const Wave wave = decode(patched);
    EXPECT_LE(wave.capacity(), patched.size() * 32) << claimed;
    // Past the real end only the last block's untrimmed tail can appear.
    EXPECT_LE(wave.size(), std::min<std::size_t>(20000 + 2048, static_cast<std::size_t>(claimed))) << claimed;
  }
}

// Sign changes of the left channel over [from, to).
int crossings(const Wave& wave, std::size_t from, std::size_t to) {
  // Zero counts as positive, so touching zero from above is no crossing. The caller keeps `to`
  // within the Wave.
  int n = 0;
  for (std::size_t i = from + 1; i < to; ++i) n += (wave[i - 1].left < 0) != (wave[i].left < 0);
  return n;
}

TEST(VorbisDecoder, ChainedLinksComeAtTheFirstLinksRateWithTheirPitch) {
  test::EngineScope engine; // its stretcher converts the rates
  const auto sine = [](uint32 rate) { return encode(test::sineWave(rate, rate, 440.0)); }; // one second
  // Lengths are in samples at the first link's rate: a second of 8000 Hz after 44100 Hz adds
  // another 44100, making 88200. The tolerance covers what rate conversion adds or loses; with
  // equal rates it is 0. In the three-link case the middle link has another pitch, so the later
  // sine is in second 2.
  const struct {
    const char* what;
    std::string file;
    uint32 rate;
    std::size_t length;
    std::size_t tolerance;
    std::size_t sineSecond; // a second of the Wave that a link's sine fills
  } cases[] = {
      {"44100 Hz + 44100 Hz", sine(44100) + sine(44100), 44100, 88200, 0, 1},
      {"44100 Hz + 8000 Hz", sine(44100) + sine(8000), 44100, 88200, 1500, 1},
      {"8000 Hz + 44100 Hz", sine(8000) + sine(44100), 8000, 16000, 300, 1},
      {"8000 Hz + 22050 Hz mono + 8000 Hz", sine(8000) + libraryVorbis(1, 22050, 22050) + sine(8000), 8000, 24000, 300,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Wave wave = decode(c.file);
    EXPECT_EQ(wave.samplingRate(), c.rate);
    EXPECT_NEAR(static_cast<double>(wave.size()), static_cast<double>(c.length), static_cast<double>(c.tolerance));
    // The first link's sine, and a later one's away from its edges: 440 Hz, 880 sign changes a second.
    const std::size_t margin = c.rate / 10;
    // Leaving out a tenth of a second at both ends gives a 0.8 s window, hence 704 expected
    // crossings. A link copied without conversion would have the wrong pitch and miss this.
    EXPECT_NEAR(crossings(wave, margin, c.rate - margin), 880 * 0.8, 12);
    // The window below lies inside this second, so it is read only if the Wave reaches the
    // second's end.
    if (wave.size() < (c.sineSecond + 1) * c.rate) continue;
    EXPECT_NEAR(crossings(wave, c.sineSecond * c.rate + margin, (c.sineSecond + 1) * c.rate - margin), 880 * 0.8, 12);
  }
}

TEST(VorbisDecoder, LinksOfOtherRatesWithoutTheStretcherAreRefusedWithAText) {
  // The scope's factory supplies a CSoundTouch built with `none`, leaving the decoder nothing to
  // convert rates with.
  test::EngineScope engine([](TalvoEngine::Factories& f) {
    f.set<ITalvoSoundTouch>([]() -> ITalvoSoundTouch* { return new CSoundTouch(none); });
  });
  const Wave tenth = test::sineWave(4410, 44100);
  detail::LogRecorder recorder;
  EXPECT_TRUE(decode(encode(tenth) + encode(test::sineWave(800, 8000))).isEmpty());
  EXPECT_TRUE(recorder.hasText(u"Ogg Vorbis: サンプリングレートの異なるリンクを変換できません。"));
  EXPECT_EQ(decode(encode(tenth) + encode(tenth)).size(), 8820u) << "links of one rate need no stretcher";
}

TEST(VorbisEncoder, TagsTheEncoderAndTheLoop) {
  // Three seconds of silence: 3 * 44100 = 132300 frames, the limit for the loops below and in the
  // next test.
  const Wave wave(std::size_t{132300}, 44100u);
  const auto plain = comments(encode(wave));
  EXPECT_EQ(plain, (std::multimap<std::string, std::string>{{"ENCODER", "Talvo"}}));
  // 44100 + 88200 ends exactly at frame 132300, which is still allowed. So is the later loop that
  // starts at the end with length 0.
  const auto looped = comments(encode(wave, 60, {true, 44100, 88200}));
  EXPECT_EQ(looped, (std::multimap<std::string, std::string>{
                        {"ENCODER", "Talvo"}, {"LOOPLENGTH", "88200"}, {"LOOPSTART", "44100"}}));
  const auto atEnd = comments(encode(wave, 0, {true, 132300, 0}));
  EXPECT_EQ(atEnd.find("LOOPSTART")->second, "132300");
}

TEST(VorbisEncoder, RefusesALoopPastTheEndAndWritesNothing) {
  const Wave wave(std::size_t{132300}, 44100u);
  // Each loop ends past 132300: by its start alone, by 100000 + 32301 = 132301, and by 1 +
  // 0xFFFFFFFF, which wraps to 0 in 32 bits and would pass a check done in that width.
  for (const detail::VorbisLoop loop : {detail::VorbisLoop{true, 132301, 0}, detail::VorbisLoop{true, 100000, 32301},
                                        detail::VorbisLoop{true, 1, 0xFFFFFFFFu}}) {
    MemoryWriter writer;
    EXPECT_FALSE(detail::encodeOggVorbis(wave, writer, 60, loop)) << loop.start;
    EXPECT_EQ(writer.size(), 0) << loop.start;
  }
  // A second of noise needs far more than 5000 bytes, so the failing write has to reach the caller
  // as false.
  test::ShortWriter full(5000);
  EXPECT_FALSE(detail::encodeOggVorbis(test::noiseWave(44100, 44100), full, 60, {}));
  EXPECT_FALSE(detail::encodeOggVorbis(wave, full, 1000, {}));
}

TEST(VorbisEncoder, TwoEncodingsDifferInSerialAndDecodeAlike) {
  const Wave wave = test::noiseWave(20000, 44100);
  const std::string a = encode(wave);
  const std::string b = encode(wave);
  // The serial is stored in every page, so different serials make the bytes differ while the audio
  // stays equal. They also let two encodings be joined into one chain, as the linked-file tests
  // do.
  EXPECT_NE(serialOf(a), serialOf(b));
  EXPECT_NE(a, b);
  EXPECT_EQ(test::samplesOf(decode(a)), test::samplesOf(decode(b)));
}

} // namespace
} // namespace tlv
