/*
 * Decodes Ogg Opus to a 48 kHz Wave and encodes a Wave at one of the Opus coding rates, building
 * the Ogg pages by its own rules. For encoding, a WaveStretcher resamples, FrameSource cuts the
 * result into 960-sample frames padded with silence, and encodeOpus codes and pages them. Granule
 * positions count at 48 kHz whatever the coding rate, so lengths are converted between the two
 * scales. Frames are read one ahead of the packet being queued, because the last packet has to
 * carry the end mark.
 */
#include "audio/OpusCodec.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <ogg/ogg.h>
#include <opus/opus_multistream.h>
#include <opus/opusfile.h>

#include "audio/ReaderCallbacks.hpp"
#include "audio/WaveStretcher.hpp"

namespace tlv::detail {

namespace {

// At most this many samples are reserved per input byte; more samples grow the Wave.
constexpr int64 ReservePerByte = 128;
constexpr int ReadValues = 11520; // 120 ms of 48 kHz stereo
// Fixed in samples, so the duration follows the coding rate: 20 ms at 48 kHz, 40 ms at 24 kHz, 60
// ms at 16 kHz.
constexpr uint32 FrameSize = 960;
// The largest body of an Ogg page: 255 segments of 255 bytes.
constexpr int PageFill = 65025;
constexpr int32 PacketBytesPerStream = 3832;
constexpr char EncoderTag[] = "ENCODER";
constexpr char EncoderValue[] = "Talvo January 2016";

// Stores little-endian whatever the host's byte order; the vector must already reach at + 1.
void put16(std::vector<uint8>& v, std::size_t at, uint32 x) {
  v[at] = static_cast<uint8>(x);
  v[at + 1] = static_cast<uint8>(x >> 8);
}
void put32(std::vector<uint8>& v, std::size_t at, uint32 x) {
  put16(v, at, x);
  put16(v, at + 2, x >> 16);
}

// The identification packet: version 1, two channels, the pre-skip in 48 kHz samples, the coding
// rate as input rate, no gain, and mapping family 0, which needs no channel table.
std::vector<uint8> opusHead(uint32 preSkip, uint32 codingRate) {
  std::vector<uint8> head(19, 0);
  std::memcpy(head.data(), "OpusHead", 8);
  head[8] = 1;
  head[9] = 2;
  put16(head, 10, preSkip);
  put32(head, 12, codingRate);
  put16(head, 16, 0);
  head[18] = 0;
  return head;
}

std::vector<uint8> opusTags() {
  const char* vendor = opus_get_version_string();
  const auto v = static_cast<uint32>(std::strlen(vendor));
  std::vector<uint8> tags(16 + v, 0);
  std::memcpy(tags.data(), "OpusTags", 8);
  put32(tags, 8, v);
  std::memcpy(tags.data() + 12, vendor, v);
  put32(tags, 12 + v, 0);
  // The comment: its length, "TAG=value", and the count raised in place.
  const uint32 length = sizeof EncoderTag - 1 + 1 + sizeof EncoderValue - 1;
  // The text takes 7 + 1 + 18 = 26 bytes, so the packet grows by 30 with its length field.
  const std::size_t at = tags.size();
  tags.resize(at + 4 + length);
  put32(tags, at, length);
  std::memcpy(tags.data() + at + 4, EncoderTag, sizeof EncoderTag - 1);
  tags[at + 4 + sizeof EncoderTag - 1] = '=';
  // sizeof EncoderTag counts the terminator, whose place the '=' has taken, so the value lands
  // right behind it.
  std::memcpy(tags.data() + at + 4 + sizeof EncoderTag, EncoderValue, sizeof EncoderValue - 1);
  put32(tags, 12 + v, 1);
  return tags;
}

struct OpusFileCloser {
  void operator()(OggOpusFile* f) const { op_free(f); }
};
struct EncoderCloser {
  void operator()(OpusMSEncoder* e) const { opus_multistream_encoder_destroy(e); }
};
struct OggStream {
  ogg_stream_state os{};
  bool open = false;
  ~OggStream() {
    if (open) ogg_stream_clear(&os);
  }
};

// The encoder's reading side: resampled frames of up to 960 samples from the stretcher.
class FrameSource {
public:
  FrameSource(const Wave& wave, WaveStretcher& stretcher, int64 owed)
      : wave_(wave), stretcher_(stretcher), owed_(owed) {}

