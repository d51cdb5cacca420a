#pragma once
// The media framework component (engine slot 11): not yet built; it starts and runs idle,
// and its audio operations answer as an uninitialised component does.
#include "audio/AudioFormat.hpp"
#include "audio/Wave.hpp"
#include "core/Types.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

class ITalvoMF {
public:
  virtual ~ITalvoMF() = default;
  virtual bool init() = 0;
  // An audio file the framework reads (MP3, AAC, WMA) into a Wave; empty on failure.
  virtual Wave decodeFile(const FilePath& path) = 0;
  // A Wave into an MP3, AAC or WMA file; aacQuality 0 .. 3, mp3Quality 0 .. 13.
  virtual bool encode(const FilePath& path, const Wave& wave, AudioFormat format, int32 aacQuality,
                      int32 mp3Quality) = 0;
};

class CMF : public ITalvoMF {
public:
  bool init() override;
  Wave decodeFile(const FilePath& path) override;
  bool encode(const FilePath& path, const Wave& wave, AudioFormat format, int32 aacQuality,
              int32 mp3Quality) override;
};

} // namespace tlv
