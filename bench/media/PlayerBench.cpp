// The media player: the FFmpeg back end's thread decoding and converting an 800 x 600 H.264 file
// (every frame due at once) against libavcodec plus libswscale alone; and the user thread's
// cost per shown frame (upload and draw on llvmpipe) against a bare DynamicTexture::fill plus
// one textured rectangle. Both GPU loops end each frame with glFinish.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include <epoxy/gl.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "app/EngineFactories.hpp"
#include "core/TextConversion.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/DynamicTexture.hpp"
#include "io/BinaryReader.hpp"
#include "media/CMediaPlayer.hpp"
#include "media/ReaderStream.hpp"
#include "platform/media/Player.hpp"
#include "platform/media/fake/FakeMedia.hpp"
#include "platform/os/Clock.hpp"
#include "platform/window/AppEvents.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {
namespace {

namespace pm = platform::media;

const char* const File = TLV_PLAYER_BENCH_FILE;
constexpr int64 FileFrames = 90;

// Every frame of the file through the player's thread, as fast as it decodes.
void PlayerDecodeAndConvert(benchmark::State& state) {
  platform::FakeClock clock;
  for (auto _ : state) {
    BinaryReader reader(FromUTF8(File));
    ReaderStream stream(reader);
    std::unique_ptr<pm::PlayerBackend> player = pm::CreatePlayerBackend();
    std::mutex lock;
    std::condition_variable changed;
    bool ready = false, ended = false;
    const auto events = [&](const pm::PlayerEvent& e) {
      std::lock_guard guard(lock);
      ready |= e.kind == pm::PlayerEventKind::Ready;
      ended |= e.kind == pm::PlayerEventKind::EndOfPresentation;
      changed.notify_all();
    };
    if (player->open(stream.io(), events) != pm::PlayerOk) {
      state.SkipWithError("open failed");
      return;
    }
    {
      std::unique_lock guard(lock);
      changed.wait(guard, [&] { return ready; });
    }
    player->start();
    // Every frame is due at once.
    clock.advance(1000000);
    {
      std::unique_lock guard(lock);
      changed.wait(guard, [&] { return ended; });
    }
    player->close();
    player->shutdown();
  }
  state.SetItemsProcessed(state.iterations() * FileFrames);
}
BENCHMARK(PlayerDecodeAndConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file with libavformat, libavcodec and libswscale alone.
void LibrariesDecodeAndConvert(benchmark::State& state) {
  for (auto _ : state) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, File, nullptr, nullptr) < 0 || avformat_find_stream_info(fmt, nullptr) < 0) {
      state.SkipWithError("open failed");
      return;
    }
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, fmt->streams[stream]->codecpar);
    avcodec_open2(c, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint8_t> rgba;
    int64 frames = 0;
    const auto take = [&] {
      while (avcodec_receive_frame(c, frame) >= 0) {
        sws =
            sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        rgba.resize(static_cast<std::size_t>(frame->width) * frame->height * 4);
        uint8_t* dst[1] = {rgba.data()};
        const int stride[1] = {4 * frame->width};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
        ++frames;
      }
    };
    while (av_read_frame(fmt, packet) >= 0) {
      if (packet->stream_index == stream && avcodec_send_packet(c, packet) >= 0) take();
      av_packet_unref(packet);
    }
    avcodec_send_packet(c, nullptr);
    take();
    benchmark::DoNotOptimize(rgba.data());
    if (frames != FileFrames) state.SkipWithError("unexpected frame count");
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    avformat_close_input(&fmt);
  }
  state.SetItemsProcessed(state.iterations() * FileFrames);
}
BENCHMARK(LibrariesDecodeAndConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

// An engine on OpenGL (llvmpipe, EGL surfaceless) at 800 x 600 whose player runs on the fake.
struct Engine {
  pm::FakeMedia media;
  platform::ScopedBackend<pm::Backend> installed{media};
  std::unique_ptr<TalvoEngine> engine;
  bool ready = false;

  Engine() {
    setenv("TLV_GPU_BACKEND", "gl", 1);
    unsetenv("DISPLAY");
    media.setScript([](pm::FakePlayer& f) { f.onOpen = [](pm::FakePlayer& p) { p.ready(800, 600, false); }; });
    engine = std::make_unique<TalvoEngine>(EngineFactories());
    ready = graphics().init(D3D11Device::Settings{}) && graphics().resizeBuffers({800, 600});
  }
  CD3D11& graphics() { return *static_cast<CD3D11*>(TalvoEngine::GetGraphics()); }
};

std::vector<uint8_t> picture(uint8 shade) {
  std::vector<uint8_t> rgba(800 * 600 * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7 + shade);
  return rgba;
}

// A new frame each time: the player takes it, uploads it and draws it on the back buffer.
void PlayerShowFrame(benchmark::State& state) {
  Engine e;
  platform::window::ScopedAppEventSink sink([&](std::uintptr_t payload) {
    TalvoEngine::GetMediaPlayer()->handleEvent(payload);
    return true;
  });
  const char* path = "/tmp/tlv_bench_player.mp4";
  std::FILE* f = std::fopen(path, "wb");
  if (f) std::fclose(f);
  ITalvoMediaPlayer& player = *TalvoEngine::GetMediaPlayer();
  if (!e.ready || !player.open(FromUTF8(path)) || !player.play()) {
    state.SkipWithError("no device or no player");
    return;
  }
  const std::vector<uint8_t> frames[2] = {picture(0), picture(1)};
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    e.media.latest()->showFrame(800, 600, frames[n++ & 1]);
    state.ResumeTiming();
    player.showFrame();
    glFinish();
  }
  std::remove(path);
}
BENCHMARK(PlayerShowFrame)->Unit(benchmark::kMicrosecond);

// The bare work: fill a dynamic texture with an image and draw it as one textured rectangle.
void BareFillAndRect(benchmark::State& state) {
  Engine e;
  if (!e.ready) {
    state.SkipWithError("no device");
    return;
  }
  const std::vector<uint8_t> frames[2] = {picture(0), picture(1)};
  Image images[2] = {Image(800, 600), Image(800, 600)};
  for (int i = 0; i < 2; ++i)
    std::copy(frames[i].begin(), frames[i].end(), reinterpret_cast<uint8_t*>(images[i].data()));
  DynamicTexture texture(800, 600);
  ITalvoRenderer2D& r = *TalvoEngine::GetRenderer2D();
  int n = 0;
  for (auto _ : state) {
    texture.fill(images[n++ & 1]);
    r.addTexturedRect(texture, {0, 0, 800, 600}, {0, 0, 1, 1}, Color(255, 255, 255));
    r.flush();
    glFinish();
  }
}
BENCHMARK(BareFillAndRect)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tlv
