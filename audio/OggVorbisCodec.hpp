#pragma once
// Ogg Vorbis: any mono or stereo stream into a Wave; a Wave out as stereo Vorbis, tagged
// "ENCODER=Talvo" and optionally with its loop.
#include "audio/Wave.hpp"
#include "io/IReader.hpp"
#include "io/IWriter.hpp"

namespace tlv::detail {

struct VorbisLoop {
  bool enabled = false;
  uint32 start = 0;  // in samples
  uint32 length = 0; // in samples
};

// An empty Wave on any failure (no messages).
Wave decodeOggVorbis(IReader& reader);
// quality in percent (0 the lowest Vorbis quality). False for a closed writer, a loop past
// the Wave's end (nothing written), an encoder that refuses the settings or a short write.
bool encodeOggVorbis(const Wave& wave, IWriter& writer, int32 quality, const VorbisLoop& loop = {});

} // namespace tlv::detail
