#include "audio/OggVorbisCodec.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "audio/ReaderCallbacks.hpp"
#include "core/String.hpp"

namespace tlv::detail {

namespace {

// At most this many samples are reserved per input byte; more samples grow the Wave.
constexpr int64 ReservePerByte = 32;
constexpr int BlockSamples = 4096;

size_t readCallback(void* ptr, size_t size, size_t count, void* source) {
  if (size == 0) return 0;
  return static_cast<size_t>(readerRead(*static_cast<IReader*>(source), ptr, static_cast<int64>(size * count))) / size;
}
int seekCallback(void* source, ogg_int64_t offset, int origin) {
  return readerSeek(*static_cast<IReader*>(source), offset, origin) < 0 ? -1 : 0;
}
int closeCallback(void*) { return 0; }
long tellCallback(void* source) { return static_cast<long>(static_cast<IReader*>(source)->getPos()); }

struct VorbisFile {
  OggVorbis_File vf{};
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

bool writePage(IWriter& writer, const ogg_page& page) {
  const auto h = static_cast<std::size_t>(page.header_len);
  const auto b = static_cast<std::size_t>(page.body_len);
  bool ok = writer.write(page.header, h) == h;
  ok = writer.write(page.body, b) == b && ok;
  return ok;
}

} // namespace

Wave decodeOggVorbis(IReader& reader) {
  if (!reader.isOpened()) return {};
  VorbisFile file;
  const ov_callbacks callbacks{readCallback, seekCallback, closeCallback, tellCallback};
  if (ov_open_callbacks(&reader, &file.vf, nullptr, 0, callbacks) != 0) return {};
  file.open = true;
  const vorbis_info* info = ov_info(&file.vf, -1);
  if (!info || (info->channels != 1 && info->channels != 2)) return {};
  const int channels = info->channels;
  const ogg_int64_t total = ov_pcm_total(&file.vf, -1);
  if (total <= 0) return {};

  Wave wave(0, info->rate > 0 ? static_cast<uint32>(std::min<long>(info->rate, 0x7FFFFFFF)) : 44100u);
  // The total comes from the file: it bounds the result, but only the input's size bounds
  // what is reserved before samples arrive.
  const int64 bound = std::max<int64>(reader.size(), 1) * ReservePerByte;
  wave.reserve(static_cast<std::size_t>(std::min<int64>(total, bound)));

  int16 buffer[BlockSamples / 2];
  for (;;) {
    const std::size_t room = static_cast<std::size_t>(total) - wave.size();
    if (room == 0) break;
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
    const int want = static_cast<int>(std::min<std::size_t>(sizeof buffer, room * frameBytes));
    int bitstream = 0;
    const long got = ov_read(&file.vf, reinterpret_cast<char*>(buffer), want, 0, 2, 1, &bitstream);
    if (got == 0) break;
    if (got < 0) return {}; // an error or a hole: nothing of the stream is kept
    const std::size_t frames = static_cast<std::size_t>(got) / frameBytes;
    if (channels == 2) {
      wave.append(reinterpret_cast<const WaveSample*>(buffer), frames);
    } else {
      for (std::size_t i = 0; i < frames; ++i) wave.push_back({buffer[i], buffer[i]});
    }
  }
  return wave;
}

bool encodeOggVorbis(const Wave& wave, IWriter& writer, int32 quality, const VorbisLoop& loop) {
  if (!writer.isOpened()) return false;
  if (loop.enabled && (loop.start > wave.size() || uint64{loop.start} + loop.length > wave.size())) return false;

  VorbisEncoder e;
  const float q = quality != 0 ? static_cast<float>(quality) * 0.01f : -0.1f;
  if (vorbis_encode_init_vbr(&e.vi, 2, static_cast<long>(wave.samplingRate()), q) != 0) return false;
  vorbis_comment_add_tag(&e.vc, "ENCODER", "Talvo");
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
  vorbis_analysis_headerout(&e.vd, &e.vc, &header, &comments, &code);
  ogg_stream_packetin(&e.os, &header);
  ogg_stream_packetin(&e.os, &comments);
  ogg_stream_packetin(&e.os, &code);
  ogg_page page;
  while (ogg_stream_flush(&e.os, &page) != 0) ok = writePage(writer, page) && ok;

  bool eos = false;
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
      buffer[0][i] = static_cast<float>(wave[pos + i].left) * (1.0f / 32768.0f);
      buffer[1][i] = static_cast<float>(wave[pos + i].right) * (1.0f / 32768.0f);
    }
    vorbis_analysis_wrote(&e.vd, n);
    drain();
    pos += static_cast<std::size_t>(n);
  }
  vorbis_analysis_wrote(&e.vd, 0);
  drain();
  return ok && eos;
}

} // namespace tlv::detail
