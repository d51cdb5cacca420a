/*
 * Decodes Ogg Vorbis from an IReader into a Wave and encodes a Wave as stereo Vorbis to an
 * IWriter. Decoding gives the library callbacks over the reader, checks the links before any
 * sample is read, then passes 16-bit blocks through a LinkConverter into the Wave. Encoding sends
 * out the three header packets first, then feeds samples in blocks and drains the finished pages
 * after each block. VorbisFile and VorbisEncoder own the library state, so an early return clears
 * only what was started.
 */
#include "audio/OggVorbisCodec.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "audio/ReaderCallbacks.hpp"
#include "audio/WaveStretcher.hpp"
#include "core/String.hpp"
#include "services/Logger.hpp"

namespace tlv::detail {

namespace {

// At most this many samples are reserved per input byte; more samples grow the Wave.
constexpr int64 ReservePerByte = 32;
// Encoding submits up to this many samples at a time. Decoding uses half of it as a count of
// 16-bit values: 2048 values hold 1024 stereo or 2048 mono samples.
constexpr int BlockSamples = 4096;

// Follows fread: the result counts whole items, so the bytes read are divided by size, and a zero
// size has to return before that division.
size_t readCallback(void* ptr, size_t size, size_t count, void* source) {
  if (size == 0) return 0;
  return static_cast<size_t>(readerRead(*static_cast<IReader*>(source), ptr, static_cast<int64>(size * count))) / size;
}
int seekCallback(void* source, ogg_int64_t offset, int origin) {
  return readerSeek(*static_cast<IReader*>(source), offset, origin) < 0 ? -1 : 0;
}
// ov_clear calls this, but the reader belongs to the caller of decodeOggVorbis and stays open.
int closeCallback(void*) { return 0; }
long tellCallback(void* source) { return static_cast<long>(static_cast<IReader*>(source)->getPos()); }

struct VorbisFile {
  OggVorbis_File vf{};
  // Set only after a successful open; a failed one leaves nothing for ov_clear to release.
  bool open = false;
  ~VorbisFile() {
    if (open) ov_clear(&vf);
  }
};

// The encoder's library state, cleared in reverse order of its start.
struct VorbisEncoder {
  vorbis_info vi{};
  vorbis_comment vc{};
  vorbis_dsp_state vd{};
  vorbis_block vb{};
  ogg_stream_state os{};
  // Covers vd and vb together. The info and the comment need no flag because the constructor
  // starts them.
  bool dsp = false;
  bool stream = false;
  VorbisEncoder() {
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
  }
  ~VorbisEncoder() {
    if (stream) ogg_stream_clear(&os);
    if (dsp) {
      vorbis_block_clear(&vb);
      vorbis_dsp_clear(&vd);
    }
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
  }
};

// The body is attempted even after a short header write; the result is true only when both went
// out whole.
bool writePage(IWriter& writer, const ogg_page& page) {
  const auto h = static_cast<std::size_t>(page.header_len);
  const auto b = static_cast<std::size_t>(page.body_len);
  bool ok = writer.write(page.header, h) == h;
  ok = writer.write(page.body, b) == b && ok;
  return ok;
}

// Appends a link's samples to the Wave: as they are, or through a resampler from the link's
// rate to the Wave's while one is started.
class LinkConverter {
public:
  explicit LinkConverter(Wave& wave) : wave_(wave) {}
  // Builds a throwaway stretcher to learn whether resampling is possible, so that a mixed-rate
  // file is refused before decoding starts.
  bool available() const { return WaveStretcher(wave_.samplingRate()).hasInstance(); }
  bool start(uint32 from, uint32 to) {
    stretcher_.reset(from);
    if (!stretcher_.hasInstance()) return false;
    stretcher_.setParameters(1.0, 0.0, to);
    converting_ = true;
    return true;
  }
  void add(const WaveSample* samples, std::size_t count) {
    if (!converting_) {
      wave_.append(samples, count);
      return;
    }
    stretcher_.putSamples(samples, static_cast<uint32>(count), false);
    drain();
  }
  // The end of a link: a resampler gives what it still holds.
  void finish() {
    if (!converting_) return;
    // No samples and a true last argument mark the end of input, which lets drain collect the
    // tail.
    stretcher_.putSamples(nullptr, 0, true);
    drain();
    converting_ = false;
  }

private:
  void drain() {
    WaveSample out[1024];
    while (const uint32 n = stretcher_.receiveWaveSample(out, 1024)) wave_.append(out, n);
  }