  // Fills in (960 stereo floats, zeros past the samples) and returns the samples given.
  uint32 read(float* in) {
    // Whatever the samples do not overwrite stays silent; both the padding and the owed look-ahead
    // rely on this.
    std::fill_n(in, FrameSize * 2, 0.0f);
    if (stretcher_.numSamples() >= FrameSize) {
      taken_ += stretcher_.receiveFloat(in, FrameSize);
      return FrameSize;
    }
    uint32 d = stretcher_.receiveFloat(in, FrameSize);
    taken_ += d;
    if (!stretcher_.isFlushed()) {
      while (d + stretcher_.numSamples() < FrameSize) {
        const auto n = static_cast<uint32>(std::min<std::size_t>(1024, wave_.size() - cursor_));
        // A Wave of 1500 samples goes in as 1024 and then 476 with last set. Without the break
        // below, a final frame that cannot be filled would keep the loop feeding empty blocks.
        const bool last = cursor_ + n == wave_.size();
        stretcher_.putSamples(wave_.data() + cursor_, n, last);
        cursor_ += n;
        if (last) break;
      }
    }
    if (d + stretcher_.numSamples() >= FrameSize) {
      const uint32 got = stretcher_.receiveFloat(in + d * 2, FrameSize - d);
      taken_ += got;
      return FrameSize;
    }
    const uint32 got = stretcher_.receiveFloat(in + d * 2, FrameSize - d);
    d += got;
    taken_ += got;
    // The encoder's look-ahead is owed as trailing silence.
    if (FrameSize - d >= owed_) {
      const auto n = static_cast<uint32>(d + owed_);
      owed_ = 0;
      return n;
    }
    // With 700 samples and 312 owed, 260 zeros fit and a full frame is reported. The next read
    // finds no samples, returns the remaining 52 and leaves nothing owed.
    owed_ -= FrameSize - d;
    return FrameSize;
  }

