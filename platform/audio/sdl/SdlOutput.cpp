/*
 * Feeds an SDL audio device from the mixer. start() opens the device paused, sizes the pass buffer
 * from the rate SDL granted and then lets it play; from there SDL's callback thread calls fill(),
 * which runs passes on demand. pass_ and pending_ carry the unused rest of a pass from one
 * callback to the next.
 */
#include "platform/audio/sdl/SdlOutput.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace tlv::platform::audio {

Result SdlOutput::start(uint32 deviceIndex, uint32 rate, PassSource& source, uint32& grantedRate) {
  if (device_) return Result::InvalidCall;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error_ = std::string("not started: ") + SDL_GetError();
    return Result::NotStarted;
  }
  subsystem_ = true;
  const char* name = nullptr;
  if (deviceIndex > 0) {
    // Index 0 leaves the name null, which is SDL's default device; 1 and up map to SDL's devices
    // from 0.
    name = SDL_GetAudioDeviceName(static_cast<int>(deviceIndex) - 1, 0);
    if (!name) {
      error_ = "not started: no output device " + std::to_string(deviceIndex);
      stop();
      return Result::NotStarted;
    }
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = &SdlOutput::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  source_ = &source;
  // Only the rate may differ from the request; SDL converts format and channel count itself, so
  // fill() can rely on stereo floats.
  device_ = SDL_OpenAudioDevice(name, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!device_) {
    // The error text is taken before stop(), whose SDL calls could replace it.
    error_ = std::string("not started: ") + SDL_GetError();
    stop();
    return Result::NotStarted;
  }
  grantedRate = static_cast<uint32>(have.freq);
  passFrames_ = grantedRate / 100;
  pass_.assign(passFrames_ * 2, 0.0f);
  pending_ = 0;
  // The device opens paused, so the callback cannot see the pass buffer before it is sized.
  SDL_PauseAudioDevice(device_, 0);
  return Result::Ok;
}

void SdlOutput::stop() {
  // Closing ends the callbacks, so source_ can be cleared only after it. Also serves a start()
  // that failed halfway.
  if (device_) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
  source_ = nullptr;
}

void SdlOutput::callback(void* self, unsigned char* stream, int length) {
  static_cast<SdlOutput*>(self)->fill(reinterpret_cast<float*>(stream),
                                      static_cast<std::size_t>(length) / (2 * sizeof(float)));
}

void SdlOutput::fill(float* out, std::size_t frames) {
  while (frames > 0) {
    if (pending_ == 0) {
      source_->pass(pass_.data(), static_cast<uint32>(passFrames_));
      pending_ = passFrames_;
    }
    const std::size_t n = std::min(frames, pending_);
    // The unread part lies at the end of pass_. With 480-frame passes, a 512-frame request takes
    // one pass and 32 frames of the next; the 448 left are copied from frame 32 on the next call.
    std::memcpy(out, pass_.data() + (passFrames_ - pending_) * 2, n * 2 * sizeof(float));
    out += n * 2;
    frames -= n;
    pending_ -= n;
  }
}

} // namespace tlv::platform::audio
