// Decoding 60 s of stereo MP3, encoding 60 s to AAC and writing 800 x 600 H.264 frames through
// the media framework, each beside the same work written directly on the libraries.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "app/EngineFactories.hpp"
#include "bench/SyntheticMusic.hpp"
#include "core/TextConversion.hpp"
#include "media/CMF.hpp"
#include "media/VideoWriter.hpp"
#include "services/TalvoEngine.hpp"

namespace {

using namespace tlv;

// Compares the engine's media component and VideoWriter with hand-written FFmpeg code for the same
// jobs. One synthetic wave feeds the audio benchmarks, and one set of generated images feeds both
// video benchmarks. The component, wave, MP3 file and images are function-local statics, created
// on first use and kept for the whole process. The direct versions all follow one pattern: send
// input to the codec, then drain whatever output is ready.
constexpr std::size_t Frames = 60 * 44100;

const Wave& music() {
  static const Wave wave = bench::SyntheticMusic(Frames);
  return wave;
}

CMF& mf() {
  static CMF component;
  // Initialization runs once, after the component is constructed, and a failure ends the process
  // because no later measurement would mean anything.
  static const bool started = component.init();
  if (!started) std::abort();
  return component;
}

// The process id keeps runs at the same time from using each other's files.
std::string tempPath(const char* name) { return "/tmp/tlv_bench_media_" + std::to_string(::getpid()) + name; }

const std::string& mp3File() {
  static const std::string path = [] {
    const std::string p = tempPath(".mp3");
    if (!mf().encode(FromUTF8(p), music(), AudioFormat::MP3, 2, 10)) std::abort();
    // atexit takes a plain function pointer, so the lambda can't capture p and builds the same
    // path again.
    std::atexit([] { std::remove(tempPath(".mp3").c_str()); });
    return p;
  }();
  return path;
}

// The first audio stream as interleaved 16-bit stereo, written plainly on the libraries.
std::size_t directDecode(const std::string& path) {
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return 0;
  int stream = -1;
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      stream = static_cast<int>(i);
      break;
    }
  const AVCodec* codec = avcodec_find_decoder(ctx->streams[stream]->codecpar->codec_id);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(c, ctx->streams[stream]->codecpar);
  avcodec_open2(c, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwrContext* swr = nullptr;
  std::vector<int16_t> out;
  auto drain = [&] {
    while (avcodec_receive_frame(c, frame) >= 0) {
      // The converter is made on the first decoded frame, when the actual sample format, rate and
      // channel layout are known.
      if (!swr) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, frame->sample_rate, &frame->ch_layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        swr_init(swr);
      }
      const std::size_t at = out.size();
      // Input and output rates are equal, so a frame yields as many samples as it holds: 1152 per
      // channel become 2304 interleaved values.
      out.resize(at + 2 * static_cast<std::size_t>(frame->nb_samples));
      uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data() + at)};
      swr_convert(swr, dst, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(ctx, pkt) >= 0) {
    if (pkt->stream_index == stream && avcodec_send_packet(c, pkt) >= 0) drain();
    av_packet_unref(pkt);
  }
  // A null packet tells the decoder that the input has ended, so the drain that follows also gets
  // the frames it was still holding.
  avcodec_send_packet(c, nullptr);
  drain();
  swr_free(&swr);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&c);
  avformat_close_input(&ctx);
  return out.size() / 2;
}

