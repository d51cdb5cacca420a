#pragma once
// The media framework's interface (engine slot 11): audio files and readers the audio codecs do
// not read, decoded into Waves; their tags; Waves encoded to MP3, AAC and WMA. The media
// component (media/CMF.hpp) implements it; whoever calls the layer directly (the media player,
// the video writers) takes the component's back end, which lives as long as the component.
#include "audio/AudioFormat.hpp"
#include "audio/Wave.hpp"
#include "core/Optional.hpp"
#include "core/Types.hpp"
#include "io/FileSystem.hpp"
#include "io/IReader.hpp"
#include "platform/media/Backend.hpp"

namespace tlv {

// The media layer's entry points: the component's back end (null before one is copied).
using MFFunctions = platform::media::Backend*;

class ITalvoMF {
public:
  virtual ~ITalvoMF() = default;
  virtual bool init() = 0;
  // Tags, duration and bit rate; none for an empty path or a file that cannot be read.
  virtual Optional<AudioMetadata> getAudioMetadata(const FilePath& path) = 0;
  // Whether an encoder for MP3, AAC or WMA exists; the first answer per format is kept.
  virtual bool canEncode(AudioFormat format) = 0;
  // The first audio stream of the reader's bytes; empty on failure.
  virtual Wave decode(IReader& reader) = 0;
  // An audio file the framework reads (MP3, AAC, WMA) into a Wave; empty on failure.
  virtual Wave decodeFile(const FilePath& path) = 0;
  // A Wave into an MP3, AAC or WMA file; aacQuality 0 .. 3, mp3Quality 0 .. 13.
  virtual bool encode(const FilePath& path, const Wave& wave, AudioFormat format, int32 aacQuality,
                      int32 mp3Quality) = 0;
  // Copies the back end; false only for a null out.
  virtual bool getFunctions(MFFunctions* out) = 0;
};

} // namespace tlv
