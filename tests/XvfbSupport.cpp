#include "XvfbSupport.hpp"

#include <cstdlib>

#include "platform/window/Events.hpp"

namespace tlv::test {

int Xdotool(const std::string& arguments) {
  int status = -1;
  for (int attempt = 0; attempt < 5 && status != 0; ++attempt) status = std::system(("xdotool " + arguments).c_str());
  return status;
}

void PumpWindowEvents() {
  platform::window::Event e;
  while (platform::window::Events().poll(e)) platform::window::Dispatch(e);
}

bool FramesUntil(const std::function<void()>& frame, const std::function<bool()>& done,
                 std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    frame();
    if (done()) return true;
  }
  return done();
}

} // namespace tlv::test
