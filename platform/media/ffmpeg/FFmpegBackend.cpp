// The media back end over FFmpeg: demuxers limited to a few audio containers, reading and
// writing only through the caller's callbacks; decoding to 16-bit stereo, encoding from it.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "core/TextConversion.hpp"
#include "platform/media/Backend.hpp"
#include "platform/media/Player.hpp"
#include "platform/media/ffmpeg/FFmpegInput.hpp"
#include "services/Logger.hpp"

namespace tlv::platform::media {

// seekThrough casts libavformat's whence straight to SeekOrigin, with no switch in between. If one
// of these values drifted, the caller's seek would be given the wrong origin, so the build stops
// instead.
static_assert(static_cast<int>(SeekOrigin::Size) == AVSEEK_SIZE);
static_assert(static_cast<int>(SeekOrigin::Begin) == SEEK_SET && static_cast<int>(SeekOrigin::Current) == SEEK_CUR &&
              static_cast<int>(SeekOrigin::End) == SEEK_END);

namespace {

// openInput hands this list to libavformat, which compares it with the name of the demuxer it has
// probed. The entries from mov to mj2 together are the name of a single FFmpeg demuxer, so they
// belong together.
constexpr const char* AllowedDemuxers = "mp3,aac,wav,mov,mp4,m4a,3gp,3g2,mj2,asf,avi";
constexpr int IOBufferSize = 32 * 1024;

// ---- the libraries' messages ----

void logToEngine(void* avcl, int level, const char* fmt, va_list args) {
  // libavutil leaves the level filter to the callback, so without this test the detailed messages
  // would be formatted and logged too. A larger level means a less important message.
  if (level > av_log_get_level()) return;
  char line[1024];
  // While prefix is 1 the formatter can put the component's name in front of the text. It starts
  // at 1 on each call, so a message sent in several pieces can get a prefix on each piece. Text
  // past 1023 bytes is cut off.
  int prefix = 1;
  va_list copy;
  // Formatting consumes a va_list, so it works on a copy and the caller's list stays as it came.
  va_copy(copy, args);
  av_log_format_line2(avcl, level, fmt, copy, line, sizeof line, &prefix);
  va_end(copy);
  std::string_view text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  // A message made of line ends alone is empty by now and is not logged.
  if (!text.empty()) Logger::Write(LogLevel::Debug, FromUTF8(text));
}

void logNowhere(void*, int, const char*, va_list) {}

// Started once per component; the messages go nowhere once the last one has shut down.
std::mutex startLock;
// Startups not yet matched by a shutdown, guarded by startLock. The av_log callback is one for the
// whole process, so it is changed only on the steps from 0 to 1 and from 1 to 0.
int started = 0;

bool startup() {
  std::lock_guard lock(startLock);
  if (started++ == 0) av_log_set_callback(&logToEngine);
  return true;
}

// A shutdown without a matching startup is ignored, which keeps the count from going below 0.
// After two startups the first shutdown leaves 1 and logging goes on; the second reaches 0 and
// installs logNowhere.
void shutdown() {
  std::lock_guard lock(startLock);
  if (started > 0 && --started == 0) av_log_set_callback(&logNowhere);
}

// FFmpeg keeps its struct layouts stable only within a major version, and this code reads fields
// of those structs directly. A group therefore counts as present when the major versions loaded at
// run time equal those of the headers; a different minor version is accepted.
bool libraryPresent(LibraryGroup group) {
  switch (group) {
  case LibraryGroup::Codec:
    return AV_VERSION_MAJOR(avutil_version()) == LIBAVUTIL_VERSION_MAJOR &&
           AV_VERSION_MAJOR(avcodec_version()) == LIBAVCODEC_VERSION_MAJOR;
  case LibraryGroup::Format: return AV_VERSION_MAJOR(avformat_version()) == LIBAVFORMAT_VERSION_MAJOR;
  case LibraryGroup::Convert:
    return AV_VERSION_MAJOR(swresample_version()) == LIBSWRESAMPLE_VERSION_MAJOR &&
           AV_VERSION_MAJOR(swscale_version()) == LIBSWSCALE_VERSION_MAJOR;
  }
  return false;
}

bool hasEncoder(const char* name) { return name && avcodec_find_encoder_by_name(name) != nullptr; }

// ---- byte callbacks ----

template <class IO>
int64_t seekThrough(void* opaque, int64_t offset, int whence) {
  // InputIO and OutputIO both offer seek and opaque, so one template serves both. The pointer is
  // the address of the io member of the Input or Output that owns the AVIOContext.
  const IO& io = *static_cast<const IO*>(opaque);
  // AVSEEK_FORCE is a flag added on top of whence; left in, the value would match no SeekOrigin.
  // AVSEEK_SIZE passes the mask and reaches the caller as SeekOrigin::Size, which asks for the
  // length.
  return io.seek(io.opaque, offset, static_cast<SeekOrigin>(whence & ~AVSEEK_FORCE));
}

// libavformat expects AVERROR_EOF at the end rather than 0, so a read of 0 bytes is translated. A
// short positive count is passed on as it is; the library asks again for the rest.
int readThrough(void* opaque, uint8_t* dst, int size) {
  const InputIO& io = *static_cast<const InputIO*>(opaque);
  const int got = io.read(io.opaque, dst, size);
  if (got < 0) return AVERROR(EIO);
  return got == 0 ? AVERROR_EOF : got;
}

// The caller's callback takes the whole block or fails. The error returned here is kept by
// libavformat in pb->error, which the output functions below check after their own calls.
int writeThrough(void* opaque, uint8_t* src, int size) {
  const OutputIO& io = *static_cast<const OutputIO*>(opaque);
  return io.write(io.opaque, src, size) ? size : AVERROR(EIO);
}

// libavformat may replace the buffer with one of another size while it works, so the one pb holds
// now is freed, not the pointer first given to avio_alloc_context. avio_context_free does not free
// the buffer itself.
struct AvioDeleter {
  void operator()(AVIOContext* pb) const {
    if (!pb) return;
    av_freep(&pb->buffer);
    avio_context_free(&pb);
  }
};
using AvioPtr = std::unique_ptr<AVIOContext, AvioDeleter>;

// Nested opens (playlists, concat lists, external references) are refused.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

} // namespace

// ---- input ----

struct Input {
  // pb keeps a pointer to this member, so an opened Input must stay at one address; openInput puts
  // it on the heap before taking that pointer. Members are destroyed in reverse order, so io
  // outlives pb.
  InputIO io;
  AvioPtr pb;
  AVFormatContext* ctx = nullptr;
  // The body runs before the members are destroyed, so the demuxer closes while pb still exists.
  // AVFMT_FLAG_CUSTOM_IO keeps avformat_close_input from closing pb, which AvioPtr then frees. A
  // null ctx, left by a failed open, is accepted.
  ~Input() { avformat_close_input(&ctx); }
};

namespace {

// Both callbacks are required. The unique_ptr holds the half-built Input, so an early return frees
// what exists so far; on success the caller owns the result and gives it back through closeInput.
Input* openInput(const InputIO& io) {
  if (!io.read || !io.seek) return nullptr;
  auto input = std::make_unique<Input>();
  input->io = io;
  auto* buffer = static_cast<uint8_t*>(av_malloc(IOBufferSize));
  if (!buffer) return nullptr;
  input->pb.reset(
      avio_alloc_context(buffer, IOBufferSize, 0, &input->io, &readThrough, nullptr, &seekThrough<InputIO>));
  // The buffer belongs to the AVIOContext only once that exists, so here it has to be freed by
  // hand.
  if (!input->pb) {
    av_free(buffer);
    return nullptr;
  }
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) return nullptr;
  ctx->pb = input->pb.get();
  ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
  // libavformat frees both lists together with the context, so they must be allocated copies and
  // not string literals.
  ctx->format_whitelist = av_strdup(AllowedDemuxers);
  ctx->protocol_whitelist = av_strdup("none");
  ctx->io_open = &refuseNestedOpen;
  // avformat_open_input frees the context when it fails.
  if (avformat_open_input(&ctx, "", nullptr, nullptr) < 0) return nullptr;
  // Stored only now: after a failed open the context is already freed, and ~Input would free it a
  // second time.
  input->ctx = ctx;
  return input.release();
}

void closeInput(Input* input) { delete input; }

} // namespace

