/*
 * Sends a payload to the installed sink, or to SDL's queue when there is none. Scoped sinks nest
 * by keeping the one they displaced, so they must end in reverse order.
 */
#include "platform/window/AppEvents.hpp"

#include <mutex>
#include <utility>

#include "platform/window/sdl/SdlWindow.hpp"

namespace tlv::platform::window {

namespace {

std::mutex g_sinkLock;
std::function<bool(std::uintptr_t)> g_sink;

} // namespace

bool PostAppEvent(std::uintptr_t payload) {
  std::function<bool(std::uintptr_t)> sink;
  {
    std::lock_guard lock(g_sinkLock);
    // Copied so that the sink runs without the lock and may itself post.
    sink = g_sink;
  }
  return sink ? sink(payload) : PostSdlAppEvent(payload);
}

ScopedAppEventSink::ScopedAppEventSink(std::function<bool(std::uintptr_t)> sink) {
  std::lock_guard lock(g_sinkLock);
  previous_ = std::exchange(g_sink, std::move(sink));
}

ScopedAppEventSink::~ScopedAppEventSink() {
  std::lock_guard lock(g_sinkLock);
  g_sink = std::move(previous_);
}

} // namespace tlv::platform::window
