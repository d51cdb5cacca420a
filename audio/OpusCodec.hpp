#pragma once
// Ogg Opus: decoding through opusfile (always 48 kHz); encoding with the multistream encoder,
// our own OpusHead, OpusTags and Ogg paging, resampling through a WaveStretcher.
#include "audio/Wave.hpp"
#include "io/IReader.hpp"
#include "io/IWriter.hpp"

namespace tlv::detail {

// The Opus coding rate a Wave of this rate is encoded at.
uint32 opusCodingRate(uint32 samplingRate);

// An empty Wave when the data cannot be opened; a damaged stream keeps what came before.
Wave decodeOpus(IReader& reader);
// kbps is clamped to 6 .. 256. False, with nothing written, for a closed writer or without
// the stretcher library; false on an encoder or write failure.
bool encodeOpus(const Wave& wave, IWriter& writer, int32 kbps);

} // namespace tlv::detail
