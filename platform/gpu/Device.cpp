#include "platform/gpu/Device.hpp"

#include <atomic>
#include <mutex>

#include "platform/gpu/GLBackend.hpp"

namespace tlv::gpu {

namespace {

std::atomic<Backend*> g_override{nullptr};
std::atomic<void*> g_mainWindow{nullptr};

std::mutex& occludedMutex() {
  static std::mutex m;
  return m;
}
std::function<bool()>& occludedQuery() {
  static std::function<bool()> q;
  return q;
}

} // namespace

Backend& CurrentBackend() {
  if (Backend* b = g_override.load(std::memory_order_acquire)) return *b;
  return GLBackendInstance();
}

ScopedBackend::ScopedBackend(Backend& backend) : previous_(g_override.exchange(&backend)) {}
ScopedBackend::~ScopedBackend() { g_override.store(previous_); }

void SetMainWindow(void* sdlWindow) { g_mainWindow.store(sdlWindow); }
void* MainWindow() { return g_mainWindow.load(); }

void SetWindowOccludedQuery(std::function<bool()> query) {
  std::lock_guard lock(occludedMutex());
  occludedQuery() = std::move(query);
}

bool WindowOccluded() {
  std::lock_guard lock(occludedMutex());
  return occludedQuery() ? occludedQuery()() : false;
}

} // namespace tlv::gpu
