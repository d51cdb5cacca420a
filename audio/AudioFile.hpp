#pragma once
// Loading audio files by their leading bytes and saving them by format or extension.
#include "audio/AudioFormat.hpp"
#include "audio/Wave.hpp"
#include "io/FileSystem.hpp"
#include "io/IReader.hpp"

namespace tlv::detail {

// "wav", "opus", "ogg", "mp3", "m4a", "wma" (lower-cased extension); Unknown otherwise.
AudioFormat audioFormatFromExtension(const FilePath& path);
// By the first 16 (Ogg: 48) bytes, looking ahead only; the hint's extension decides "mp3"
// and "m4a" when the bytes do not.
AudioFormat audioFormatFromMagic(const IReader& reader, const FilePath& hint);
// The save dispatch; the result is the encoder's, and false when the file's close fails.
bool saveWave(const Wave& wave, AudioFormat format, const FilePath& path);

} // namespace tlv::detail
