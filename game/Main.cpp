// The game's entry, called on the user thread once the engine is up.
#include "tlv.hpp"

void Main() {
  // Until the game is built: frames run until the close button, Escape, System::Exit or Ctrl+C.
  while (tlv::System::Update()) tlv::System::Sleep(16);
}
