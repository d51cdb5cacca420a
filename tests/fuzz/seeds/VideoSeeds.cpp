// Short clips through the engine's media layer (its muxers and encoders, as the video writer and
// the audio encoder drive them) and through the video writer's own AVI path: a picture that
// moves, with a tone where the container takes one.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/Wave.hpp"
#include "core/TextConversion.hpp"
#include "image/Image.hpp"
#include "io/BinaryWriter.hpp"
#include "media/CMF.hpp"
#include "media/VideoWriter.hpp"
#include "media/WriterOutput.hpp"
#include "seeds/Seeds.hpp"

namespace tlv::seeds {

namespace {

namespace pm = platform::media;

constexpr int32 Side = 16, Frames = 6, Rate = 10;

Image frame(int32 i) {
  Image image(Side, Side);
  for (int32 y = 0; y < Side; ++y)
    for (int32 x = 0; x < Side; ++x)
      image[y][x] = Color(static_cast<uint8>(16 * x), static_cast<uint8>(16 * y), static_cast<uint8>(40 * i), 255);
  return image;
}

struct Clip {
  const char* name;
  const char* muxer;
  const char* video;
  const char* audio; // null: no sound
};

// False when this build of the media libraries lacks an encoder or a muxer.
bool writeClip(pm::Backend& f, const std::filesystem::path& path, const Clip& clip) {
  if (!f.hasEncoder(clip.video) || (clip.audio && !f.hasEncoder(clip.audio))) return false;
  BinaryWriter file(FromUTF8(path.string()), OpenMode::Trunc);
  if (!file.isOpened()) Fail("cannot create " + path.string());
  const pm::OutputIO io = outputOver(file);
  pm::Output* output = f.openOutput(io, clip.muxer);
  if (!output) return false;
  pm::VideoEncoderSettings video;
  video.encoder = clip.video;
  video.width = video.height = Side;
  video.output = output;
  video.bitRate = 64000;
  video.numerator = Rate;
  pm::VideoEncoder* encoder = f.openVideoEncoder(video);
  pm::Encoder* sound = nullptr;
  if (clip.audio) {
    pm::EncoderSettings settings;
    settings.encoder = clip.audio;
    settings.samplingRate = settings.inputRate = 22050;
    settings.bitRate = 32000;
    sound = f.openAudioEncoder(output, settings);
  }
  bool ok = encoder && (sound || !clip.audio) && f.startOutput(output);
  std::vector<uint8> packet;
  bool key = false;
  for (int32 i = 0; ok && i < Frames; ++i)
    ok = f.encodeVideo(encoder, reinterpret_cast<const uint8*>(frame(i).data()), packet, key);
  if (ok && sound) {
    const Wave tone(
        double(Frames) / Rate, [](double t) { return 0.5 * std::sin(2 * 3.14159265358979 * 440 * t); }, 22050);
    ok = f.writeAudio(sound, reinterpret_cast<const int16*>(tone.data()), tone.size()) &&
         f.writeAudio(sound, nullptr, 0);
  }
  ok = ok && f.encodeVideo(encoder, nullptr, packet, key) && f.finishOutput(output);
  if (sound) f.closeAudioEncoder(sound);
  if (encoder) f.closeVideoEncoder(encoder);
  f.closeOutput(output);
  if (!file.close() || !ok) Fail(std::string("cannot write ") + clip.name);
  return true;
}

} // namespace

void WriteVideoSeeds(const SeedFolder& seeds) {
  CMF mf;
  MFFunctions backend = nullptr;
  if (!mf.init() || !mf.getFunctions(&backend) || !backend) Fail("the media component does not start");
  pm::Backend& f = *backend;
  for (const Clip& clip :
       {Clip{"clip.mp4", "mp4", "libx264", "aac"}, Clip{"clip.wmv", "asf", "wmv2", "wmav2"},
        Clip{"msvideo1.avi", "avi", "msvideo1", "libmp3lame"}, Clip{"silent.mov", "mov", "mpeg4", nullptr}}) {
    const std::filesystem::path path = seeds.folder("fuzz_player") / clip.name;
    if (writeClip(f, path, clip))
      seeds.check(path);
    else
      std::filesystem::remove(path);
  }
  // The video writer's own AVI bytes (uncompressed frames need no encoder).
  const std::filesystem::path path = seeds.folder("fuzz_player") / "dib.avi";
  VideoWriter writer;
  if (!writer.open(FromUTF8(path.string()), {Side, Side}, 6, FrameRate{1, Rate})) Fail("cannot create dib.avi");
  for (int32 i = 0; i < 3; ++i)
    if (!writer.writeFrame(frame(i))) Fail("cannot write dib.avi");
  if (!writer.close()) Fail("cannot close dib.avi");
  seeds.check(path);
}

} // namespace tlv::seeds
