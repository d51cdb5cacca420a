/*
 * Decodes and encodes audio and reads its tags through a media back end, with log texts that name
 * Media Foundation calls. init() has to succeed first: until then decoding gives an empty Wave,
 * metadata gives none and encoding gives false. Both decoding methods end in decodeStream(), which
 * pulls packets and appends them to a Wave. encode() picks codec, container and rates, checks the
 * encoder, then writes through a BinaryWriter that is closed on success and discarded on failure.
 * Handle closes back end objects in reverse order of opening.
 */
#include "media/CMF.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/TextConversion.hpp"
#include "io/BinaryReader.hpp"
#include "io/BinaryWriter.hpp"
#include "media/ReaderStream.hpp"
#include "media/WriterOutput.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace media = platform::media;

namespace {

// Closes what the back end opened.
template <class T>
struct Handle {
  media::Backend& backend;
  T* p = nullptr;
  void (media::Backend::*close)(T*) = nullptr;
  // Takes a null handle as well, so the result of an open call can be passed straight in and
  // tested with bool afterwards.
  Handle(media::Backend& b, T* handle, void (media::Backend::*c)(T*)) : backend(b), p(handle), close(c) {}
  ~Handle() {
    if (p) (backend.*close)(p);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  explicit operator bool() const { return p != nullptr; }
};

void fail(const char16_t* text) { Logger::Write(LogLevel::Fail, String(text)); }

template <std::size_t N>
bool allOffered(const media::Backend& b, const media::EntryPoint (&entries)[N]) {
  bool all = true;
  // offers() stands first so that every entry is asked, even after one is missing.
  for (media::EntryPoint e : entries) all = b.offers(e) && all;
  return all;
}

// Leading decimal digits of a tag ("3/12" gives 3, "2021-05-01" gives 2021); none without any.
Optional<uint32> leadingNumber(const std::string& text) {
  uint64 value = 0;
  std::size_t i = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + static_cast<uint64>(text[i] - '0');
    // Checked after each digit, so the 64-bit value cannot wrap: "4294967295" is still accepted,
    // "4294967296" gives none.
    if (value > 0xFFFFFFFFull) return none;
    ++i;
  }
  if (i == 0) return none;
  return static_cast<uint32>(value);
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// At most this many samples are reserved per input byte (a low-rate MP3 holds about 200).
constexpr int64 ReservePerByte = 512;

// The container's duration in microseconds, from an input of its own: probing reads ahead,
// which the decoding input must not see. -1 when unknown.
int64 probedDuration(media::Backend& f, IReader& reader) {
  if (!f.offers(media::EntryPoint::ReadInfo)) return -1;
  ReaderStream stream(reader);
  Handle input(f, f.openInput(stream.io()), &media::Backend::closeInput);
  media::MediaInfo meta;
  return input && f.readInfo(input.p, meta) ? meta.durationUs : -1;
}

// Decodes every frame of the first audio stream into a Wave. `openText` is logged when no
// demuxer takes the bytes, `streamText` when the stream cannot be decoded, `readText` (when
// given) when decoding fails midway.
Wave decodeStream(media::Backend& f, IReader& reader, const char16_t* openText, const char16_t* streamText,
                  const char16_t* readText) {
  const int64 durationUs = probedDuration(f, reader);
  ReaderStream stream(reader);
  const media::InputIO io = stream.io();
  Handle input(f, f.openInput(io), &media::Backend::closeInput);
  if (!input) {
    fail(openText);
    return {};
  }
  media::AudioStreamInfo info;
  // Declared after the input, so it is closed before it.
  Handle decoder(f, f.openAudioDecoder(input.p, info), &media::Backend::closeAudioDecoder);
  if (!decoder) {
    fail(streamText);
    return {};
  }
  // The samples go straight into the Wave, sized once by the duration (a little more, never
  // written past its samples; the input's size bounds what a duration may claim), so that no
  // second buffer holds them and nothing is copied as it grows.
  Wave wave;
  std::vector<int16> packet;
  bool reserved = false;
  for (;;) {
    packet.clear();
    const media::ReadStatus status = f.readAudio(decoder.p, packet, info.samplingRate);
    if (status == media::ReadStatus::Failed) {
      if (readText) fail(readText);
      // Samples decoded before the failure are dropped: the caller gets an empty Wave.
      return {};
    }
    if (!reserved && info.samplingRate > 0) {
      reserved = true;
      if (durationUs > 0) {
        // Duration in milliseconds times the rate, plus 5 percent and one second. For 10 s at
        // 44100 Hz: 10000 * 44100 / 1000 = 441000, * 21 / 20 = 463050, + 44100 = 507150 samples.
        const int64 expected = durationUs / 1000 * info.samplingRate / 1000 * 21 / 20 + info.samplingRate;
        wave.reserve(static_cast<std::size_t>(std::min(expected, std::max<int64>(reader.size(), 1) * ReservePerByte)));
      }
    }
    // Two int16 values make one WaveSample, so 2304 values add 1152 samples. Appending comes
    // before the test for the end, so samples that arrive with the last status are kept.
    wave.append(reinterpret_cast<const WaveSample*>(packet.data()), packet.size() / 2);
    if (status == media::ReadStatus::Samples) continue;
    break; // the end, or a change of format mid-stream
  }
  wave.setSamplingRate(info.samplingRate > 0 ? static_cast<uint32>(info.samplingRate) : Wave::DefaultSamplingRate);
  return wave;
}

struct EncodeTarget {
  const char16_t* name; // "MP3", "AAC", "WMA" in the texts
  const char* muxer;
  media::EncoderSettings settings;
};

// Rates the MP3 output keeps; a wave at another rate is encoded at 44100 Hz.
bool isTableRate(uint32 rate) { return rate == 32000 || rate == 44100 || rate == 48000; }

// The encoder check of the MP3 and WMA outputs: each step runs while the earlier ones held,
// and from the first failure on every later step logs its text instead.
bool encoderChain(media::Backend& f, const char* encoder, const char16_t* name) {
  static constexpr const char16_t* Steps[] = {u"MFTranscodeGetAudioOutputAvailableTypes()",
                                              u"GetElementCount()",
                                              u"GetElement()",
                                              u"QueryInterface()",
                                              u"MFCreateAttributes()",
                                              u"CopyAllItems()"};
  bool ok = true;
  for (std::size_t step = 0; step < std::size(Steps); ++step) {
    // Only the first two steps ask the back end; the other four pass the result on. A missing
    // HasEncoder entry logs all six texts, a missing encoder the last five.
    if (ok) {
      if (step == 0)
        ok = f.offers(media::EntryPoint::HasEncoder);
      else if (step == 1)
        ok = f.hasEncoder(encoder);
    }
    if (!ok) Logger::Write(LogLevel::Fail, u"Failed: " + String(Steps[step]) + u" " + String(name));
  }
  return ok;
}

} // namespace

CMF::CMF() : backend_(media::CreateBackend()) {}

CMF::~CMF() {
  // started_ is set only after a successful startup(), so a failed init() causes no shutdown and a
  // null back end is not dereferenced here.
  if (started_ && backend_->offers(media::EntryPoint::Shutdown)) backend_->shutdown();
}

// Checks the libraries, then their functions, then starts the back end; the first failure logs its
// text and ends the attempt.
bool CMF::init() {
  // A missing back end counts as a missing library, so the dereference after these three checks
  // has an object to refer to.
  const auto present = [&](media::LibraryGroup g) { return backend_ && backend_->libraryPresent(g); };
  if (!present(media::LibraryGroup::Codec)) return fail(u"Mfplat.dll が見つかりません。"), false;
  if (!present(media::LibraryGroup::Format)) return fail(u"Mf.dll が見つかりません。"), false;
  if (!present(media::LibraryGroup::Convert)) return fail(u"Mfreadwrite.dll が見つかりません。"), false;
  media::Backend& b = *backend_;
  // Shutdown is required before startup() runs, because the destructor needs it to undo the start.
  if (!b.offers(media::EntryPoint::Startup) || !b.offers(media::EntryPoint::Shutdown))
    return fail(u"MFStartup / MFShutdown のロードに失敗しました。"), false;
  if (!b.offers(media::EntryPoint::OpenOutput)) return fail(u"Mf.dll からの関数のロードに失敗しました。"), false;
  if (!allOffered(b, media::CodecEntryPoints)) return fail(u"Mfplat.dll からの関数のロードに失敗しました。"), false;
  if (!allOffered(b, media::FormatEntryPoints)) return fail(u"Mf.dll からの関数のロードに失敗しました。"), false;
  if (!allOffered(b, media::ConvertEntryPoints))
    return fail(u"Mfreadwrite.dll からの関数のロードに失敗しました。"), false;
  if (!b.startup()) return fail(u"MFStartup が失敗しました。"), false;
  started_ = true;
  initialized_ = true;
  return true;
}

// Lends the raw back end pointer, which must not be used after this object is gone. It does not
// depend on init(), and the pointer may be null.
bool CMF::getFunctions(MFFunctions* out) {
  if (!out) return false;
  *out = backend_.get();
  return true;
}

bool CMF::askEncoder(AudioFormat format) {
  const char* name = format == AudioFormat::MP3 ? "libmp3lame" : format == AudioFormat::AAC ? "aac" : "wmav2";
  return backend_->hasEncoder(name);
}

bool CMF::canEncode(AudioFormat format) {
  if (!initialized_) return false;
  Optional<bool>* cache = format == AudioFormat::MP3   ? &canEncodeMP3_
                          : format == AudioFormat::AAC ? &canEncodeAAC_
                          : format == AudioFormat::WMA ? &canEncodeWMA_
                                                       : nullptr;
  if (!cache) return false;
  // Tests whether an answer is stored, not what it is: a stored false is kept too, so the back end
  // is asked once per format.
  if (!*cache) *cache = askEncoder(format);
  return **cache;
}

Wave CMF::decodeFile(const FilePath& path) {
  if (!initialized_) return {};
  BinaryReader reader(path);
  if (!reader.isOpened()) {
    fail(u"fail: MFCreateSourceReaderFromURL");
    return {};
  }
  // One text serves both an undecodable stream and a failure midway; decode() passes null for the
  // latter, which then logs nothing here.
  constexpr const char16_t* Unsupported = u"fail: loadFile 対応していないオーディオファイル形式です";
  return decodeStream(*backend_, reader, u"fail: MFCreateSourceReaderFromURL", Unsupported, Unsupported);
}

Wave CMF::decode(IReader& reader) {
  if (!initialized_ || !reader.isOpened()) return {};
  return decodeStream(*backend_, reader, u"fail: MFCreateSourceReaderFromByteStream",
                      u"fail: configureAudioStream (対応していないオーディオフォーマットです)", nullptr);
}

Optional<AudioMetadata> CMF::getAudioMetadata(const FilePath& path) {
  if (path.empty() || !initialized_) return none;
  BinaryReader reader(path);
  ReaderStream stream(reader);
  const media::InputIO io = stream.io();
  Handle input(*backend_, reader.isOpened() ? backend_->openInput(io) : nullptr, &media::Backend::closeInput);
  if (!input) {
    fail(u"Failed: CreateObjectFromURL()");
    return none;
  }
  media::MediaInfo info;
  if (!backend_->readInfo(input.p, info)) return none;

  AudioMetadata meta;
  if (info.durationUs > 0) meta.durationMs = static_cast<uint32>(info.durationUs / 1000);
  // A bit rate that does not fit 32 bits leaves the field at its default rather than being cut.
  if (info.bitRate > 0 && info.bitRate <= 0xFFFFFFFFll) meta.bitrate = static_cast<uint32>(info.bitRate);
  // A key given more than once is a list, which no field takes.
  std::map<std::string, std::vector<std::string>> tags;
  // Keys are compared in lower case, so "TITLE" and "title" count as one key given twice, and the
  // title is not filled in.
  for (const auto& [key, value] : info.tags) tags[lowered(key)].push_back(value);
  const auto single = [&](const char* key) -> const std::string* {
    const auto it = tags.find(key);
    return it != tags.end() && it->second.size() == 1 ? &it->second.front() : nullptr;
  };
  const auto text = [&](const char* key, String& field) {
    if (const std::string* v = single(key)) field = FromUTF8(*v);
  };
  text("title", meta.title);
  text("artist", meta.artist);
  text("album", meta.album);
  text("album_artist", meta.albumArtist);
  const std::string* date = single("date");
  // The year tag is a fallback only when there is no date tag at all; a repeated date leaves the
  // year unset.
  if (!date && !tags.count("date")) date = single("year");
  if (date) meta.year = leadingNumber(*date);
  if (const std::string* track = single("track")) meta.trackNumber = leadingNumber(*track);
  return meta;
}

bool CMF::encode(const FilePath& path, const Wave& wave, AudioFormat format, int32 aacQuality, int32 mp3Quality) {
  if (!initialized_ || path.empty() || wave.isEmpty()) return false;
  EncodeTarget target{};
  switch (format) {
  case AudioFormat::MP3:
    // The quality is an index into the table: 9 selects 160, passed on as 160000 bit/s.
    if (mp3Quality < 0 || mp3Quality >= static_cast<int32>(std::size(MP3Kbps))) return false;
    target = {u"MP3",
              "mp3",
              {"libmp3lame", isTableRate(wave.samplingRate()) ? static_cast<int>(wave.samplingRate()) : 44100,
               MP3Kbps[mp3Quality] * 1000, static_cast<int>(wave.samplingRate())}};
    break;
  case AudioFormat::AAC:
    if (aacQuality < 0 || aacQuality >= static_cast<int32>(std::size(AACBytesPerSecond))) return false;
    // The table holds bytes and the encoder takes bits: quality 1 gives 16000 * 8 = 128000. The
    // output rate is 44100 Hz whatever the wave's own rate, which is passed last.
    target = {u"AAC", "mp4", {"aac", 44100, AACBytesPerSecond[aacQuality] * 8, static_cast<int>(wave.samplingRate())}};
    break;
  case AudioFormat::WMA:
    // WMA has one fixed setting; neither quality argument is used.
    target = {u"WMA", "asf", {"wmav2", 44100, 192000, static_cast<int>(wave.samplingRate())}};
    break;
  default: return false;
  }
  const auto audioOutputFailed = [&] {
    Logger::Write(LogLevel::Fail, u"configureAudioOutput" + String(target.name) + u" に失敗しました。");
    return false;
  };

  // The audio output: the encoder must exist.
  if (format == AudioFormat::AAC) {
    // Tested before the file is created, so a missing encoder leaves the target untouched.
    if (!backend_->hasEncoder(target.settings.encoder)) return audioOutputFailed();
  } else if (!encoderChain(*backend_, target.settings.encoder, target.name)) {
    return audioOutputFailed();
  }

  // The container: the writer keeps the new file beside the target until it is complete.
  const auto containerFailed = [] {
    fail(u"configureContainer に失敗しました。");
    return false;
  };
  FileSystem::CreateParentDirectories(path);
  BinaryWriter writer(path, OpenMode::Trunc);
  if (!writer.isOpened()) return containerFailed();
  const media::OutputIO io = outputOver(writer);
  bool written = false;
  {
    // This block ends before the writer is closed below, so the encoder and the output are closed
    // while the writer behind their io is still open.
    media::Backend& b = *backend_;
    Handle output(b, b.openOutput(io, target.muxer), &media::Backend::closeOutput);
    if (!output) {
      writer.discard();
      return containerFailed();
    }
    Handle encoder(b, b.openAudioEncoder(output.p, target.settings), &media::Backend::closeAudioEncoder);
    if (!encoder) {
      writer.discard();
      return audioOutputFailed();
    }
    if (!b.startOutput(output.p)) {
      writer.discard();
      return containerFailed();
    }
    const auto* samples = reinterpret_cast<const int16*>(wave.data());
    // The count is in WaveSamples, not int16 values. The empty write follows the samples and
    // precedes finishOutput(); the first failure skips the rest.
    written = b.writeAudio(encoder.p, samples, wave.size()) && b.writeAudio(encoder.p, nullptr, 0) &&
              b.finishOutput(output.p);
  }
  if (written) {
    // Closing can still fail, so its result decides what encode() returns.
    written = writer.close();
  } else {
    writer.discard();
  }
  if (!written) fail(u"encodeToFile に失敗しました。");
  return written;
}

} // namespace tlv
