#pragma once
// The media layer's byte sink over a tlv::BinaryWriter: writes, seeks and the length.
#include "io/BinaryWriter.hpp"
#include "platform/media/Backend.hpp"

namespace tlv {

// The writer must outlive every use of the sink.
platform::media::OutputIO outputOver(BinaryWriter& writer);

} // namespace tlv
