#pragma once
// The media tests' fixtures: the files made at build time, a started media component, the
// Fail-level lines a call logged, and a plain decode written straight on the libraries.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ScopedEnv.hpp"
#include "core/TextConversion.hpp"
#include "io/TempFolder.hpp"
#include "media/CMF.hpp"
#include "platform/media/Backend.hpp"
#include "platform/media/Player.hpp"
#include "services/Logger.hpp"

namespace tlv::test {

inline std::string fixturePath(const std::string& name) { return std::string(TLV_MEDIA_FIXTURE_DIR) + "/" + name; }
inline FilePath fixture(const std::string& name) { return FromUTF8(fixturePath(name)); }

inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The FFmpeg back end with entry points a test withholds (as a library that does not offer
// them) or replaces; every other call goes to the real one.
class PatchedMedia final : public platform::media::Backend {
public:
  using EntryPoint = platform::media::EntryPoint;
  using LibraryGroup = platform::media::LibraryGroup;
  using Input = platform::media::Input;
  using InputIO = platform::media::InputIO;
  using Output = platform::media::Output;
  using OutputIO = platform::media::OutputIO;
  using MediaInfo = platform::media::MediaInfo;
  using Decoder = platform::media::Decoder;
  using AudioStreamInfo = platform::media::AudioStreamInfo;
  using ReadStatus = platform::media::ReadStatus;
  using Encoder = platform::media::Encoder;
  using EncoderSettings = platform::media::EncoderSettings;
  using VideoEncoder = platform::media::VideoEncoder;
  using VideoEncoderSettings = platform::media::VideoEncoderSettings;

  std::set<EntryPoint> withheld;
  struct {
    std::function<bool(LibraryGroup)> libraryPresent;
    std::function<bool()> startup;
    std::function<bool(const char*)> hasEncoder;
    std::function<Input*(const InputIO&)> openInput;
    std::function<bool(Input*, MediaInfo&)> readInfo;
    std::function<Output*(const OutputIO&, const char*)> openOutput;
    std::function<bool(Output*)> startOutput;
    std::function<bool(Output*)> finishOutput;
    std::function<Encoder*(Output*, const EncoderSettings&)> openAudioEncoder;
    std::function<bool(Encoder*, const int16*, std::size_t)> writeAudio;
    std::function<VideoEncoder*(const VideoEncoderSettings&)> openVideoEncoder;
  } replaced;

  bool libraryPresent(LibraryGroup g) override {
    return replaced.libraryPresent ? replaced.libraryPresent(g) : real_->libraryPresent(g);
  }
  bool offers(EntryPoint e) const override { return !withheld.count(e) && real_->offers(e); }
  bool startup() override { return replaced.startup ? replaced.startup() : real_->startup(); }
  void shutdown() override { real_->shutdown(); }
  Output* openOutput(const OutputIO& io, const char* muxer) override {
    return replaced.openOutput ? replaced.openOutput(io, muxer) : real_->openOutput(io, muxer);
  }
  bool hasEncoder(const char* name) override {
    return replaced.hasEncoder ? replaced.hasEncoder(name) : real_->hasEncoder(name);
  }
  Input* openInput(const InputIO& io) override {
    return replaced.openInput ? replaced.openInput(io) : real_->openInput(io);
  }
  bool readInfo(Input* input, MediaInfo& info) override {
    return replaced.readInfo ? replaced.readInfo(input, info) : real_->readInfo(input, info);
  }
  void closeInput(Input* input) override { real_->closeInput(input); }
  bool startOutput(Output* output) override {
    return replaced.startOutput ? replaced.startOutput(output) : real_->startOutput(output);
  }
  bool finishOutput(Output* output) override {
    return replaced.finishOutput ? replaced.finishOutput(output) : real_->finishOutput(output);
  }
  void closeOutput(Output* output) override { real_->closeOutput(output); }
  Decoder* openAudioDecoder(Input* input, AudioStreamInfo& info) override {
    return real_->openAudioDecoder(input, info);
  }
  ReadStatus readAudio(Decoder* decoder, std::vector<int16>& out, int& rate) override {
    return real_->readAudio(decoder, out, rate);
  }
  void closeAudioDecoder(Decoder* decoder) override { real_->closeAudioDecoder(decoder); }
  Encoder* openAudioEncoder(Output* output, const EncoderSettings& settings) override {
    return replaced.openAudioEncoder ? replaced.openAudioEncoder(output, settings)
                                     : real_->openAudioEncoder(output, settings);
  }
  bool writeAudio(Encoder* encoder, const int16* stereo, std::size_t frames) override {
    return replaced.writeAudio ? replaced.writeAudio(encoder, stereo, frames)
                               : real_->writeAudio(encoder, stereo, frames);
  }
  void closeAudioEncoder(Encoder* encoder) override { real_->closeAudioEncoder(encoder); }
  VideoEncoder* openVideoEncoder(const VideoEncoderSettings& settings) override {
    return replaced.openVideoEncoder ? replaced.openVideoEncoder(settings) : real_->openVideoEncoder(settings);
  }
  bool encodeVideo(VideoEncoder* encoder, const uint8* rgba, std::vector<uint8>& packet, bool& key) override {
    return real_->encodeVideo(encoder, rgba, packet, key);
  }
  void closeVideoEncoder(VideoEncoder* encoder) override { real_->closeVideoEncoder(encoder); }
  std::unique_ptr<platform::media::PlayerBackend> createPlayer() override { return real_->createPlayer(); }

private:
  // The table's first entry.
  std::unique_ptr<platform::media::Backend> real_ = platform::media::Backends()[0].create();
};

// A started component over `media` (which outlives it), or null.
inline std::unique_ptr<CMF> startedMF(platform::media::Backend& media) {
  const platform::ScopedBackend<platform::media::Backend> installed(media);
  auto mf = std::make_unique<CMF>();
  if (!mf->init()) return nullptr;
  return mf;
}

// A started component over the FFmpeg back end, or null.
inline std::unique_ptr<CMF> startedMF() {
  ScopedEnv pick("TLV_MEDIA_BACKEND", "ffmpeg");
  auto mf = std::make_unique<CMF>();
  if (!mf->init()) return nullptr;
  return mf;
}

// The texts logged at level Fail while it lives, in order.
class FailLines {
public:
  std::vector<String> lines() const {
    std::vector<String> out;
    for (const auto& e : recorder_.entries())
      if (e.level == LogLevel::Fail) out.push_back(e.text);
    return out;
  }

private:
  detail::LogRecorder recorder_;
};

// A plain decode of the first audio stream, every sample of every channel as 16 bits
// (floats scaled by 32768, rounded and clipped); channels is set to the stream's.
std::vector<int16> plainDecode(const std::string& path, int& channels, int& rate);

} // namespace tlv::test