  Wave& wave_;
  WaveStretcher stretcher_;
  bool converting_ = false;
};

} // namespace

Wave decodeOggVorbis(IReader& reader) {
  if (!reader.isOpened()) return {};
  VorbisFile file;
  const ov_callbacks callbacks{readCallback, seekCallback, closeCallback, tellCallback};
  // Nothing was read ahead of the library, hence the null initial buffer of length 0.
  if (ov_open_callbacks(&reader, &file.vf, nullptr, 0, callbacks) != 0) return {};
  file.open = true;
  const vorbis_info* info = ov_info(&file.vf, 0);
  if (!info) return {};
  // A chained file: every link mono or stereo; links at another rate than the first are
  // converted to it, so that none plays at the wrong speed.
  const long links = ov_streams(&file.vf);
  bool otherRates = false;
  for (long i = 0; i < links; ++i) {
    const vorbis_info* link = ov_info(&file.vf, static_cast<int>(i));
    if (!link || (link->channels != 1 && link->channels != 2)) return {};
    otherRates = otherRates || link->rate != info->rate;
  }
  // Link -1 asks for the sum over all links, each counted at its own rate.
  const ogg_int64_t total = ov_pcm_total(&file.vf, -1);
  if (total <= 0) return {};
  // Opening a chained file leaves the library past its first link.
  if (links > 1 && ov_pcm_seek(&file.vf, 0) != 0) return {};

  const uint32 rate = info->rate > 0 ? static_cast<uint32>(std::min<long>(info->rate, 0x7FFFFFFF)) : 44100u;
  Wave wave(0, rate);
  // The total comes from the file: it bounds the samples decoded, but only the input's size
  // bounds what is reserved before samples arrive.
  const int64 bound = std::max<int64>(reader.size(), 1) * ReservePerByte;
  // An input of 1000 bytes that claims 10,000,000 samples reserves only 32,000.
  wave.reserve(static_cast<std::size_t>(std::min<int64>(total, bound)));

  LinkConverter converter(wave);
  if (otherRates && !converter.available()) {
    Logger::Write(LogLevel::Fail, u"Ogg Vorbis: サンプリングレートの異なるリンクを変換できません。");
    return {};
  }
  int16 buffer[BlockSamples / 2];
  WaveSample stereo[BlockSamples / 2];
  std::size_t decoded = 0; // samples at the links' own rates
  int current = -1;
  for (;;) {
    // Both counts are at the links' own rates, so resampling does not disturb the limit. The
    // frames below are capped by room, so decoded cannot pass total and the subtraction cannot
    // wrap.
    const std::size_t room = static_cast<std::size_t>(total) - decoded;
    if (room == 0) break;
    int bitstream = 0;
    // Asks for little-endian, 16-bit, signed samples. The result is in bytes, and one call returns
    // samples of a single link.
    const long got =
        ov_read(&file.vf, reinterpret_cast<char*>(buffer), static_cast<int>(sizeof buffer), 0, 2, 1, &bitstream);
    if (got == 0) break;
    if (got < 0) return {}; // an error or a hole: nothing of the stream is kept
    const vorbis_info* link = ov_info(&file.vf, bitstream);
    if (!link || (link->channels != 1 && link->channels != 2)) return {};
    // The old link's tail must reach the Wave before the new link's first samples. Starting from
    // -1 brings the first link through here too, where finish has nothing to do.
    if (bitstream != current) {
      converter.finish();
      current = bitstream;
      if (link->rate != info->rate && (link->rate <= 0 || !converter.start(static_cast<uint32>(link->rate), rate)))
        return {};
    }
    const std::size_t channels = static_cast<std::size_t>(link->channels);
    // 4096 bytes are 4096 / (2 * 2) = 1024 stereo frames, or 2048 mono ones, which is all that
    // stereo can hold.
    const std::size_t frames = std::min(static_cast<std::size_t>(got) / (2 * channels), room);
    for (std::size_t i = 0; i < frames; ++i)
      stereo[i] = channels == 2 ? WaveSample{buffer[2 * i], buffer[2 * i + 1]} : WaveSample{buffer[i], buffer[i]};
    converter.add(stereo, frames);
    decoded += frames;
  }
  // The last link has no successor to trigger its flush.
  converter.finish();
  return wave;
}

bool encodeOggVorbis(const Wave& wave, IWriter& writer, int32 quality, const VorbisLoop& loop) {
  if (!writer.isOpened()) return false;
  // The sum is taken in 64 bits: 4,000,000,000 + 500,000,000 would wrap to 205,032,704 in 32 bits
  // and could pass the test.
  if (loop.enabled && (loop.start > wave.size() || uint64{loop.start} + loop.length > wave.size())) return false;

  VorbisEncoder e;
  // Percent becomes the library's scale, 80 giving 0.8, while 0 is mapped to -0.1 instead of 0.0.
  const float q = quality != 0 ? static_cast<float>(quality) * 0.01f : -0.1f;
  if (vorbis_encode_init_vbr(&e.vi, 2, static_cast<long>(wave.samplingRate()), q) != 0) return false;
  vorbis_comment_add_tag(&e.vc, "ENCODER", "Talvo");
  // Tags must be added before vorbis_analysis_headerout packs the comment packet.
  if (loop.enabled) {
    vorbis_comment_add_tag(&e.vc, "LOOPSTART", std::to_string(loop.start).c_str());
    vorbis_comment_add_tag(&e.vc, "LOOPLENGTH", std::to_string(loop.length).c_str());
  }
  if (vorbis_analysis_init(&e.vd, &e.vi) != 0) return false;
  vorbis_block_init(&e.vd, &e.vb);
  e.dsp = true;
  if (ogg_stream_init(&e.os, std::rand()) != 0) return false;
  e.stream = true;

  bool ok = true;
  ogg_packet header, comments, code;
  // Vorbis wants these three packets in this order. Flushing them afterwards makes the audio start
  // on a fresh page.
  vorbis_analysis_headerout(&e.vd, &e.vc, &header, &comments, &code);
  ogg_stream_packetin(&e.os, &header);
  ogg_stream_packetin(&e.os, &comments);
  ogg_stream_packetin(&e.os, &code);
  ogg_page page;
  while (ogg_stream_flush(&e.os, &page) != 0) ok = writePage(writer, page) && ok;

  bool eos = false;
  // Takes each ready block through analysis and the bitrate manager, queues the resulting packets
  // and writes the pages that fill up. A failed write stays recorded in ok; the page marked as the
  // stream's end sets eos.
  auto drain = [&] {
    while (vorbis_analysis_blockout(&e.vd, &e.vb) == 1) {
      vorbis_analysis(&e.vb, nullptr);
      vorbis_bitrate_addblock(&e.vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&e.vd, &packet) == 1) {
        ogg_stream_packetin(&e.os, &packet);
        while (!eos && ogg_stream_pageout(&e.os, &page) != 0) {
          ok = writePage(writer, page) && ok;
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
  };
  for (std::size_t pos = 0; pos < wave.size() && ok;) {
    const int n = static_cast<int>(std::min<std::size_t>(BlockSamples, wave.size() - pos));
    float** buffer = vorbis_analysis_buffer(&e.vd, BlockSamples);
    for (int i = 0; i < n; ++i) {
      // Scales 16-bit values to floats: -32768 becomes -1.0 and 16384 becomes 0.5.
      buffer[0][i] = static_cast<float>(wave[pos + i].left) * (1.0f / 32768.0f);
      buffer[1][i] = static_cast<float>(wave[pos + i].right) * (1.0f / 32768.0f);
    }
    vorbis_analysis_wrote(&e.vd, n);
    drain();
    pos += static_cast<std::size_t>(n);
  }
  // A count of 0 declares the end of input, so the library releases its remaining blocks and marks
  // the last one for the closing page.
  vorbis_analysis_wrote(&e.vd, 0);
  drain();
  return ok && eos;
}

} // namespace tlv::detail