// 60 s through the AAC encoder at 160 kbit/s, packets kept in memory.
std::size_t directEncodeAAC(const Wave& wave) {
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->sample_rate = 44100;
  av_channel_layout_default(&c->ch_layout, 2);
  c->bit_rate = 160000;
  c->time_base = AVRational{1, 44100};
  avcodec_open2(c, codec, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  std::vector<uint8_t> bytes;
  auto drain = [&] {
    while (avcodec_receive_packet(c, pkt) >= 0) {
      bytes.insert(bytes.end(), pkt->data, pkt->data + pkt->size);
      av_packet_unref(pkt);
    }
  };
  // The encoder sets its frame size while opening, so this can't be read before avcodec_open2.
  const int n = c->frame_size;
  for (std::size_t at = 0; at < wave.size(); at += static_cast<std::size_t>(n)) {
    // The last block may be shorter: with 1024 samples per frame, 2,646,000 samples make 2583 full
    // frames and one of 1008.
    const int take = static_cast<int>(std::min<std::size_t>(n, wave.size() - at));
    // The encoder may still hold a reference to the previous buffer, so each block drops its own
    // reference and gets a new one.
    av_frame_unref(frame);
    // Sample count, format and channel layout must be set before av_frame_get_buffer, which
    // computes the buffer size from them.
    frame->nb_samples = take;
    frame->format = c->sample_fmt;
    frame->sample_rate = 44100;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    av_frame_get_buffer(frame, 0);
    auto* l = reinterpret_cast<float*>(frame->extended_data[0]);
    auto* r = reinterpret_cast<float*>(frame->extended_data[1]);
    for (int i = 0; i < take; ++i) {
      // Scales 16-bit samples to the range from -1 to just below 1: -32768 becomes -1.0 and 16384
      // becomes 0.5. The format is planar, so left and right go to separate arrays.
      l[i] = wave[at + i].left / 32768.0f;
      r[i] = wave[at + i].right / 32768.0f;
    }
    // The time base is 1/44100 s, so the timestamp is simply the index of the block's first
    // sample.
    frame->pts = static_cast<int64_t>(at);
    avcodec_send_frame(c, frame);
    drain();
  }
  // A null frame starts the flush, which brings out the packets the encoder has delayed.
  avcodec_send_frame(c, nullptr);
  drain();
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  return bytes.size();
}

void BM_DecodeFileMP3(benchmark::State& state) {
  // Fetching the path here creates the MP3 file before timing starts.
  const FilePath path = FromUTF8(mp3File());
  for (auto _ : state) benchmark::DoNotOptimize(mf().decodeFile(path).size());
}
BENCHMARK(BM_DecodeFileMP3)->Unit(benchmark::kMillisecond);

void BM_DecodeFileMP3Direct(benchmark::State& state) {
  const std::string& path = mp3File();
  for (auto _ : state) benchmark::DoNotOptimize(directDecode(path));
}
BENCHMARK(BM_DecodeFileMP3Direct)->Unit(benchmark::kMillisecond);

void BM_EncodeAAC(benchmark::State& state) {
  const FilePath path = FromUTF8(tempPath(".m4a"));
  for (auto _ : state) benchmark::DoNotOptimize(mf().encode(path, music(), AudioFormat::AAC, 2, 10));
  std::remove(tempPath(".m4a").c_str());
}
BENCHMARK(BM_EncodeAAC)->Unit(benchmark::kMillisecond);

void BM_EncodeAACDirect(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(directEncodeAAC(music()));
}
BENCHMARK(BM_EncodeAACDirect)->Unit(benchmark::kMillisecond);

// A moving gradient at 800 x 600.
const std::vector<Image>& videoFrames() {
  static const std::vector<Image> frames = [] {
    std::vector<Image> v;
    for (int i = 0; i < 8; ++i) {
      Image image(800, 600);
      for (int32 y = 0; y < 600; ++y)
        for (int32 x = 0; x < 800; ++x)
          const_cast<Color*>(image[y])[x] = Color{static_cast<uint8>(x + 4 * i), static_cast<uint8>(y), 128, 255};
      v.push_back(std::move(image));
    }
    return v;
  }();
  return frames;
}

// The engine's media component, for the video writer.
void withEngine() {
  static TalvoEngine engine([] {
    TalvoEngine::Factories f = EngineFactories();
    // Set after EngineFactories has filled the table, so this factory is the one registered for
    // ITalvoMF.
    f.set<ITalvoMF>([]() -> ITalvoMF* {
      auto* mf = new CMF;
      mf->init();
      return mf;
    });
    return f;
  }());
}

void BM_VideoWriteFrameH264(benchmark::State& state) {
  // Must come before the VideoWriter is used, which works through the engine's media component.
  withEngine();
  const FilePath path = FromUTF8(tempPath(".mp4"));
  VideoWriter video;
  if (!video.open(path, {800, 600}, 7, FrameRate{.denominator = 1, .numerator = 60})) std::abort();
  std::size_t i = 0;
  // Cycles through the eight images, so 120 iterations use each of them 15 times.
  for (auto _ : state) benchmark::DoNotOptimize(video.writeFrame(videoFrames()[i++ % videoFrames().size()]));
  video.close();
  std::remove(tempPath(".mp4").c_str());
}
BENCHMARK(BM_VideoWriteFrameH264)->Unit(benchmark::kMillisecond)->Iterations(120);

// The same frames through libswscale and libx264 with the same settings, packets kept in memory.
void BM_VideoWriteFrameH264Direct(benchmark::State& state) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = 800;
  c->height = 600;
  c->time_base = AVRational{1, 60};
  c->framerate = AVRational{60, 1};
  // 28,800,000 bits per second, which is one bit per pixel at 60 frames per second.
  c->bit_rate = 60 * 800 * 600;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Private options such as the preset only count if they are set before the codec is opened.
  av_opt_set(c->priv_data, "preset", "veryfast", 0);
  avcodec_open2(c, codec, nullptr);
  SwsContext* sws =
      sws_getContext(800, 600, AV_PIX_FMT_RGBA, 800, 600, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = 800;
  frame->height = 600;
  av_frame_get_buffer(frame, 0);
  AVPacket* pkt = av_packet_alloc();
  std::size_t bytes = 0, i = 0;
  for (auto _ : state) {
    // The encoder may still refer to the frame sent last; this gives the frame a buffer of its own
    // before sws_scale overwrites it.
    av_frame_make_writable(frame);
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(videoFrames()[i % videoFrames().size()].data())};
    const int stride[1] = {4 * 800};
    sws_scale(sws, src, stride, 0, 600, frame->data, frame->linesize);
    // Counted in units of 1/60 s, so frame 60 is at one second.
    frame->pts = static_cast<int64_t>(i++);
    avcodec_send_frame(c, frame);
    // One frame sent may give no packet or several, because the encoder holds frames back.
    while (avcodec_receive_packet(c, pkt) >= 0) {
      bytes += static_cast<std::size_t>(pkt->size);
      av_packet_unref(pkt);
    }
  }
  benchmark::DoNotOptimize(bytes);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  sws_freeContext(sws);
  avcodec_free_context(&c);
}
// The same fixed count as for the VideoWriter, so the encoder's start-up weighs equally in both
// results.
BENCHMARK(BM_VideoWriteFrameH264Direct)->Unit(benchmark::kMillisecond)->Iterations(120);

} // namespace
