// Process entry: the engine's start-up, the game's Main on the user thread, and shutdown.
#include "app/EngineEntry.hpp"
#include "platform/os/Process.hpp"

void Main();

int main(int argc, char** argv) {
  tlv::platform::SetProcessArguments(argc, argv);
  tlv::detail::EntryOptions options;
  options.main = &Main;
  return tlv::detail::runEngine(options);
}