Input* OpenFFmpegInput(const InputIO& io) { return openInput(io); }
AVFormatContext* FormatContextOf(Input* input) { return input ? input->ctx : nullptr; }
void CloseFFmpegInput(Input* input) { closeInput(input); }

namespace {

// readInfo and openAudioDecoder both choose the stream here, so the bit rate and duration reported
// belong to the stream that is decoded. Returns -1 when there is no audio.
int firstAudioStream(const AVFormatContext* ctx) {
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return static_cast<int>(i);
  return -1;
}

// av_dict_get goes on after the entry it is given, so passing e back walks the dictionary until
// null. Tags are appended without a search for duplicates: a title in both the container and the
// stream is listed twice, the container's first.
void appendTags(const AVDictionary* dict, MediaInfo& info) {
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) info.tags.emplace_back(e->key, e->value);
}

// info is reset only after the streams have been probed, so a failed probe leaves it untouched.
// Packets read while probing are kept by libavformat and still come out of av_read_frame later.
bool readInfo(Input* input, MediaInfo& info) {
  if (!input) return false;
  AVFormatContext* ctx = input->ctx;
  if (avformat_find_stream_info(ctx, nullptr) < 0) return false;
  info = MediaInfo{};
  appendTags(ctx->metadata, info);
  const int audio = firstAudioStream(ctx);
  if (audio >= 0) {
    const AVStream* st = ctx->streams[audio];
    appendTags(st->metadata, info);
    info.bitRate = st->codecpar->bit_rate;
    // Stream durations count in the stream's own time base: 441000 units of 1/44100 s become
    // 10000000 microseconds.
    if (st->duration != AV_NOPTS_VALUE)
      info.durationUs = av_rescale_q(st->duration, st->time_base, AVRational{1, 1000000});
  }
  if (info.bitRate <= 0) info.bitRate = ctx->bit_rate;
  // The container's duration fills in where the stream gave none. It is already in microseconds,
  // the unit of AV_TIME_BASE, so it needs no rescaling.
  if (info.durationUs < 0 && ctx->duration != AV_NOPTS_VALUE) info.durationUs = ctx->duration;
  return true;
}

