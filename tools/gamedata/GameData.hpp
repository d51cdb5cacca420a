#pragma once
// The game's pictures and sounds, drawn and synthesised by code: the same bytes on every run.
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

// 8-bit RGBA rows, straight alpha.
struct Picture {
  std::string file; // name under Data/
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// 16-bit PCM at 44100 Hz, interleaved when stereo.
struct Clip {
  std::string file;
  int channels = 1;
  int kbps = 64;
  std::vector<std::int16_t> pcm;
  std::size_t frames() const { return pcm.size() / static_cast<std::size_t>(channels); }
};

constexpr int SampleRate = 44100;

std::vector<Picture> DrawPictures();
// The girl's face close up in line art, 160 x 160: not part of the game's Data/, the anime-style
// picture face detection is tested on.
Picture DrawPortrait();
std::vector<Clip> SynthesiseSounds();

// The file's bytes; false with `error` set when the encoder refuses.
bool EncodePNG(const Picture& picture, std::vector<std::uint8_t>& out, std::string& error);
// MPEG-1 Layer III, CBR at the clip's rate, no ID3 tag, the Info frame written back at the start.
bool EncodeMP3(const Clip& clip, std::vector<std::uint8_t>& out, std::string& error);

} // namespace gamedata
