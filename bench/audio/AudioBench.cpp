// Loading 30 s of 44.1 kHz stereo from memory and from a file, and stretching at tempo 1.5, beside the
// bare library doing the same work in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <lame/lame.h>
#include <mpg123.h>
#include <opus/opusfile.h>
#include <soundtouch/SoundTouch.h>
#include <vorbis/vorbisfile.h>

#include "app/EngineFactories.hpp"
#include "audio/CMP3.hpp"
#include "audio/CSoundTouch.hpp"
#include "audio/OggVorbisCodec.hpp"
#include "audio/OpusCodec.hpp"
#include "audio/WAVECodec.hpp"
#include "bench/SyntheticMusic.hpp"
#include "io/BinaryReader.hpp"
#include "io/ByteArray.hpp"
#include "io/MemoryWriter.hpp"
#include "services/TalvoEngine.hpp"
#include "tests/io/TempFolder.hpp"

namespace {

using namespace tlv;

// 30 seconds make 1,323,000 stereo frames, or 5,292,000 bytes of 16-bit samples.
constexpr std::size_t Frames = 30 * 44100;

// Built on the first call; the encoded files and the stretch rows then work from the same samples.
const Wave& music() {
  static const Wave wave = bench::SyntheticMusic(Frames);
  return wave;
}

// Built on the first call and kept to the end of the process. Callers want that effect, which puts
// the engine behind TalvoEngine's static getters, and ignore the reference.
TalvoEngine& engine() {
  static TalvoEngine e{EngineFactories()};
  return e;
}

// Copies the bytes out, since the retrieved array is a local that ends with this call.
std::vector<unsigned char> bytesOf(MemoryWriter& w) {
  ByteArray b = w.retrieve();
  return {b.data(), b.data() + b.size()};
}

// Encoded once, on the first call. The static vector is not changed afterwards, so pointers into
// it hold for the rest of the run; the other three files work the same way.
const std::vector<unsigned char>& wavFile() {
  static const auto bytes = [] {
    MemoryWriter w;
    detail::encodeWAVE(music(), w, 1);
    return bytesOf(w);
  }();
  return bytes;
}
const std::vector<unsigned char>& vorbisFile() {
  static const auto bytes = [] {
    MemoryWriter w;
    detail::encodeOggVorbis(music(), w, 60, {});
    return bytesOf(w);
  }();
  return bytes;
}
const std::vector<unsigned char>& opusFile() {
  static const auto bytes = [] {
    engine();
    MemoryWriter w;
    detail::encodeOpus(music(), w, 96);
    return bytesOf(w);
  }();
  return bytes;
}
const std::vector<unsigned char>& mp3File() {
  static const auto bytes = [] {
    lame_t lame = lame_init();
    lame_set_num_channels(lame, 2);
    lame_set_in_samplerate(lame, 44100);
    lame_set_brate(lame, 128);
    lame_init_params(lame);
    // Two bytes a frame give 2,646,000, above LAME's worst case of 1.25 bytes a frame plus 7200,
    // which is 1,660,950 here.
    std::vector<unsigned char> out(Frames * 2);
    // Reads the WaveSample array as interleaved shorts, which needs the struct to be two 16-bit
    // fields without padding.
    std::vector<short> pcm(reinterpret_cast<const short*>(music().data()),
                           reinterpret_cast<const short*>(music().data()) + Frames * 2);
    int n = lame_encode_buffer_interleaved(lame, pcm.data(), static_cast<int>(Frames), out.data(),
                                           static_cast<int>(out.size()));
    // The encoder holds samples back until it is flushed; the tail goes right behind the n bytes
    // written so far, into the room that is left.
    n += lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
    lame_close(lame);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }();
  return bytes;
}

// n is the number of bytes one iteration handles; the benchmark library turns the total into a
// rate.
void setBytes(benchmark::State& state, std::size_t n) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_WAVE_Load(benchmark::State& state) {
  ByteArray reader(wavFile().data(), wavFile().size());
  for (auto _ : state) {
    // One reader serves the whole loop, so it goes back to the start before the next decode.
    reader.setPos(0);
    Wave w = detail::decodeWAVE(reader);
    benchmark::DoNotOptimize(w.data());
  }
  setBytes(state, wavFile().size());
}
void BM_WAVE_CopyBytes(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<WaveSample> out(Frames);
    // Skips 44 bytes, the length of a plain PCM WAVE header (12 for RIFF, 24 for the format chunk,
    // 8 for the data chunk's header), and copies 4 bytes a frame. The encoded file has to be at
    // least 44 + Frames * 4 bytes long.
    std::memcpy(out.data(), wavFile().data() + 44, Frames * 4);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, wavFile().size());
}