// ---- sample conversion ----

struct SwrDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

} // namespace

// ---- decoding ----

struct Decoder {
  // Not owned. Packets are read from its context, so the Input must stay open as long as the
  // Decoder is in use.
  Input* input = nullptr;
  int stream = -1;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // Set when av_read_frame first fails. From then on nextPacket reads no more packets and only
  // collects what the decoder still holds.
  bool draining = false;
  // The first decoded frame fixes firstRate and firstLayout; receiveFrames measures later frames
  // against them.
  bool haveFirst = false;
  int firstRate = 0;
  AVChannelLayout firstLayout{};
  SwrPtr convert;
  // The sample format that convert was built for; -1 is no real format.
  int convertFormat = -1;
  ~Decoder() {
    av_channel_layout_uninit(&firstLayout);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
  }
};

namespace {

// Succeeds only when the first audio stream has a decoder that opens. info is filled at the end
// from the opened codec, so a failure leaves it alone; the rate of the frames themselves is
// reported later by readAudio.
Decoder* openAudioDecoder(Input* input, AudioStreamInfo& info) {
  if (!input) return nullptr;
  AVFormatContext* ctx = input->ctx;
  const int stream = firstAudioStream(ctx);
  if (stream < 0) return nullptr;
  const AVCodecParameters* par = ctx->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return nullptr;
  auto d = std::make_unique<Decoder>();
  d->input = input;
  d->stream = stream;
  d->codec = avcodec_alloc_context3(codec);
  d->packet = av_packet_alloc();
  d->frame = av_frame_alloc();
  if (!d->codec || !d->packet || !d->frame) return nullptr;
  if (avcodec_parameters_to_context(d->codec, par) < 0) return nullptr;
  // The decoder needs the unit of the packet timestamps to correct them when it trims samples.
  d->codec->pkt_timebase = ctx->streams[stream]->time_base;
  if (avcodec_open2(d->codec, codec, nullptr) < 0) return nullptr;
  // This changes the shared Input: the demuxer may now drop the packets of the other streams
  // early. nextPacket still compares the stream index.
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    if (static_cast<int>(i) != stream) ctx->streams[i]->discard = AVDISCARD_ALL;
  info.samplingRate = d->codec->sample_rate;
  info.channels = d->codec->ch_layout.nb_channels;
  return d.release();
}

void closeAudioDecoder(Decoder* d) { delete d; }

// False when the frame cannot be converted. Mono and stereo change only their sample format;
// mono then goes to both sides as it is. More channels are mixed down to stereo.
bool appendFrame(Decoder& d, const AVFrame* f, std::vector<int16_t>& out) {
  const int channels = f->ch_layout.nb_channels;
  const int n = f->nb_samples;
  if (n <= 0) return true;
  if (channels < 1) return false;
  // The converter is kept from frame to frame. Only the sample format is compared, because
  // receiveFrames has already turned away a frame whose rate or layout differs from the first.
  if (!d.convert || d.convertFormat != f->format) {
    SwrContext* swr = nullptr;
    AVChannelLayout target = AV_CHANNEL_LAYOUT_STEREO;
    // For one or two channels the target is the frame's own layout, so swresample has nothing to
    // mix and changes only the sample format.
    if (channels <= 2 && av_channel_layout_copy(&target, &f->ch_layout) < 0) return false;
    const int r = swr_alloc_set_opts2(&swr, &target, AV_SAMPLE_FMT_S16, f->sample_rate,
                                      const_cast<AVChannelLayout*>(&f->ch_layout),
                                      static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&target);
    if (r < 0) return false;
    d.convert.reset(swr);
    if (swr_init(swr) < 0) return false;
    d.convertFormat = f->format;
  }
  const std::size_t at = out.size();
  // Makes room for n stereo pairs first, since growing the vector can move its storage; dst is
  // taken afterwards. The size is cut back below to what was really converted.
  out.resize(at + 2 * static_cast<std::size_t>(n));
  int16_t* dst = out.data() + at;
  // Mono is converted into the second half of its room, then spread from the front.
  int16_t* converted = channels == 1 ? dst + n : dst;
  uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(converted)};
  const int got = swr_convert(d.convert.get(), planes, n, const_cast<const uint8_t**>(f->extended_data), n);
  if (got < 0) return false;
  // With n = 4 the mono samples lie at dst[4] to dst[7]. Step 0 reads 4 and writes 0 and 1; step 2
  // reads 6 and writes 4 and 5; step 3 reads 7 and writes 6 and 7. Writing never overtakes the
  // samples still to be read.
  if (channels == 1)
    for (int i = 0; i < got; ++i) dst[2 * i] = dst[2 * i + 1] = converted[i];
  out.resize(at + 2 * static_cast<std::size_t>(got));
  return true;
}

