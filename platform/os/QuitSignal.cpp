#include "platform/os/QuitSignal.hpp"

#include <csignal>

namespace tlv::platform {

namespace {

volatile std::sig_atomic_t quitRequested = 0;
struct sigaction previousInt;
struct sigaction previousTerm;

extern "C" void onQuitSignal(int) { quitRequested = 1; }

} // namespace

QuitSignalWatch::QuitSignalWatch() {
  quitRequested = 0;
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

bool QuitSignalWatch::take() {
  if (!quitRequested) return false;
  quitRequested = 0;
  return true;
}

} // namespace tlv::platform
