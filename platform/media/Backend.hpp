#pragma once
// Audio demuxing, decoding, encoding and muxing: the narrow contract of the media back ends, as
// one table of entry points in a fixed order, and the table of back ends that picks one.
// Input is read only through the caller's byte callbacks, output written only through its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tlv::platform::media {

// The library groups a back end needs: libavutil + libavcodec, libavformat, and
// libswresample + libswscale.
enum class LibraryGroup { Codec, Format, Convert };

// Seek origins of the byte callbacks; Size asks for the length and moves nothing.
enum class SeekOrigin : int { Begin = 0, Current = 1, End = 2, Size = 0x10000 };

// The byte source a demuxer reads: read gives the bytes copied (0 at the end, negative on a
// failure); seek gives the new position (the length for Size), negative when refused.
struct InputIO {
  void* opaque = nullptr;
  int (*read)(void* opaque, std::uint8_t* dst, int size) = nullptr;
  std::int64_t (*seek)(void* opaque, std::int64_t offset, SeekOrigin origin) = nullptr;
};

// The byte sink a muxer writes: write gives false when not every byte was taken.
struct OutputIO {
  void* opaque = nullptr;
  bool (*write)(void* opaque, const std::uint8_t* src, int size) = nullptr;
  std::int64_t (*seek)(void* opaque, std::int64_t offset, SeekOrigin origin) = nullptr;
};

// What the container says: every tag of the file and of its first audio stream, in order (a
// key may occur more than once), the duration and the audio stream's bit rate.
struct MediaInfo {
  std::int64_t durationUs = -1; // -1 when unknown
  std::int64_t bitRate = 0;     // bits per second, 0 when unknown
  std::vector<std::pair<std::string, std::string>> tags;
};

// Decoded audio: interleaved 16-bit stereo at the first frame's rate.
struct AudioStreamInfo {
  int samplingRate = 0;
  int channels = 0; // of the stream as decoded
};

enum class ReadStatus {
  Samples,       // frames were appended (possibly none, for a gap)
  End,           // the stream ended
  FormatChanged, // a frame's rate or channel layout differs from the first frame's
  Failed,
};

// An audio encoder and its stream: the named encoder at a rate, a bit rate, stereo input.
struct EncoderSettings {
  const char* encoder = nullptr; // "libmp3lame", "aac", "wmav2"
  int samplingRate = 44100;      // of the stream written
  std::int64_t bitRate = 0;      // bits per second
  int inputRate = 44100;         // of the frames handed to writeAudio (resampled when different)
};

// A video encoder of width x height RGBA frames (converted to the encoder's pixel format).
struct VideoEncoderSettings {
  const char* encoder = nullptr; // "msvideo1", "cinepak", "rawvideo" (4:2:0 planes)
  int width = 0;
  int height = 0;
  int quality = 0; // 1 .. 10000 onto the encoder's own scale; 0 its default
  // When given, the frames are muxed as a stream of this output (added before its header):
  // frame i at i x denominator / numerator seconds, at bitRate bits a second.
  struct Output* output = nullptr;
  std::int64_t bitRate = 0;
  int numerator = 60;
  int denominator = 1;
};

struct Input;
struct Output;
struct Decoder;
struct Encoder;
struct VideoEncoder;

// The entry points, in this order. A null entry stands for one the library did not offer.
struct Functions {
  // libavutil + libavcodec
  bool (*startup)() = nullptr; // routes the libraries' messages to the engine log
  void (*shutdown)() = nullptr;
  // libavformat: a muxer by name over the sink (nothing written yet)
  Output* (*openOutput)(const OutputIO& io, const char* muxer) = nullptr;
  // libavutil + libavcodec: whether the named encoder exists
  bool (*hasEncoder)(const char* name) = nullptr;
  // libavformat
  // A demuxer over the source; null when no allowed demuxer accepts it.
  Input* (*openInput)(const InputIO& io) = nullptr;
  bool (*readInfo)(Input* input, MediaInfo& info) = nullptr;
  void (*closeInput)(Input* input) = nullptr;
  bool (*startOutput)(Output* output) = nullptr;  // the header, once every stream is added
  bool (*finishOutput)(Output* output) = nullptr; // the trailer and the last bytes
  void (*closeOutput)(Output* output) = nullptr;
  // libswresample + libswscale: the decoding and encoding ends over a demuxer or muxer
  // The first audio stream's decoder; null when there is none, or no decoder for it.
  Decoder* (*openAudioDecoder)(Input* input, AudioStreamInfo& info) = nullptr;
  // Appends the next packet's frames to out (two samples a frame); samplingRate becomes the
  // first frame's rate once one is decoded.
  ReadStatus (*readAudio)(Decoder* decoder, std::vector<std::int16_t>& out, int& samplingRate) = nullptr;
  void (*closeAudioDecoder)(Decoder* decoder) = nullptr;
  Encoder* (*openAudioEncoder)(Output* output, const EncoderSettings& settings) = nullptr;
  // Interleaved stereo frames; frames == 0 drains the encoder into the muxer.
  bool (*writeAudio)(Encoder* encoder, const std::int16_t* stereo, std::size_t frames) = nullptr;
  void (*closeAudioEncoder)(Encoder* encoder) = nullptr;
  // Null when the encoder does not exist or refuses the size.
  VideoEncoder* (*openVideoEncoder)(const VideoEncoderSettings& settings) = nullptr;
  // One frame of rows top to bottom, 4 bytes a pixel (r, g, b, a) into one packet; with an
  // output the packets go to it instead, and a null frame drains the encoder into it.
  bool (*encodeVideo)(VideoEncoder* encoder, const std::uint8_t* rgba, std::vector<std::uint8_t>& packet,
                      bool& keyframe) = nullptr;
  void (*closeVideoEncoder)(VideoEncoder* encoder) = nullptr;
};

// The rows of each group after the start-up pair: openOutput alone, then these.
inline constexpr std::size_t CodecRows[] = {3};
inline constexpr std::size_t FormatRows[] = {4, 5, 6, 7, 8, 9};
inline constexpr std::size_t ConvertRows[] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
inline constexpr std::size_t FunctionCount = 19;

// Entry i of the table as an untyped pointer (null when not offered).
const void* Entry(const Functions& functions, std::size_t i);

struct Backend {
  // Whether the group is present with the major version the back end was built against.
  bool (*libraryPresent)(LibraryGroup group) = nullptr;
  Functions functions;
};

struct BackendEntry {
  const char* name;
  bool (*create)(Backend& out); // false when it cannot start here
};

// "ffmpeg", then "null" (every library present, every input and output refused).
const BackendEntry* Backends(std::size_t& count);

// TLV_MEDIA_BACKEND=<name> picks by name; otherwise the first entry that starts. Without one
// (an unknown name, a named back end that does not start), an empty Backend and `error` telling
// why; the second form logs that as an error.
Backend CreateBackend(std::string& error);
Backend CreateBackend();

} // namespace tlv::platform::media