// Takes every frame the decoder has ready.
ReadStatus receiveFrames(Decoder& d, std::vector<int16_t>& out) {
  for (;;) {
    const int r = avcodec_receive_frame(d.codec, d.frame);
    // The decoder wants another packet, the normal end of a batch. Samples can therefore be
    // returned with nothing appended to out.
    if (r == AVERROR(EAGAIN)) return ReadStatus::Samples;
    if (r == AVERROR_EOF) return ReadStatus::End;
    if (r < 0) return ReadStatus::Failed;
    const AVFrame* f = d.frame;
    if (!d.haveFirst) {
      d.haveFirst = true;
      d.firstRate = f->sample_rate;
      if (av_channel_layout_copy(&d.firstLayout, &f->ch_layout) < 0) return ReadStatus::Failed;
    } else if (f->sample_rate != d.firstRate || av_channel_layout_compare(&f->ch_layout, &d.firstLayout) != 0) {
      // What was appended before the change stays in out, but this frame is dropped.
      av_frame_unref(d.frame);
      return ReadStatus::FormatChanged;
    }
    const bool ok = appendFrame(d, f, out);
    av_frame_unref(d.frame);
    if (!ok) return ReadStatus::Failed;
  }
}

ReadStatus nextPacket(Decoder& dd, std::vector<int16_t>& out) {
  Decoder* d = &dd;
  if (d->draining) return receiveFrames(*d, out);
  // Packets of other streams are skipped here; the first packet of the chosen stream ends the
  // call, so one call decodes one packet.
  for (;;) {
    const int r = av_read_frame(d->input->ctx, d->packet);
    if (r < 0) {
      // The end (or a damaged tail): drain what the decoder holds.
      d->draining = true;
      if (avcodec_send_packet(d->codec, nullptr) < 0) return ReadStatus::End;
      return receiveFrames(*d, out);
    }
    if (d->packet->stream_index != d->stream) {
      av_packet_unref(d->packet);
      continue;
    }
    const int sent = avcodec_send_packet(d->codec, d->packet);
    // avcodec_send_packet takes its own reference to the data, so the packet can be released
    // before its result is judged.
    av_packet_unref(d->packet);
    // A packet the decoder rejects is a gap, as damaged frames are in a stream.
    if (sent < 0 && sent != AVERROR(EAGAIN)) return ReadStatus::Samples;
    return receiveFrames(*d, out);
  }
}

// New samples are added behind what out already holds. End can come together with samples, because
// draining appends the held frames before the decoder reports its end. samplingRate is left alone
// until a first frame has been decoded.
ReadStatus readAudio(Decoder* d, std::vector<int16_t>& out, int& samplingRate) {
  if (!d) return ReadStatus::Failed;
  const ReadStatus status = nextPacket(*d, out);
  if (d->haveFirst) samplingRate = d->firstRate;
  return status;
}

} // namespace

