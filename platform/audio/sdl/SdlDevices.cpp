/*
 * Reads one output device's name and channel layout, starting SDL's audio subsystem just for the
 * query; SDL counts these starts, so an output already playing keeps its own.
 */
#include <SDL2/SDL.h>

#include "core/TextConversion.hpp"
#include "platform/audio/Devices.hpp"
#include "platform/audio/Mixer.hpp"

namespace tlv::platform::audio {

Result OutputDeviceDetails(uint32 index, DeviceDetails& details) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Result::NotStarted;
  Result result = Result::NotStarted;
  const int count = SDL_GetNumAudioDevices(0);
  // SDL can answer -1 when it cannot list the devices, so the sign is tested before the cast. On
  // failure details is left as it was.
  if (count > 0 && index < static_cast<uint32>(count)) {
    const char* name = SDL_GetAudioDeviceName(static_cast<int>(index), 0);
    SDL_AudioSpec spec{};
    // A driver that names only its default device may give no format: stereo then.
    const bool mono = SDL_GetAudioDeviceSpec(static_cast<int>(index), 0, &spec) == 0 && spec.channels == 1;
    // Copied while the subsystem is still up, since the name belongs to SDL.
    details.displayName = name ? FromUTF8(name) : String();
    details.channelMask = mono ? 0x4u : StereoChannelMask;
    result = Result::Ok;
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return result;
}

} // namespace tlv::platform::audio
