#pragma once
// The media framework component (engine slot 11): brings the media layer up, decodes audio
// files and readers into Waves, reads their tags and encodes Waves to MP3, AAC and WMA.
#include "audio/ITalvoMF.hpp"
#include "platform/media/Backend.hpp"

namespace tlv {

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
