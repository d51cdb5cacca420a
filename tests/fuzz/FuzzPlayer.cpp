// Any bytes as a video file through the media layer's player (FFmpeg) over the reader byte
// stream, as the media player component opens one: refused at open, or a player whose thread
// reports Ready or Failed, plays a few passes of its sound (the mixer's manual sink) on the fake
// clock, hands out frames of the size they say, and closes. Never a crash or a hang.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "io/ByteArray.hpp"
#include "media/ReaderStream.hpp"
#include "platform/audio/manual/ManualOutput.hpp"
#include "platform/media/Player.hpp"
#include "platform/os/Clock.hpp"

namespace {

namespace pm = tlv::platform::media;
namespace mix = tlv::platform::audio;

constexpr int Passes = 24;

struct Events {
  std::mutex lock;
  std::condition_variable changed;
  bool ready = false, failed = false, ended = false;

  void on(const pm::PlayerEvent& e) {
    std::lock_guard hold(lock);
    ready |= e.kind == pm::PlayerEventKind::Ready;
    failed |= e.kind == pm::PlayerEventKind::Failed;
    ended |= e.kind == pm::PlayerEventKind::EndOfPresentation;
    changed.notify_all();
  }
};

void checkFrame(const pm::PlayerBackend& player, pm::VideoFrame& frame) {
  if (!player.latestFrame(frame)) return;
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgba.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static mix::ManualOutput output;
  static const mix::ScopedOutputBackend installed(output);
  static tlv::platform::FakeClock clock;

  tlv::ByteArray reader(data, size);
  tlv::ReaderStream stream(reader);
  const std::unique_ptr<pm::PlayerBackend> player = pm::CreatePlayerBackend();
  if (!player) std::abort();
  Events events;
  if (player->open(stream.io(), [&](const pm::PlayerEvent& e) { events.on(e); }) == pm::PlayerOk) {
    {
      std::unique_lock hold(events.lock);
      events.changed.wait(hold, [&] { return events.ready || events.failed; });
    }
    if (events.ready) {
      if (player->videoWidth() < 0 || player->videoHeight() < 0) std::abort();
      player->start();
      pm::VideoFrame frame;
      for (int pass = 0; pass < Passes; ++pass) {
        clock.advance(40);
        output.run(1);
        checkFrame(*player, frame);
        std::unique_lock hold(events.lock);
        if (events.changed.wait_for(hold, std::chrono::milliseconds(2), [&] { return events.ended; })) break;
      }
      player->pause();
      player->start();
      checkFrame(*player, frame);
    }
  }
  player->close();
  player->shutdown();
  return 0;
}
