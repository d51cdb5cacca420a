#pragma once
// What the output side knows of its devices, and the reverb object of the mixer layer.
#include <memory>

#include "core/String.hpp"
#include "core/Types.hpp"
#include "platform/audio/Result.hpp"

namespace tlv::platform::audio {

struct DeviceDetails {
  String displayName;
  // Speaker mask of the stereo float output opened on the device (front centre for a mono one).
  uint32 channelMask = 0;
};

// Output device `index` as SDL lists it; NotStarted when SDL's audio does not start or lists no
// such device.
Result OutputDeviceDetails(uint32 index, DeviceDetails& details);

// A reverb effect that changes nothing; it is made and dropped, never attached to a voice.
class Reverb {
public:
  virtual ~Reverb() = default;
};
Result CreateReverb(std::unique_ptr<Reverb>& reverb);

} // namespace tlv::platform::audio
