#pragma once
// Audio demuxing, decoding, encoding and muxing, and video players: the narrow contract of the
// media back ends, its entry points in a fixed order, and the table of back ends that picks one.
// Input is read only through the caller's byte callbacks, output written only through its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/BackendChoice.hpp"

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

class PlayerBackend;

// The entry points of a back end, in their fixed order.
enum class EntryPoint : std::size_t {
  Startup,
  Shutdown,
  OpenOutput,
  HasEncoder,
  OpenInput,
  ReadInfo,
  CloseInput,
  StartOutput,
  FinishOutput,
  CloseOutput,
  OpenAudioDecoder,
  ReadAudio,
  CloseAudioDecoder,
  OpenAudioEncoder,
  WriteAudio,
  CloseAudioEncoder,
  OpenVideoEncoder,
  EncodeVideo,
  CloseVideoEncoder,
};
inline constexpr std::size_t EntryPointCount = 19;

// The entry points of each group after the start-up pair: openOutput alone, then these.
inline constexpr EntryPoint CodecEntryPoints[] = {EntryPoint::HasEncoder};
inline constexpr EntryPoint FormatEntryPoints[] = {EntryPoint::OpenInput,    EntryPoint::ReadInfo,
                                                   EntryPoint::CloseInput,   EntryPoint::StartOutput,
                                                   EntryPoint::FinishOutput, EntryPoint::CloseOutput};
inline constexpr EntryPoint ConvertEntryPoints[] = {
    EntryPoint::OpenAudioDecoder, EntryPoint::ReadAudio,   EntryPoint::CloseAudioDecoder,
    EntryPoint::OpenAudioEncoder, EntryPoint::WriteAudio,  EntryPoint::CloseAudioEncoder,
    EntryPoint::OpenVideoEncoder, EntryPoint::EncodeVideo, EntryPoint::CloseVideoEncoder};

class Backend {
public:
  virtual ~Backend() = default;

  // Whether the group is present with the major version the back end was built against.
  virtual bool libraryPresent(LibraryGroup group) = 0;
  // Whether the libraries offer the entry point; only the ones offered are called.
  virtual bool offers(EntryPoint) const { return true; }

  // libavutil + libavcodec
  virtual bool startup() = 0; // routes the libraries' messages to the engine log
  virtual void shutdown() = 0;
  // libavformat: a muxer by name over the sink (nothing written yet)
  virtual Output* openOutput(const OutputIO& io, const char* muxer) = 0;
  // libavutil + libavcodec: whether the named encoder exists
  virtual bool hasEncoder(const char* name) = 0;
  // libavformat
  // A demuxer over the source; null when no allowed demuxer accepts it.
  virtual Input* openInput(const InputIO& io) = 0;
  virtual bool readInfo(Input* input, MediaInfo& info) = 0;
  virtual void closeInput(Input* input) = 0;
  virtual bool startOutput(Output* output) = 0;  // the header, once every stream is added
  virtual bool finishOutput(Output* output) = 0; // the trailer and the last bytes
  virtual void closeOutput(Output* output) = 0;
  // libswresample + libswscale: the decoding and encoding ends over a demuxer or muxer
  // The first audio stream's decoder; null when there is none, or no decoder for it.
  virtual Decoder* openAudioDecoder(Input* input, AudioStreamInfo& info) = 0;
  // Appends the next packet's frames to out (two samples a frame); samplingRate becomes the
  // first frame's rate once one is decoded.
  virtual ReadStatus readAudio(Decoder* decoder, std::vector<std::int16_t>& out, int& samplingRate) = 0;
  virtual void closeAudioDecoder(Decoder* decoder) = 0;
  virtual Encoder* openAudioEncoder(Output* output, const EncoderSettings& settings) = 0;
  // Interleaved stereo frames; frames == 0 drains the encoder into the muxer.
  virtual bool writeAudio(Encoder* encoder, const std::int16_t* stereo, std::size_t frames) = 0;
  virtual void closeAudioEncoder(Encoder* encoder) = 0;
  // Null when the encoder does not exist or refuses the size.
  virtual VideoEncoder* openVideoEncoder(const VideoEncoderSettings& settings) = 0;
  // One frame of rows top to bottom, 4 bytes a pixel (r, g, b, a) into one packet; with an
  // output the packets go to it instead, and a null frame drains the encoder into it.
  virtual bool encodeVideo(VideoEncoder* encoder, const std::uint8_t* rgba, std::vector<std::uint8_t>& packet,
                           bool& keyframe) = 0;
  virtual void closeVideoEncoder(VideoEncoder* encoder) = 0;

  // A player of one video file (Player.hpp); null when the back end plays none.
  virtual std::unique_ptr<PlayerBackend> createPlayer() = 0;
};

using BackendEntry = platform::BackendEntry<Backend>;

// "ffmpeg", "null" (every library present, every input, output and player refused), then
// "fake" (as null, with scripted players).
std::span<const BackendEntry> Backends();

// The installed double, else the back end TLV_MEDIA_BACKEND names, else the first entry that
// starts. Null, logged as an error, for an unknown name or a named back end that does not start.
BackendPtr<Backend> CreateBackend();

} // namespace tlv::platform::media