// ---- output ----

struct Output {
  OutputIO io;
  AvioPtr pb;
  AVFormatContext* ctx = nullptr;
  // Divides the output's life: encoders may add streams only before the header, and finishOutput
  // works only after it.
  bool headerWritten = false;
  // Frees the streams along with the context, so the stream pointers kept by Encoder and
  // VideoEncoder must not be used afterwards. pb is not freed by this call; AvioPtr does that
  // next.
  ~Output() { avformat_free_context(ctx); }
};

namespace {

Output* openOutput(const OutputIO& io, const char* muxer) {
  if (!io.write || !io.seek || !muxer) return nullptr;
  auto out = std::make_unique<Output>();
  out->io = io;
  const AVOutputFormat* format = av_guess_format(muxer, nullptr, nullptr);
  // av_guess_format also accepts a single name out of a muxer's comma-separated list; the
  // comparison insists on the full name.
  if (!format || std::strcmp(format->name, muxer) != 0) return nullptr;
  if (avformat_alloc_output_context2(&out->ctx, format, nullptr, nullptr) < 0 || !out->ctx) return nullptr;
  auto* buffer = static_cast<uint8_t*>(av_malloc(IOBufferSize));
  if (!buffer) return nullptr;
  out->pb.reset(avio_alloc_context(buffer, IOBufferSize, 1, &out->io, nullptr, &writeThrough, &seekThrough<OutputIO>));
  if (!out->pb) {
    av_free(buffer);
    return nullptr;
  }
  // Some muxers, wav and mp4 among them, go back to fill in sizes once the data is written.
  out->pb->seekable = AVIO_SEEKABLE_NORMAL;
  out->ctx->pb = out->pb.get();
  out->ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
  out->ctx->io_open = &refuseNestedOpen;
  return out.release();
}

// The encoders must be opened first, since they add the streams; the header must then be written
// before they send packets.
bool startOutput(Output* out) {
  if (!out || out->headerWritten || out->ctx->nb_streams == 0) return false;
  if (avformat_write_header(out->ctx, nullptr) < 0) return false;
  out->headerWritten = true;
  // A failed write callback may show only in pb->error and not in the result of
  // avformat_write_header.
  return out->pb->error >= 0;
}

bool finishOutput(Output* out) {
  if (!out || !out->headerWritten) return false;
  const int r = av_write_trailer(out->ctx);
  // Pushes the bytes still in the buffer through the write callback. The error is read only after
  // this, or a failure of the last block would be missed.
  avio_flush(out->pb.get());
  return r >= 0 && out->pb->error >= 0;
}

void closeOutput(Output* out) { delete out; }

} // namespace

// ---- encoding ----

struct Encoder {
  Output* output = nullptr;
  AVStream* stream = nullptr;
  AVCodecContext* codec = nullptr;
  SwrPtr convert;
  AVAudioFifo* fifo = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int frameSize = 1024;
  // Counted in samples, as the codec's time base is one over the sampling rate.
  int64_t pts = 0;
  bool failed = false;
  ~Encoder() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    if (fifo) av_audio_fifo_free(fifo);
    avcodec_free_context(&codec);
  }
};

namespace {

Encoder* openAudioEncoder(Output* out, const EncoderSettings& s) {
  if (!out || out->headerWritten || !s.encoder || s.samplingRate <= 0 || s.inputRate <= 0) return nullptr;
  const AVCodec* codec = avcodec_find_encoder_by_name(s.encoder);
  if (!codec || codec->type != AVMEDIA_TYPE_AUDIO) return nullptr;
  auto e = std::make_unique<Encoder>();
  e->output = out;
  e->codec = avcodec_alloc_context3(codec);
  e->frame = av_frame_alloc();
  e->packet = av_packet_alloc();
  if (!e->codec || !e->frame || !e->packet) return nullptr;
  AVCodecContext* c = e->codec;
  // The encoder's first listed sample format is used throughout: the resampler produces it, and
  // the FIFO and the frames hold it.
  c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  c->sample_rate = s.samplingRate;
  av_channel_layout_default(&c->ch_layout, 2);
  c->bit_rate = s.bitRate;
  c->time_base = AVRational{1, s.samplingRate};
  // Some containers, mp4 for one, store the codec's headers once in the file's own header. The
  // flag has to be set before avcodec_open2 to have an effect.
  if (out->ctx->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c, codec, nullptr) < 0) return nullptr;
  e->stream = avformat_new_stream(out->ctx, nullptr);
  // Copied after the codec is open, because extradata and the frame size are set only then.
  if (!e->stream || avcodec_parameters_from_context(e->stream->codecpar, c) < 0) return nullptr;
  e->stream->time_base = c->time_base;
  // Encoders that take frames of varying length keep the default of 1024.
  if (c->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) e->frameSize = c->frame_size;

