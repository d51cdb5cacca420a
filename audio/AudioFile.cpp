/*
 * Turns audio files into Wave data and back. Loading identifies the format by looking ahead at the
 * leading bytes, so the chosen decoder still starts at the first byte; WAVE, Ogg Vorbis and Opus
 * use their own decoders, and the others go through the media framework, except MP3 when its own
 * decoder is available. Saving chooses the encoder by the requested format, or by the extension
 * when that is Unknown. Failures come back as an empty Wave or false.
 */
#include "audio/AudioFile.hpp"

#include <array>
#include <cstring>

#include "audio/CMP3.hpp"
#include "audio/ITalvoMF.hpp"
#include "audio/OggVorbisCodec.hpp"
#include "audio/OpusCodec.hpp"
#include "audio/WAVECodec.hpp"
#include "io/BinaryReader.hpp"
#include "io/BinaryWriter.hpp"
#include "io/SaveWhole.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

constexpr MessageID LoadOpenFailed = 67;
constexpr int32 SaveVorbisQuality = 60;
constexpr int32 SaveOpusKbps = 96;
constexpr int32 SaveAACQuality = 2;
constexpr int32 SaveMP3Quality = 10;

constexpr std::array<uint8, 16> AsfHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                   0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// The text's terminator is not compared, so bytes needs only strlen(text) readable bytes; no zero
// has to end it.
bool startsWith(const uint8* bytes, const char* text) { return std::memcmp(bytes, text, std::strlen(text)) == 0; }

// The media framework decodes by path: an embedded resource goes through a private
// temporary copy, removed afterwards whatever the outcome.
Wave decodeWithMediaFramework(const FilePath& path, BinaryReader& reader) {
  ITalvoMF* mf = TalvoEngine::GetMF();
  if (!FileSystem::IsResource(path)) {
    reader.close();
    return mf ? mf->decodeFile(path) : Wave{};
  }
  if (!mf) return {};
  const ByteArray bytes = reader.readAll();
  reader.close();
  const FilePath temp = FileSystem::UniqueFilePath();
  if (temp.empty()) return {};
  Wave wave;
  BinaryWriter writer(temp, OpenMode::Trunc);
  const bool written = writer.isOpened() && writer.write(bytes.data(), static_cast<std::size_t>(bytes.size())) ==
                                                static_cast<std::size_t>(bytes.size());
  // close stands first so that it runs even after a short write. The copy has to be complete and
  // closed before the framework opens it by path, and closed before it is removed.
  if (writer.close() && written) wave = mf->decodeFile(temp);
  FileSystem::Remove(temp, false);
  return wave;
}

} // namespace

namespace detail {

AudioFormat audioFormatFromExtension(const FilePath& path) {
  const String ext = FileSystem::Extension(path);
  if (ext == u"wav") return AudioFormat::WAVE;
  if (ext == u"opus") return AudioFormat::Opus;
  if (ext == u"ogg") return AudioFormat::OggVorbis;
  if (ext == u"mp3") return AudioFormat::MP3;
  if (ext == u"m4a") return AudioFormat::AAC;
  if (ext == u"wma") return AudioFormat::WMA;
  return AudioFormat::Unknown;
}

AudioFormat audioFormatFromMagic(const IReader& reader, const FilePath& hint) {
  if (!reader.isOpened()) return AudioFormat::Unknown;
  uint8 head[16];
  // A file of fewer than 16 bytes is Unknown, whatever the hint's extension says.
  if (reader.lookahead(head, 16) != 16) return AudioFormat::Unknown;
  if (startsWith(head, "RIFF")) return AudioFormat::WAVE;
  if (startsWith(head, "Ogg")) {
    uint8 page[48] = {};
    if (reader.lookahead(page, 48) != 48) return AudioFormat::Unknown;
    // Ogg can carry either codec, so the Opus mark is searched for at offsets 0 to 44, the last
    // try comparing bytes 44 to 47. A stream without it counts as Vorbis.
    for (std::size_t i = 0; i + 4 <= sizeof page; ++i)
      if (std::memcmp(page + i, "Opus", 4) == 0) return AudioFormat::Opus;
    return AudioFormat::OggVorbis;
  }
  // Other MP3 frame headers, such as 0xFF 0xF3, do not match here and are left to the hint's
  // extension.
  if ((head[0] == 0xFF && head[1] == 0xFB) || startsWith(head, "ID3")) return AudioFormat::MP3;
  // An MP4 file begins with a four-byte box size, so the box type and brand are compared from byte
  // 4 on.
  if (std::memcmp(head + 4, "ftypmp42", 8) == 0 || std::memcmp(head + 4, "ftypM4A ", 8) == 0 ||
      std::memcmp(head + 4, "ftypisom", 8) == 0)
    return AudioFormat::AAC;
  if (std::memcmp(head, AsfHeaderObject.data(), 16) == 0) return AudioFormat::WMA;
  const String ext = FileSystem::Extension(hint);
  if (ext == u"mp3") return AudioFormat::MP3;
  if (ext == u"m4a") return AudioFormat::AAC;
  return AudioFormat::Unknown;
}

bool saveWave(const Wave& wave, AudioFormat format, const FilePath& path) {
  switch (format) {
  case AudioFormat::WAVE: return detail::saveWhole(path, [&](IWriter& w) { return encodeWAVE(wave, w, 1); });
  case AudioFormat::OggVorbis:
    return detail::saveWhole(path, [&](IWriter& w) { return encodeOggVorbis(wave, w, SaveVorbisQuality, {}); });
  case AudioFormat::Opus: return detail::saveWhole(path, [&](IWriter& w) { return encodeOpus(wave, w, SaveOpusKbps); });
  case AudioFormat::MP3:
  case AudioFormat::AAC:
  case AudioFormat::WMA: {
    ITalvoMF* mf = TalvoEngine::GetMF();
    return mf && mf->encode(path, wave, format, SaveAACQuality, SaveMP3Quality);
  }
  default: return false;
  }
}

} // namespace detail

Wave Wave::Load(const FilePath& path) {
  BinaryReader reader(path);
  if (!reader.isOpened()) {
    Logger::WriteMessage(LogLevel::Fail, LoadOpenFailed, path);
    return {};
  }
  Wave wave;
  // The empty hint leaves the decision to the bytes alone; Unknown takes the default case and
  // gives an empty Wave.
  switch (detail::audioFormatFromMagic(reader, FilePath{})) {
  case AudioFormat::WAVE: wave = detail::decodeWAVE(reader); break;
  case AudioFormat::OggVorbis: wave = detail::decodeOggVorbis(reader); break;
  case AudioFormat::Opus: wave = detail::decodeOpus(reader); break;
  case AudioFormat::MP3:
    if (ITalvoMP3* mp3 = TalvoEngine::GetMP3(); mp3 && mp3->isAvailable()) {
      wave = mp3->decode(reader);
      break;
    }
    [[fallthrough]];
  case AudioFormat::AAC:
  case AudioFormat::WMA: wave = decodeWithMediaFramework(path, reader); break;
  default: break;
  }
  reader.close();
  return wave;
}

bool Wave::save(const FilePath& path, AudioFormat format) const {
  // Refused before an encoder runs, so a file already at that path is not touched.
  if (isEmpty() || path.empty()) return false;
  // An extension that is not recognised leaves Unknown, which saveWave answers with false.
  if (format == AudioFormat::Unknown) format = detail::audioFormatFromExtension(path);
  return detail::saveWave(*this, format, path);
}

} // namespace tlv