void BM_Vorbis_Load(benchmark::State& state) {
  ByteArray reader(vorbisFile().data(), vorbisFile().size());
  for (auto _ : state) {
    reader.setPos(0);
    Wave w = detail::decodeOggVorbis(reader);
    benchmark::DoNotOptimize(w.data());
  }
}
// A read position over a file in memory, handed to vorbisfile as the opaque source of its
// callbacks. It borrows the bytes.
struct Memory {
  const std::vector<unsigned char>* bytes;
  std::size_t pos = 0;
};
// Decodes into a buffer allocated once before the loop, where the engine's row gets a new Wave
// from its decoder per iteration.
void BM_Vorbis_Library(benchmark::State& state) {
  std::vector<WaveSample> out(Frames);
  const ov_callbacks cb{[](void* p, size_t s, size_t n, void* src) -> size_t {
                          auto* m = static_cast<Memory*>(src);
                          // A read is cut to the bytes that are left, so at the end it gives 0,
                          // which vorbisfile takes as the end of the file. k counts bytes, while
                          // the result counts items of s bytes, as fread's does.
                          const size_t k = std::min(s * n, m->bytes->size() - m->pos);
                          std::memcpy(p, m->bytes->data() + m->pos, k);
                          m->pos += k;
                          return k / s;
                        },
                        [](void* src, ogg_int64_t off, int whence) -> int {
                          auto* m = static_cast<Memory*>(src);
                          // whence is fseek's: 0 from the start, 1 from the current position,
                          // otherwise from the end. The result is clamped to the file, so the
                          // subtraction in the read callback cannot wrap.
                          const int64_t base = whence == 0   ? 0
                                               : whence == 1 ? static_cast<int64_t>(m->pos)
                                                             : static_cast<int64_t>(m->bytes->size());
                          m->pos = static_cast<std::size_t>(
                              std::clamp<int64_t>(base + off, 0, static_cast<int64_t>(m->bytes->size())));
                          return 0;
                        },
                        [](void*) -> int { return 0; },
                        [](void* src) -> long { return static_cast<long>(static_cast<Memory*>(src)->pos); }};
  for (auto _ : state) {
    Memory m{&vorbisFile()};
    OggVorbis_File vf;
    ov_open_callbacks(&m, &vf, nullptr, 0, cb);
    char* dst = reinterpret_cast<char*>(out.data());
    long left = static_cast<long>(Frames * 4);
    int bs = 0;
    while (left > 0) {
      // Asks for little-endian (0), 2-byte, signed (1) samples. ov_read may give fewer bytes than
      // asked for, so the pointer moves on by what came.
      const long got = ov_read(&vf, dst, std::min(left, 4096L), 0, 2, 1, &bs);
      // 0 is the end of the stream and a negative value an error; both end the loop.
      if (got <= 0) break;
      dst += got;
      left -= got;
    }
    ov_clear(&vf);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Opus_Load(benchmark::State& state) {
  ByteArray reader(opusFile().data(), opusFile().size());
  for (auto _ : state) {
    reader.setPos(0);
    Wave w = detail::decodeOpus(reader);
    benchmark::DoNotOptimize(w.data());
  }
}
void BM_Opus_Library(benchmark::State& state) {
  // Opus decodes at 48 kHz, so 1,323,000 frames become 1,440,000, or 2,880,000 values for two
  // channels, with 20,000 to spare.
  std::vector<opus_int16> out(Frames * 2 * 48000 / 44100 + 20000);
  for (auto _ : state) {
    int error = 0;
    OggOpusFile* of = op_open_memory(opusFile().data(), opusFile().size(), &error);
    std::size_t at = 0;
    for (;;) {
      // The size passed counts values, and 11520 holds the longest Opus packet: 120 ms at 48 kHz
      // is 5760 frames of two. The result counts frames, hence the doubling below.
      const int got =
          op_read_stereo(of, out.data() + at, static_cast<int>(std::min<std::size_t>(11520, out.size() - at)));
      if (got <= 0) break;
      at += static_cast<std::size_t>(got) * 2;
    }
    op_free(of);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_MP3_Load(benchmark::State& state) {
  CMP3 mp3;
  mp3.init();
  ByteArray reader(mp3File().data(), mp3File().size());
  for (auto _ : state) {
    reader.setPos(0);
    Wave w = mp3.decode(reader);
    benchmark::DoNotOptimize(w.data());
  }
}
void BM_MP3_Library(benchmark::State& state) {
  mpg123_init();
  // 5,292,000 bytes for the 30 seconds, with 100,000 to spare.
  std::vector<unsigned char> out(Frames * 4 + 100000);
  for (auto _ : state) {
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    // Clears the accepted output formats first, so that the one set next is the sole choice.
    mpg123_format_none(h);
    mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    // The whole file is fed at once, so MPG123_NEED_MORE below means that the input has run out.
    mpg123_feed(h, mp3File().data(), mp3File().size());
    std::size_t at = 0;
    for (;;) {
      off_t frame;
      unsigned char* audio;
      size_t bytes;
      // audio points into memory of the handle, so the bytes are copied out before the next call.
      // A result such as MPG123_NEW_FORMAT, which brings no bytes, does not end the loop.
      const int r = mpg123_decode_frame(h, &frame, &audio, &bytes);
      if (r == MPG123_NEED_MORE || r == MPG123_ERR || r == MPG123_DONE) break;
      // A frame that would run past the end of out is dropped, and decoding goes on.
      if (bytes > 0 && at + bytes <= out.size()) {
        std::memcpy(out.data() + at, audio, bytes);
        at += bytes;
      }
    }
    mpg123_delete(h);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Stretch_Process(benchmark::State& state) {
  engine();
  ITalvoSoundTouch* st = TalvoEngine::GetSoundTouch();
  for (auto _ : state) {
    Wave out;
    // Tempo 1.5 with a pitch shift of 0 semitones: 30 seconds come out as about 20.
    st->process(music(), out, 44100, 1.5, 0.0);
    benchmark::DoNotOptimize(out.data());
  }
}
void BM_Stretch_Library(benchmark::State& state) {
  // The float input is prepared outside the timing. Dividing by 32768 maps -32768 to -1 and 32767
  // to just under 1.
  std::vector<float> in(Frames * 2);
  for (std::size_t i = 0; i < Frames; ++i) {
    in[2 * i] = music()[i].left / 32768.0f;
    in[2 * i + 1] = music()[i].right / 32768.0f;
  }
  std::vector<float> buffer(4096 * 2);
  std::vector<float> out;
  out.reserve(Frames);
  for (auto _ : state) {
    soundtouch::SoundTouch st;
    st.setSampleRate(44100);
    st.setChannels(2);
    st.setTempo(1.5);
    // clear keeps the capacity, so later iterations append without growing the vector again.
    out.clear();
    for (std::size_t at = 0; at < Frames; at += 4096) {
      // The last block is shorter: 1,323,000 frames are 322 blocks of 4096 and one of 4088.
      const auto n = static_cast<unsigned>(std::min<std::size_t>(4096, Frames - at));
      st.putSamples(in.data() + at * 2, n);
      // SoundTouch holds samples back for its overlaps. The flush has to come before the receive
      // loop, which then picks up the tail as well.
      if (at + n == Frames) st.flush();
      // got counts stereo frames, two floats apiece; 0 means that nothing is ready and the next
      // block is due.
      while (const unsigned got = st.receiveSamples(buffer.data(), 4096))
        out.insert(out.end(), buffer.begin(), buffer.begin() + got * 2);
    }
    benchmark::DoNotOptimize(out.data());
  }
}

// The same files read from disk through the engine's file reader, as the game loads them.
template <class Decode>
void loadFile(benchmark::State& state, const std::vector<unsigned char>& bytes, Decode decode) {
  // The file is written before the timing starts, but opening it is timed, since the loop makes a
  // new reader per iteration.
  const test::TempFolder folder;
  const FilePath path = folder.write("sound", {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  for (auto _ : state) {
    BinaryReader reader(path);
    Wave w = decode(reader);
    // Turns a failed decode into a failed row instead of a very fast one.
    if (w.size() == 0) state.SkipWithError("nothing decoded");
    benchmark::DoNotOptimize(w.data());
  }
}
void BM_WAVE_LoadFile(benchmark::State& state) { loadFile(state, wavFile(), detail::decodeWAVE); }
void BM_Vorbis_LoadFile(benchmark::State& state) { loadFile(state, vorbisFile(), detail::decodeOggVorbis); }
void BM_Opus_LoadFile(benchmark::State& state) { loadFile(state, opusFile(), detail::decodeOpus); }
void BM_MP3_LoadFile(benchmark::State& state) {
  CMP3 mp3;
  mp3.init();
  // MP3 decoding is a member function, so the lambda carries the initialised CMP3 into the shared
  // loop.
  loadFile(state, mp3File(), [&](IReader& reader) { return mp3.decode(reader); });
}

BENCHMARK(BM_WAVE_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WAVE_CopyBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vorbis_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vorbis_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Opus_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Opus_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MP3_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MP3_Library)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WAVE_LoadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vorbis_LoadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Opus_LoadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MP3_LoadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stretch_Process)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stretch_Library)->Unit(benchmark::kMillisecond);

} // namespace
