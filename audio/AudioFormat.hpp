#pragma once
// Audio file formats by number, and the tag record of an audio file.
#include "core/Optional.hpp"
#include "core/String.hpp"
#include "core/Types.hpp"

namespace tlv {

// The numbers are shared with the media framework's encoder.
enum class AudioFormat : int32 {
  Unknown = 0,
  WAVE = 1,
  OggVorbis = 2,
  MP3 = 3,
  AAC = 4,
  WMA = 5,
  Opus = 6,
};

// Tags and duration of an audio file, as the media framework reads them.
struct AudioMetadata {
  uint32 durationMs = 0;
  uint32 bitrate = 0; // bits per second
  String title;
  String artist;
  String album;
  String albumArtist;
  Optional<uint32> year;
  Optional<uint32> trackNumber;
};

} // namespace tlv
