// Short sounds through the engine's own encoders: WAVE of each sample type, Ogg Vorbis (with
// a loop), and MP3, AAC and WMA through the media component, Ogg Opus through the media layer;
// a mono 24-bit WAVE with a chunk before its data laid out here. They seed the decoders, the format detection, the
// media framework and the player.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <system_error>

#include "audio/OggVorbisCodec.hpp"
#include "audio/WAVECodec.hpp"
#include "audio/Wave.hpp"
#include "core/TextConversion.hpp"
#include "io/BinaryWriter.hpp"
#include "io/MemoryWriter.hpp"
#include "media/CMF.hpp"
#include "media/WriterOutput.hpp"
#include "seeds/Seeds.hpp"

namespace tlv::seeds {

namespace {

// The lambda gets the time in seconds and returns a 440 Hz sine at half of full scale, so no
// encoder is fed a clipped peak.
Wave tone(double seconds, uint32 rate) {
  return Wave(
      seconds, [](double t) { return 0.5 * std::sin(2 * 3.14159265358979 * 440 * t); }, rate);
}

// The bytes are copied out because the ByteArray is local and ends with this call.
Bytes retrieve(MemoryWriter& writer) {
  const ByteArray bytes = writer.retrieve();
  return Bytes(bytes.data(), bytes.data() + bytes.size());
}

// Writes the same bytes under the same name into each target's folder, so a seed shared by several
// fuzzers is encoded once.
void putAll(const SeedFolder& seeds, std::initializer_list<const char*> targets, const std::string& name,
            const Bytes& bytes) {
  for (const char* target : targets) seeds.put(target, name, bytes);
}

// The Ogg pages of `pages` moved to another stream: each page's serial number and checksum.
Bytes withSerial(Bytes pages, uint32_t serial) {
  // Ogg's CRC-32 takes the highest bit first, starts at zero and has no final inversion, so the
  // common reflected CRC-32 would give other sums.
  const auto crc = [](const Bytes& b, std::size_t begin, std::size_t end) {
    uint32_t r = 0;
    for (std::size_t i = begin; i < end; ++i) {
      r ^= uint32_t{b[i]} << 24;
      for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
    }
    return r;
  };
  for (std::size_t at = 0; at + 27 <= pages.size();) {
    const std::size_t segments = pages[at + 26];
    std::size_t size = 27 + segments;
    // The body length is the sum of the segment table's entries. Two segments of 255 and 10 bytes
    // make a page of 27 + 2 + 265 = 294 bytes.
    for (std::size_t i = 0; i < segments && at + 27 + i < pages.size(); ++i) size += pages[at + 27 + i];
    if (at + size > pages.size()) Fail("an Ogg page runs past the stream");
    // The serial number is stored lowest byte first: 0x5EED becomes ED 5E 00 00.
    for (int i = 0; i < 4; ++i) pages[at + 14 + i] = static_cast<uint8_t>(serial >> (8 * i));
    // The checksum is defined over the page with its own field zeroed, so this must come after the
    // serial number is set and before the sum is taken.
    for (int i = 0; i < 4; ++i) pages[at + 22 + i] = 0;
    const uint32_t sum = crc(pages, at, at + size);
    for (int i = 0; i < 4; ++i) pages[at + 22 + i] = static_cast<uint8_t>(sum >> (8 * i));
    at += size;
  }
  return pages;
}

Bytes mono24Wave() {
  const uint32 rate = 8000, frames = 400;
  Bytes data;
  // The peak of 4e6 stays below the 24-bit limit of 8388607. The mask keeps the low three bytes of
  // the two's complement value, so -1 is written as FF FF FF.
  for (uint32 i = 0; i < frames; ++i)
    PutLittle(data, static_cast<uint32_t>(std::lround(4e6 * std::sin(i * 0.3))) & 0xFFFFFF, 3);
  Bytes out;
  PutText(out, "RIFF");
  // The RIFF size counts everything after this field: "WAVE", the fmt chunk, the LIST chunk, the
  // data header and the samples. With 400 frames of 3 bytes that is 48 + 1200 = 1248.
  PutLittle(out, 4 + 8 + 16 + 8 + 4 + 8 + data.size(), 4);
  PutText(out, "WAVEfmt ");
  PutLittle(out, 16, 4);
  for (const uint32 v : {1u, 1u}) PutLittle(out, v, 2); // PCM, mono
  PutLittle(out, rate, 4);
  PutLittle(out, rate * 3, 4);
  PutLittle(out, 3, 2);
  PutLittle(out, 24, 2);
  // A reader that expects the samples right after the fmt chunk fails here; it has to step over
  // this chunk by its size.
  PutText(out, "LIST");
  PutLittle(out, 4, 4);
  PutText(out, "INFO");
  PutText(out, "data");
  PutLittle(out, data.size(), 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

} // namespace

void WriteAudioSeeds(const SeedFolder& seeds) {
  const auto all = {"fuzz_wave", "fuzz_audio_format", "fuzz_media"};
  const Wave short44 = tone(0.05, 44100), short8 = tone(0.2, 8000);
  for (const auto& [type, name] : {std::pair{detail::WaveSampleType::UInt8, "u8.wav"},
                                   {detail::WaveSampleType::Int16, "s16.wav"},
                                   {detail::WaveSampleType::Float32, "f32.wav"}}) {
    MemoryWriter writer;
    if (!detail::encodeWAVE(short8, writer, static_cast<int32>(type))) Fail(std::string("cannot encode ") + name);
    putAll(seeds, all, name, retrieve(writer));
  }
  putAll(seeds, all, "mono-s24-list.wav", mono24Wave());

  {
    MemoryWriter writer;
    if (!detail::encodeOggVorbis(short44, writer, 0, {true, 100, 1000})) Fail("cannot encode Ogg Vorbis");
    const Bytes first = retrieve(writer);
    putAll(seeds, {"fuzz_vorbis", "fuzz_audio_format"}, "loop.ogg", first);
    // Two links of their own serial numbers, one after the other.
    MemoryWriter second;
    if (!detail::encodeOggVorbis(short8, second, 0)) Fail("cannot encode Ogg Vorbis");
    Bytes chained = first;
    const Bytes link = retrieve(second);
    // The links come from tones of 44100 and 8000 Hz, so the sampling rate changes in the middle
    // of the file.
    chained.insert(chained.end(), link.begin(), link.end());
    seeds.put("fuzz_vorbis", "chained.ogg", chained);
  }

  CMF mf;
  MFFunctions backend = nullptr;
  if (!mf.init() || !mf.getFunctions(&backend) || !backend) Fail("the media component does not start");
  platform::media::Backend& f = *backend;
  // The engine's Opus encoder resamples through the engine's stretcher component; the media
  // layer's Ogg muxer and Opus encoder need no engine.
  const std::filesystem::path opus = seeds.folder("fuzz_opus") / "tone.opus";
  // A build without this encoder gets no Opus seeds, and that is not an error.
  if (f.hasEncoder("libopus")) {
    BinaryWriter file(FromUTF8(opus.string()), OpenMode::Trunc);
    const platform::media::OutputIO io = outputOver(file);
    platform::media::Output* output = file.isOpened() ? f.openOutput(io, "ogg") : nullptr;
    platform::media::EncoderSettings settings;
    settings.encoder = "libopus";
    settings.samplingRate = 48000;
    settings.bitRate = 16000;
    settings.inputRate = short44.samplingRate();
    platform::media::Encoder* encoder = output ? f.openAudioEncoder(output, settings) : nullptr;
    // The steps must run in this order, and the first failure skips the rest. The call with null
    // and zero samples marks the end of the sound, before the output is finished.
    const bool ok = encoder && f.startOutput(output) &&
                    f.writeAudio(encoder, reinterpret_cast<const int16*>(short44.data()), short44.size()) &&
                    f.writeAudio(encoder, nullptr, 0) && f.finishOutput(output);
    // The encoder was opened on the output, so it is closed first. Both are closed even after a
    // failed step.
    if (encoder) f.closeAudioEncoder(encoder);
    if (output) f.closeOutput(output);
    // The file is closed before the result is looked at, so it is closed on failure too, and its
    // bytes are complete when it is read back below.
    if (!file.close() || !ok) Fail("cannot encode tone.opus");
    seeds.check(opus);
    // The same stream twice, the second under another serial number: a chain of two links.
    std::ifstream in(opus, std::ios::binary);
    const Bytes link{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Bytes chained = link;
    // Links of a chained Ogg file need distinct serial numbers, so a plain repeat of the bytes
    // would not be a proper chain.
    const Bytes renamed = withSerial(link, 0x5EED);
    chained.insert(chained.end(), renamed.begin(), renamed.end());
    seeds.put("fuzz_opus", "chained.opus", chained);
    std::error_code ec;
    std::filesystem::copy_file(opus, seeds.folder("fuzz_audio_format") / "tone.opus",
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) Fail("cannot copy tone.opus");
  }
  for (const auto& encoded :
       {std::pair{AudioFormat::MP3, "tone.mp3"}, {AudioFormat::AAC, "tone.m4a"}, {AudioFormat::WMA, "tone.wma"}}) {
    const AudioFormat format = encoded.first;
    const std::string name = encoded.second;
    // Formats this system has no encoder for are left out, so the set of seeds can differ between
    // machines.
    if (!mf.canEncode(format)) continue;
    const std::filesystem::path path = seeds.folder("fuzz_media") / name;
    // This encoder writes to a named file, so the seed is made in one folder, checked, and then
    // copied to the others.
    if (!mf.encode(FromUTF8(path.string()), short8, format, 0, 0)) Fail("cannot encode " + name);
    seeds.check(path);
    const auto copyTo = [&](const char* target) {
      std::error_code ec;
      std::filesystem::copy_file(path, seeds.folder(target) / name, std::filesystem::copy_options::overwrite_existing,
                                 ec);
      if (ec) Fail("cannot copy " + name);
    };
    copyTo("fuzz_audio_format");
    copyTo("fuzz_player");
    if (format == AudioFormat::MP3) copyTo("fuzz_mp3");
  }
}

} // namespace tlv::seeds
