#pragma once
// The swap chain's recorders over the media writers: H.264 video at 60 frames a second, and an
// animated GIF whose frames each last six hundredths of a second.
#include "graphics/FrameRecorder.hpp"

namespace tlv {

FrameRecorderMakers MakeSwapChainRecorders();

} // namespace tlv
