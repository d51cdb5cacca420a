/*
 * Turns RIFF/WAVE data into 16-bit stereo samples and writes such samples back out. Decoding
 * checks the RIFF header, walks the chunks to the format and from there on to the data, then
 * converts block by block; 16-bit stereo skips the conversion because its bytes already have the
 * layout of a Wave. The chunk walk leaves the reader at the body it found, and the sample reads
 * rely on that position. Encoding can build its whole header first, since the sizes follow from
 * the sample count.
 */
#include "audio/WAVECodec.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "services/Logger.hpp"

namespace tlv::detail {

namespace {

constexpr MessageID NoRiffHeader = 62;
constexpr MessageID NoFmtChunk = 63;
constexpr MessageID NoDataChunk = 64;
constexpr MessageID UnsupportedFormat = 65;
constexpr MessageID FormatDetails = 66;

constexpr std::size_t BlockFrames = 16384;

uint16 u16(const uint8* p) { return static_cast<uint16>(p[0] | (p[1] << 8)); }
// The top byte is widened to unsigned first: as an int, a byte of 0x80 or more shifted by 24 would
// run into the sign bit.
uint32 u32(const uint8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32>(p[3]) << 24); }

void put16(uint8* p, uint32 v) {
  p[0] = static_cast<uint8>(v);
  p[1] = static_cast<uint8>(v >> 8);
}
void put32(uint8* p, uint32 v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// The position after a chunk whose body starts at `body`. RIFF pads odd sizes with one byte,
// yet some writers leave it out: the unpadded position wins only when `id` stands there.
int64 nextChunk(const IReader& reader, int64 body, uint32 size, const char* id) {
  // The sum is made in 64 bits, so even a size of 0xFFFFFFFF gives a position past the end instead
  // of wrapping back.
  const int64 end = body + size;
  if (size % 2 == 0) return end;
  char there[4] = {};
  // With a body at 100 and a size of 5, the result is 105 if the id stands there, else 106.
  if (reader.lookahead(there, end, 4) == 4 && std::memcmp(there, id, 4) == 0) return end;
  return end + 1;
}

// Walks chunk headers from the reader's position up to `id`; leaves the reader at its body.
bool findChunk(IReader& reader, const char* id, uint32& size) {
  for (;;) {
    uint8 header[8];
    if (reader.read(header, 8) != 8) return false;
    size = u32(header + 4);
    if (std::memcmp(header, id, 4) == 0) return true;
    const int64 next = nextChunk(reader, reader.getPos(), size, id);
    // A skip past the end means the chunk is not there.
    if (next > reader.size() || !reader.setPos(next)) return false;
  }
}

// Unsigned 8-bit sound has its silence at 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
// 32512.
int16 from8(uint8 b) { return static_cast<int16>((b - 128) * 256); }
int16 from24(const uint8* p) {
  // The three bytes go to the top of the word so that their sign bit lands in bit 31. The division
  // then rounds towards zero: -1 becomes 0, where a right shift would keep it at -1.
  const auto x = static_cast<int32>(static_cast<uint32>(p[0]) << 8 | static_cast<uint32>(p[1]) << 16 |
                                    static_cast<uint32>(p[2]) << 24);
  return static_cast<int16>(x / 65536);
}
int16 fromFloat(const uint8* p) {
  float f;
  std::memcpy(&f, p, 4);
  // Single precision, truncated, low 16 bits kept: beyond +-1 the value wraps.
  const float scaled = f * 32767.0f;
  int32 s = 0;
  // Converting a float that int32 cannot hold is undefined, so such values stay 0, as does NaN,
  // which fails both comparisons. An input of 1.5 scales to 49150 and wraps to -16386.
  if (scaled >= -2147483648.0f && scaled < 2147483648.0f) s = static_cast<int32>(scaled);
  return static_cast<int16>(static_cast<uint16>(static_cast<uint32>(s)));
}

} // namespace

Wave decodeWAVE(IReader& reader) {
  uint8 riff[12];
  if (reader.read(riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    Logger::WriteMessage(LogLevel::Fail, NoRiffHeader);
    return {};
  }
  uint32 fmtSize = 0;
  if (!findChunk(reader, "fmt ", fmtSize)) {
    Logger::WriteMessage(LogLevel::Fail, NoFmtChunk);
    return {};
  }
  const int64 fmtBody = reader.getPos();
  uint8 fmt[16];
  if (reader.read(fmt, 16) != 16) return {};
  // Skips any extension bytes after the 16 read here. The max keeps a declared size below 16 from
  // moving the reader back into them.
  const int64 afterFmt = nextChunk(reader, fmtBody, std::max<uint32>(fmtSize, 16), "data");
  uint32 dataSize = 0;
  if (afterFmt > reader.size() || !reader.setPos(afterFmt) || !findChunk(reader, "data", dataSize)) {
    Logger::WriteMessage(LogLevel::Fail, NoDataChunk);
    return {};
  }

  const uint16 tag = u16(fmt);
  const uint16 channels = u16(fmt + 2);
  const uint32 rate = u32(fmt + 4);
  const uint16 bits = u16(fmt + 14);
  const uint32 bytesPerValue = bits / 8;
  const uint32 frameSize = channels * bytesPerValue;
  const bool channelsOk = channels == 1 || channels == 2;
  const bool bitsOk = bits == 8 || bits == 16 || bits == 24 || (bits == 32 && tag == 3);
  if (!channelsOk || !bitsOk || frameSize == 0) {
    Logger::WriteMessage(LogLevel::Fail, UnsupportedFormat);
    Logger::WriteMessage(LogLevel::Fail, FormatDetails, int32{tag}, int32{channels}, int32{bits});
    return {};
  }

  // A declared size beyond the bytes present (0xFFFFFFFF from streamed recordings) counts
  // only what is there.
  const int64 left = std::max<int64>(0, reader.size() - reader.getPos());
  // The division drops an incomplete last frame: 10 bytes at 4 bytes a frame give 2 frames.
  const std::size_t frames = static_cast<std::size_t>(std::min<int64>(dataSize, left) / frameSize);
  Wave wave(0, rate);
  // A data chunk without a full frame is no error: the Wave is empty but keeps the file's rate,
  // and nothing is logged.
  if (frames == 0) return wave;

  if (bits == 16 && channels == 2) {
    // Straight into the Wave, which is not zeroed first.
    wave.resizeForOverwrite(frames);
    const int64 got = reader.read(wave.data(), static_cast<int64>(frames) * 4);
    // Cuts the Wave to the whole frames that arrived, because the samples beyond them were never
    // set.
    wave.resize(got > 0 ? static_cast<std::size_t>(got) / 4 : 0);
    return wave;
  }
  std::vector<uint8> block(BlockFrames * frameSize);
  // Zeroed here, unlike the direct path, so a short read can leave the tail as it is and the
  // length stays as declared.
  wave.resize(frames);
  for (std::size_t done = 0; done < frames;) {
    const std::size_t want = std::min(BlockFrames, frames - done);
    const int64 got = reader.read(block.data(), static_cast<int64>(want * frameSize));
    const std::size_t n = got > 0 ? static_cast<std::size_t>(got) / frameSize : 0;
    for (std::size_t i = 0; i < n; ++i) {
      const uint8* p = block.data() + i * frameSize;
      int16 l = 0;
      int16 r = 0;
      for (uint16 c = 0; c < channels; ++c) {
        const uint8* v = p + c * bytesPerValue;
        int16 x = 0;
        switch (bits) {
        case 8: x = from8(v[0]); break;
        case 16: x = static_cast<int16>(u16(v)); break;
        case 24: x = from24(v); break;
        default: x = fromFloat(v); break;
        }
        (c == 0 ? l : r) = x;
      }
      // Mono goes to both channels.
      if (channels == 1) r = l;
      wave[done + i] = {l, r};
    }
    if (n < want) break; // the data ends early: the rest stays silent
    done += n;
  }
  return wave;
}

bool encodeWAVE(const Wave& wave, IWriter& writer, int32 sampleType) {
  if (wave.isEmpty() || !writer.isOpened()) return false;
  if (sampleType < 0 || sampleType > 2) return false;
  const uint32 bytesPerValue = sampleType == 0 ? 1 : sampleType == 1 ? 2 : 4;
  const uint64 dataBytes = static_cast<uint64>(wave.size()) * 2 * bytesPerValue;
  // 36 is the part of the header that the RIFF size counts: 44 bytes less the id and the size
  // field itself.
  if (dataBytes > 0xFFFFFFFFull - 36) return false; // beyond what the 32-bit RIFF sizes hold

  std::array<uint8, 44> h{};
  std::memcpy(h.data(), "RIFF", 4);
  put32(h.data() + 4, static_cast<uint32>(dataBytes + 36));
  std::memcpy(h.data() + 8, "WAVE", 4);
  std::memcpy(h.data() + 12, "fmt ", 4);
  put32(h.data() + 16, 16);
  put16(h.data() + 20, sampleType == 2 ? 3 : 1);
  put16(h.data() + 22, 2);
  put32(h.data() + 24, wave.samplingRate());
  // Bytes per second: 44100 Hz in 16 bits gives 44100 * 2 * 2 = 176400.
  put32(h.data() + 28, wave.samplingRate() * bytesPerValue * 2);
  put16(h.data() + 32, bytesPerValue * 2);
  put16(h.data() + 34, bytesPerValue * 8);
  std::memcpy(h.data() + 36, "data", 4);
  put32(h.data() + 40, static_cast<uint32>(dataBytes));

  bool ok = true;
  // A failure sticks: later header writes still run but cannot set ok back to true, and the block
  // loop stops on it.
  auto write = [&](const void* p, std::size_t n) { ok = writer.write(p, n) == n && ok; };
  write(h.data(), 12);
  write(h.data() + 12, 8);
  write(h.data() + 20, 16);
  write(h.data() + 36, 8);

  if (sampleType == 1) {
    write(wave.data(), wave.size() * sizeof(WaveSample));
    return ok;
  }
  std::vector<uint8> block(BlockFrames * 2 * bytesPerValue);
  for (std::size_t done = 0; done < wave.size() && ok;) {
    const std::size_t n = std::min(BlockFrames, wave.size() - done);
    uint8* out = block.data();
    for (std::size_t i = 0; i < n; ++i) {
      for (const int16 v : {wave[done + i].left, wave[done + i].right}) {
        // The offset moves the range to 0 .. 65535 and the shift keeps the high byte: -32768 gives
        // 0, 0 gives 128, 32767 gives 255.
        if (sampleType == 0) {
          *out++ = static_cast<uint8>((v + 32768) >> 8);
        } else {
          // Dividing by 32768 maps -32768 to exactly -1, while 32767 stays just below 1.
          const float f = static_cast<float>(v) * (1.0f / 32768.0f);
          std::memcpy(out, &f, 4);
          out += 4;
        }
      }
    }
    // The length comes from the write pointer, so the last, shorter block writes only its own
    // bytes.
    write(block.data(), static_cast<std::size_t>(out - block.data()));
    done += n;
  }
  return ok;
}

} // namespace tlv::detail
