#include "platform/os/QuitSignal.hpp"

#include <atomic>
#include <csignal>

namespace tlv::platform {

namespace {

// Raised by the handler on whichever thread takes the signal, taken on another: a lock-free
// atomic is the only shared state both may touch.
std::atomic<bool> quitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
struct sigaction previousInt;
struct sigaction previousTerm;

extern "C" void onQuitSignal(int) { quitRequested.store(true, std::memory_order_release); }

} // namespace

QuitSignalWatch::QuitSignalWatch() {
  quitRequested.store(false);
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInt);
  sigaction(SIGTERM, &action, &previousTerm);
}

QuitSignalWatch::~QuitSignalWatch() {
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
}

bool QuitSignalWatch::take() { return quitRequested.exchange(false, std::memory_order_acq_rel); }

} // namespace tlv::platform
