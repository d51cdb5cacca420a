#pragma once
// The sound component over the mixer layer, older flavour: the engine failure is shown in a
// message box, the mastering voice opens device 0 and the device's details come from SDL, and
// the stream waits with more queued.
#include "audio/SoundComponent.hpp"

namespace tlv {

class CXAudio27 : public SoundComponent {
public:
  CXAudio27();
};

// The page offering the older flavour's runtime; none exists on this system.
inline constexpr const char16_t* RuntimeDownloadURL = u"";

} // namespace tlv