  SwrContext* swr = nullptr;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo, AV_SAMPLE_FMT_S16, s.inputRate,
                          0, nullptr) < 0)
    return nullptr;
  e->convert.reset(swr);
  if (swr_init(swr) < 0) return nullptr;
  e->fifo = av_audio_fifo_alloc(c->sample_fmt, 2, e->frameSize);
  if (!e->fifo) return nullptr;
  return e.release();
}

void closeAudioEncoder(Encoder* e) { delete e; }

// Sends one frame (null drains) and writes every packet the encoder has ready.
bool encodeFrame(Encoder& e, const AVFrame* frame) {
  if (avcodec_send_frame(e.codec, frame) < 0) return false;
  for (;;) {
    const int r = avcodec_receive_packet(e.codec, e.packet);
    // EAGAIN means the encoder wants more input, EOF that it is fully drained; neither is a
    // failure.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    av_packet_rescale_ts(e.packet, e.codec->time_base, e.stream->time_base);
    e.packet->stream_index = e.stream->index;
    const int w = av_interleaved_write_frame(e.output->ctx, e.packet);
    av_packet_unref(e.packet);
    if (w < 0 || e.output->pb->error < 0) return false;
  }
}

// Encodes whole frames from the FIFO; with last set, the remainder too (padded with silence
// where the encoder takes only whole frames).
bool encodeFifo(Encoder& e, bool last) {
  const bool smallLast = e.codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
  // With a frame size of 1024 and 2500 samples queued, two frames go out and 452 samples stay for
  // the next call. With last set they go out as well: as 452 samples if the encoder has the
  // small-last-frame capability, otherwise followed by 572 of silence.
  while (av_audio_fifo_size(e.fifo) >= e.frameSize || (last && av_audio_fifo_size(e.fifo) > 0)) {
    const int available = av_audio_fifo_size(e.fifo);
    const int take = available < e.frameSize ? available : e.frameSize;
    av_frame_unref(e.frame);
    e.frame->nb_samples = (take < e.frameSize && !smallLast) ? e.frameSize : take;
    e.frame->format = e.codec->sample_fmt;
    e.frame->sample_rate = e.codec->sample_rate;
    if (av_channel_layout_copy(&e.frame->ch_layout, &e.codec->ch_layout) < 0) return false;
    if (av_frame_get_buffer(e.frame, 0) < 0) return false;
    if (e.frame->nb_samples > take)
      av_samples_set_silence(e.frame->extended_data, take, e.frame->nb_samples - take, 2, e.codec->sample_fmt);
    if (av_audio_fifo_read(e.fifo, reinterpret_cast<void**>(e.frame->extended_data), take) != take) return false;
    e.frame->pts = e.pts;
    // Advances by the samples in the frame, padding included, so timestamps stay without gaps.
    e.pts += e.frame->nb_samples;
    if (!encodeFrame(e, e.frame)) return false;
  }
  return true;
}

bool writeAudio(Encoder* e, const int16_t* stereo, std::size_t frames) {
  // A failure is final: samples have been lost at that point, and further calls are refused.
  if (!e || e->failed) return false;
  constexpr std::size_t Chunk = 16384;
  std::vector<uint8_t*> planes(2);
  const AVSampleFormat fmt = e->codec->sample_fmt;
  auto convert = [&](const uint8_t* const* in, int inCount) -> bool {
    // An upper bound that includes what the resampler still holds from earlier calls.
    const int room = swr_get_out_samples(e->convert.get(), inCount);
    if (room < 0) return false;
    if (room == 0) return true;
    uint8_t** data = nullptr;
    if (av_samples_alloc_array_and_samples(&data, nullptr, 2, room, fmt, 0) < 0) return false;
    const int got = swr_convert(e->convert.get(), data, room, const_cast<const uint8_t**>(in), inCount);
    const bool ok = got >= 0 && av_audio_fifo_write(e->fifo, reinterpret_cast<void**>(data), got) == got;
    // The planes share one block that starts at data[0]; the pointer array is a second allocation.
    av_freep(&data[0]);
    av_freep(&data);
    return ok;
  };
  bool ok = true;
  if (frames == 0) {
    // A call with 0 frames finishes the stream, and the order matters: the resampler's tail goes
    // into the FIFO, the FIFO's remainder into the encoder, and then the encoder is drained. It
    // must come before finishOutput, which writes the trailer.
    ok = convert(nullptr, 0) && encodeFifo(*e, true) && encodeFrame(*e, nullptr);
  } else {
    // Long input is cut up so that the temporary buffers stay small and the count fits an int:
    // 40000 frames go through as 16384, 16384 and 7232.
    for (std::size_t at = 0; ok && at < frames; at += Chunk) {
      const std::size_t n = frames - at < Chunk ? frames - at : Chunk;
      const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(stereo + 2 * at)};
      ok = convert(in, static_cast<int>(n)) && encodeFifo(*e, false);
    }
  }
  if (!ok) e->failed = true;
  return ok;
}

} // namespace

