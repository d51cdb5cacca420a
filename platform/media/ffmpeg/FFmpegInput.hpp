#pragma once
// The demuxer of the FFmpeg back end as the player of the same back end uses it: opened over
// the caller's byte callbacks with the layer's demuxer whitelist.
extern "C" {
struct AVFormatContext;
}

#include "platform/media/Backend.hpp"

namespace tlv::platform::media {

// Null when no allowed demuxer accepts the bytes.
Input* OpenFFmpegInput(const InputIO& io);
AVFormatContext* FormatContextOf(Input* input);
void CloseFFmpegInput(Input* input);

} // namespace tlv::platform::media
