/*
 * Chooses the sound component by probing for the SDL2 library; the object comes from new, with
 * init() left to the caller.
 */
#include "audio/ITalvoSound.hpp"

#include "audio/CXAudio27.hpp"
#include "audio/CXAudio28.hpp"
#include "platform/os/Process.hpp"

namespace tlv::detail {

bool newerMixerAvailable() { return platform::LibraryLoads("libSDL2-2.0.so.0"); }

ITalvoSound* createSoundComponent(bool newer) {
  if (newer) return new CXAudio28;
  return new CXAudio27;
}

ITalvoSound* createSoundComponent() { return createSoundComponent(newerMixerAvailable()); }

} // namespace tlv::detail