  // Counts only what the stretcher delivered, at the coding rate and without silence, so the final
  // granule position can give the real length.
  int64 taken() const { return taken_; }

private:
  const Wave& wave_;
  WaveStretcher& stretcher_;
  int64 owed_;
  std::size_t cursor_ = 0;
  int64 taken_ = 0;
};

} // namespace

// Picks the lowest Opus rate that is not below r, so 22050 gives 24000 and 44100 gives 48000;
// anything above 48000 also gives 48000.
uint32 opusCodingRate(uint32 r) {
  if (r > 24000) return 48000;
  if (r > 16000) return 24000;
  if (r > 12000) return 16000;
  if (r > 8000) return 12000;
  return 8000;
}

Wave decodeOpus(IReader& reader) {
  if (!reader.isOpened()) return {};
  const int64 size = std::max<int64>(0, reader.size() - reader.getPos());
  // opusfile reads from this buffer without copying it, so it is declared before of and outlives
  // it.
  std::vector<unsigned char> data(static_cast<std::size_t>(size));
  if (size > 0 && reader.read(data.data(), size) != size) return {};
  int error = 0;
  std::unique_ptr<OggOpusFile, OpusFileCloser> of(op_open_memory(data.data(), data.size(), &error));
  if (!of) return {};
  Wave wave(0, 48000);
  // The total comes from the file; only the input's size bounds the reservation.
  const ogg_int64_t total = op_pcm_total(of.get(), -1);
  if (total > 0)
    wave.reserve(static_cast<std::size_t>(std::min<int64>(total, std::max<int64>(size, 1) * ReservePerByte)));
  std::vector<opus_int16> buffer(ReadValues);
  for (;;) {
    // The capacity counts values of both channels, while the result counts samples per channel.
    const int got = op_read_stereo(of.get(), buffer.data(), ReadValues);
    if (got <= 0) break;
    wave.append(reinterpret_cast<const WaveSample*>(buffer.data()), static_cast<std::size_t>(got));
  }
  return wave;
}

bool encodeOpus(const Wave& wave, IWriter& writer, int32 kbps) {
  const int32 bitrate = std::clamp(kbps, 6, 256) * 1000;
  if (!writer.isOpened()) return false;
  const uint32 codingRate = opusCodingRate(wave.samplingRate());
  WaveStretcher stretcher(wave.samplingRate());
  // Without the resampler there is nothing to encode: refuse before writing.
  if (!stretcher.hasInstance()) return false;
  stretcher.setParameters(1.0, 0.0, codingRate);

  std::vector<uint8> tags = opusTags();
  int streams = 0;
  int coupled = 0;
  unsigned char mapping[2] = {};
  int error = 0;
  std::unique_ptr<OpusMSEncoder, EncoderCloser> encoder(opus_multistream_surround_encoder_create(
      static_cast<opus_int32>(codingRate), 2, 0, &streams, &coupled, mapping, OPUS_APPLICATION_AUDIO, &error));
  if (!encoder || error != OPUS_OK) return false;
  // streams is filled in by the creation of the encoder, so the packet buffer can only be sized
  // here.
  const opus_int32 packetCapacity = PacketBytesPerStream * streams;
  std::vector<unsigned char> packet(static_cast<std::size_t>(packetCapacity));
  opus_int32 lookahead = 0;
  OpusMSEncoder* enc = encoder.get();
  if (opus_multistream_encoder_ctl(enc, OPUS_SET_BITRATE(bitrate)) != OPUS_OK ||
      opus_multistream_encoder_ctl(enc, OPUS_SET_VBR(1)) != OPUS_OK ||
      opus_multistream_encoder_ctl(enc, OPUS_SET_VBR_CONSTRAINT(0)) != OPUS_OK ||
      opus_multistream_encoder_ctl(enc, OPUS_SET_COMPLEXITY(10)) != OPUS_OK ||
      opus_multistream_encoder_ctl(enc, OPUS_SET_PACKET_LOSS_PERC(0)) != OPUS_OK ||
      opus_multistream_encoder_ctl(enc, OPUS_SET_LSB_DEPTH(16)) != OPUS_OK ||
      opus_multistream_encoder_ctl(enc, OPUS_GET_LOOKAHEAD(&lookahead)) != OPUS_OK)
    return false;
  // The look-ahead is in samples of the coding rate: at 24 kHz, 156 of them give a pre-skip of
  // 312, and owed converts that back to 156.
  const auto preSkip = static_cast<int64>(48000.0 / codingRate * lookahead);
  const auto owed = static_cast<int64>(codingRate / 48000.0 * static_cast<double>(preSkip));

  OggStream stream;
  if (ogg_stream_init(&stream.os, std::rand()) != 0) return false;
  stream.open = true;
  ogg_stream_state* os = &stream.os;

  ogg_page page;
  int64 lastPageGranule = 0;
  // Segments queued in the Ogg stream but not yet placed on a page.
  int64 unpaged = 0;
  auto writePage = [&] {
    const auto h = static_cast<std::size_t>(page.header_len);
    const auto b = static_cast<std::size_t>(page.body_len);
    return writer.write(page.header, h) + writer.write(page.body, b) >= h + b;
  };
  auto handlePage = [&] {
    // A page on which no packet ends has no valid granule position, so the previous one is kept.
    if (ogg_page_packets(&page) != 0) lastPageGranule = ogg_page_granulepos(&page);
    // Byte 26 of an Ogg page header is its segment count.
    unpaged -= page.header[26];
    return writePage();
  };

  std::vector<uint8> head = opusHead(static_cast<uint32>(preSkip), codingRate);
  // Each header packet gets pages of its own, as Ogg Opus requires. They bypass handlePage, since
  // their segments were never added to unpaged.
  for (auto [bytes, number] : {std::pair{&head, 0}, std::pair{&tags, 1}}) {
    ogg_packet p{};
    p.packet = bytes->data();
    p.bytes = static_cast<long>(bytes->size());
    p.b_o_s = number == 0 ? 1 : 0;
    p.granulepos = 0;
    p.packetno = number;
    ogg_stream_packetin(os, &p);
    while (ogg_stream_flush(os, &page) != 0)
      if (!writePage()) return false;
  }

  FrameSource source(wave, stretcher, owed);
  std::vector<float> input(FrameSize * 2);
  // 960 samples expressed at 48 kHz: 960 per frame at a coding rate of 48000, 1920 at 24000.
  const int64 granuleStep = 46080000 / codingRate;
  int64 granule = 0;
  int64 packetNo = 2;
  bool last = source.read(input.data()) < FrameSize;
  for (;;) {
    const opus_int32 bytes = opus_multistream_encode_float(enc, input.data(), FrameSize, packet.data(), packetCapacity);
    if (bytes < 0) return false;
    granule += granuleStep;
    // Ogg ends a packet with a segment shorter than 255 bytes: 254 bytes take 1 segment, 255 take
    // 2, the second empty.
    const int64 segments = (bytes + 255) / 255;
    // Closes the current page first if this packet would otherwise be split, or if the page would
    // span more than one second. A packet of over 255 segments is split in any case.
    while ((segments <= 255 && unpaged + segments > 255) || granule - lastPageGranule > 48000) {
      if (ogg_stream_flush_fill(os, &page, PageFill) == 0) break;
      if (!handlePage()) return false;
    }
    bool nextLast = false;
    if (!last) {
      // input may be overwritten, as its frame is already encoded. A count of 0 makes the packet
      // in hand the last; a short count makes the next one the last.
      const uint32 n = source.read(input.data());
      if (n == 0)
        last = true;
      else
        nextLast = n < FrameSize;
    }
    ogg_packet p{};
    p.packet = packet.data();
    p.bytes = bytes;
    p.e_o_s = last ? 1 : 0;
    // The last position gives the real length, letting a player trim the padding: 48000 samples
    // taken at 24 kHz give 96000 + 312 = 96312 with a pre-skip of 312.
    p.granulepos =
        last ? static_cast<int64>(std::ceil(static_cast<double>(source.taken()) * 48000.0 / codingRate)) + preSkip
             : granule;
    p.packetno = packetNo++;
    ogg_stream_packetin(os, &p);
    unpaged += segments;
    for (;;) {
      // A page normally waits until it is full; the end of the stream, a full segment table or
      // more than one second forces it out.
      const int got = !last && granule - lastPageGranule <= 48000 && unpaged < 255
                          ? ogg_stream_pageout_fill(os, &page, PageFill)
                          : ogg_stream_flush_fill(os, &page, PageFill);
      if (got == 0) break;
      if (!handlePage()) return false;
    }
    if (last) break;
    last = nextLast;
  }
  return true;
}

} // namespace tlv::detail