// ---- video encoding ----

struct VideoEncoder {
  // Not owned. When it is null the packets go back to the caller of encodeVideo instead of into a
  // file.
  Output* output = nullptr;
  AVStream* stream = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scale = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int64_t pts = 0;
  ~VideoEncoder() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    sws_freeContext(scale);
    avcodec_free_context(&codec);
  }
};

namespace {

VideoEncoder* openVideoEncoder(const VideoEncoderSettings& s) {
  if (!s.encoder || s.width <= 0 || s.height <= 0) return nullptr;
  const AVCodec* codec = avcodec_find_encoder_by_name(s.encoder);
  if (!codec || codec->type != AVMEDIA_TYPE_VIDEO) return nullptr;
  auto e = std::make_unique<VideoEncoder>();
  e->codec = avcodec_alloc_context3(codec);
  e->frame = av_frame_alloc();
  e->packet = av_packet_alloc();
  if (!e->codec || !e->frame || !e->packet) return nullptr;
  AVCodecContext* c = e->codec;
  c->width = s.width;
  c->height = s.height;
  c->time_base = AVRational{1, 60};
  if (s.output) {
    if (s.output->headerWritten || s.numerator <= 0 || s.denominator <= 0) return nullptr;
    // One tick is one frame: a rate of 30000/1001 gives a time base of 1001/30000 s, and pts
    // simply counts frames.
    c->time_base = AVRational{s.denominator, s.numerator};
    c->framerate = AVRational{s.numerator, s.denominator};
    c->bit_rate = s.bitRate;
    if (s.output->ctx->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Fast enough for 60 frames a second on the calling thread.
    if (std::strcmp(s.encoder, "libx264") == 0) av_opt_set(c->priv_data, "preset", "veryfast", 0);
  }
  c->pix_fmt = std::strcmp(s.encoder, "rawvideo") == 0 ? AV_PIX_FMT_YUV420P
               : codec->pix_fmts                       ? codec->pix_fmts[0]
                                                       : AV_PIX_FMT_RGB24;
  if (s.quality > 0) {
    // 10000 is the finest quantiser the scale offers (1), 1 the coarsest (31).
    const int q = 1 + (10000 - (s.quality > 10000 ? 10000 : s.quality)) * 30 / 10000;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // The quantiser is passed in lambda units. A quality of 5000 gives q = 1 + 5000 * 30 / 10000 =
    // 16. With a quality of 0 or less the encoder's own rate control stays in place.
    c->global_quality = q * FF_QP2LAMBDA;
  }
  if (avcodec_open2(c, codec, nullptr) < 0) return nullptr;
  if (s.output) {
    e->output = s.output;
    e->stream = avformat_new_stream(s.output->ctx, nullptr);
    if (!e->stream || avcodec_parameters_from_context(e->stream->codecpar, c) < 0) return nullptr;
    e->stream->time_base = c->time_base;
    e->stream->avg_frame_rate = c->framerate;
  }
  // Source and target have the same size, so this context changes only the pixel format.
  e->scale = sws_getContext(s.width, s.height, AV_PIX_FMT_RGBA, s.width, s.height, c->pix_fmt, SWS_POINT, nullptr,
                            nullptr, nullptr);
  if (!e->scale) return nullptr;
  e->frame->format = c->pix_fmt;
  e->frame->width = s.width;
  e->frame->height = s.height;
  if (av_frame_get_buffer(e->frame, 0) < 0) return nullptr;
  return e.release();
}

// Writes every packet the encoder has ready into the output.
bool muxPackets(VideoEncoder& e) {
  for (;;) {
    const int r = avcodec_receive_packet(e.codec, e.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // Writing the header may have changed the stream's time base. If the muxer chose 1/15360, pts
    // 2 in units of 1/30 becomes 1024.
    av_packet_rescale_ts(e.packet, e.codec->time_base, e.stream->time_base);
    e.packet->stream_index = e.stream->index;
    const int w = av_interleaved_write_frame(e.output->ctx, e.packet);
    av_packet_unref(e.packet);
    if (w < 0 || e.output->pb->error < 0) return false;
  }
}

// A null rgba drains the encoder and is accepted only with an output. With an output, packet and
// keyframe are left untouched; without one, each picture must yield its packet at once, so an
// encoder that holds frames back makes the call fail.
bool encodeVideo(VideoEncoder* e, const uint8_t* rgba, std::vector<uint8_t>& packet, bool& keyframe) {
  if (!e) return false;
  if (!rgba) return e->output && avcodec_send_frame(e->codec, nullptr) >= 0 && muxPackets(*e);
  // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
  // buffer of its own before it is overwritten.
  if (av_frame_make_writable(e->frame) < 0) return false;
  const uint8_t* src[1] = {rgba};
  // The input rows are packed with no padding, 4 bytes a pixel.
  const int stride[1] = {4 * e->codec->width};
  if (sws_scale(e->scale, src, stride, 0, e->codec->height, e->frame->data, e->frame->linesize) != e->codec->height)
    return false;
  e->frame->pts = e->pts++;
  if (avcodec_send_frame(e->codec, e->frame) < 0) return false;
  if (e->output) return muxPackets(*e);
  if (avcodec_receive_packet(e->codec, e->packet) < 0) return false;
  packet.assign(e->packet->data, e->packet->data + e->packet->size);
  keyframe = (e->packet->flags & AV_PKT_FLAG_KEY) != 0;
  av_packet_unref(e->packet);
  return true;
}

void closeVideoEncoder(VideoEncoder* e) { delete e; }

} // namespace

std::unique_ptr<PlayerBackend> CreateFFmpegPlayer();

namespace {

// Holds no state and passes each call to the function of the same name. The media:: prefix is
// needed: without it the name would find the member itself and the call would recurse.
class FFmpegMedia final : public Backend {
public:
  bool libraryPresent(LibraryGroup group) override { return media::libraryPresent(group); }
  bool startup() override { return media::startup(); }
  void shutdown() override { media::shutdown(); }
  Output* openOutput(const OutputIO& io, const char* muxer) override { return media::openOutput(io, muxer); }
  bool hasEncoder(const char* name) override { return media::hasEncoder(name); }
  Input* openInput(const InputIO& io) override { return media::openInput(io); }
  bool readInfo(Input* input, MediaInfo& info) override { return media::readInfo(input, info); }
  void closeInput(Input* input) override { media::closeInput(input); }
  bool startOutput(Output* output) override { return media::startOutput(output); }
  bool finishOutput(Output* output) override { return media::finishOutput(output); }
  void closeOutput(Output* output) override { media::closeOutput(output); }
  Decoder* openAudioDecoder(Input* input, AudioStreamInfo& info) override {
    return media::openAudioDecoder(input, info);
  }
  ReadStatus readAudio(Decoder* decoder, std::vector<int16_t>& out, int& samplingRate) override {
    return media::readAudio(decoder, out, samplingRate);
  }
  void closeAudioDecoder(Decoder* decoder) override { media::closeAudioDecoder(decoder); }
  Encoder* openAudioEncoder(Output* output, const EncoderSettings& settings) override {
    return media::openAudioEncoder(output, settings);
  }
  bool writeAudio(Encoder* encoder, const int16_t* stereo, std::size_t frames) override {
    return media::writeAudio(encoder, stereo, frames);
  }
  void closeAudioEncoder(Encoder* encoder) override { media::closeAudioEncoder(encoder); }
  VideoEncoder* openVideoEncoder(const VideoEncoderSettings& settings) override {
    return media::openVideoEncoder(settings);
  }
  bool encodeVideo(VideoEncoder* encoder, const uint8_t* rgba, std::vector<uint8_t>& packet, bool& keyframe) override {
    return media::encodeVideo(encoder, rgba, packet, keyframe);
  }
  void closeVideoEncoder(VideoEncoder* encoder) override { media::closeVideoEncoder(encoder); }
  std::unique_ptr<PlayerBackend> createPlayer() override { return CreateFFmpegPlayer(); }
};

} // namespace

std::unique_ptr<Backend> CreateFFmpegMedia() { return std::make_unique<FFmpegMedia>(); }

} // namespace tlv::platform::media
