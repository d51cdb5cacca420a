/*
 * Makes the placeholder reverb; the result is Ok whenever it returns.
 */
#include "platform/audio/Devices.hpp"

namespace tlv::platform::audio {

Result CreateReverb(std::unique_ptr<Reverb>& reverb) {
  reverb = std::make_unique<Reverb>();
  return Result::Ok;
}

} // namespace tlv::platform::audio
