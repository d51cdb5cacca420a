#pragma once
// The media framework component (engine slot 11): brings the media layer up, decodes audio
// files and readers into Waves, reads their tags and encodes Waves to MP3, AAC and WMA.
// Whoever calls the layer directly (the media player, the video writers) takes the component's
// back end, which lives as long as the component.
#include "audio/AudioFormat.hpp"
#include "audio/Wave.hpp"
#include "core/Optional.hpp"
#include "core/Types.hpp"
#include "io/FileSystem.hpp"
#include "io/IReader.hpp"
#include "platform/media/Backend.hpp"

namespace tlv {

// The media layer's entry points, in their fixed order: the component's back end (null before
// one is copied).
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

class CMF : public ITalvoMF {
public:
  // The installed back end, else the one TLV_MEDIA_BACKEND names, else the first that starts.
  CMF();
  ~CMF() override;
  CMF(const CMF&) = delete;
  CMF& operator=(const CMF&) = delete;

  bool init() override;
  Optional<AudioMetadata> getAudioMetadata(const FilePath& path) override;
  bool canEncode(AudioFormat format) override;
  Wave decode(IReader& reader) override;
  Wave decodeFile(const FilePath& path) override;
  bool encode(const FilePath& path, const Wave& wave, AudioFormat format, int32 aacQuality, int32 mp3Quality) override;
  bool getFunctions(MFFunctions* out) override;

  // Average bytes per second of each AAC quality, and kbit/s of each MP3 quality.
  static constexpr int32 AACBytesPerSecond[] = {12000, 16000, 20000, 24000};
  static constexpr int32 MP3Kbps[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

private:
  bool askEncoder(AudioFormat format);

  platform::BackendPtr<platform::media::Backend> backend_;
  Optional<bool> canEncodeAAC_;
  Optional<bool> canEncodeWMA_;
  Optional<bool> canEncodeMP3_;
  bool started_ = false;
  bool initialized_ = false;
};

} // namespace tlv
