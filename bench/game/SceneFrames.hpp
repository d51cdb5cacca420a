#pragma once
// What the scene benchmark's programs share: the window, the title's picture, the moving
// sprites, the reading of the game's pictures and of a window's pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace scenes {

constexpr int Width = 800, Height = 600, SpriteSize = 32;

// One picture of the title at its place (top-left corner), and whether it has transparency.
struct Placed {
  const char* file;
  int x, y;
  bool transparent;
};
// The title's textures in their drawing order, as the game places them in an 800 x 600 window.
inline constexpr Placed TitlePicture[] = {
    {"Data/Background.png", 0, 0, false},   {"Data/CherryTree.png", 400, 90, true},
    {"Data/CardPanel.png", 0, 450, false},  {"Data/Foreground1.png", 0, 373, true},
    {"Data/Foreground2.png", 0, 414, true}, {"Data/Logo.png", 160, 210, true},
};

// A frame row: milliseconds, the process's CPU time over every thread, the wall time.
inline void FrameRow(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}
// The counts of moving sprites.
constexpr int64_t SpriteCountList[] = {100, 1000, 10000, 50000};
inline void SpriteCounts(benchmark::internal::Benchmark* b) {
  for (const int64_t n : SpriteCountList) b->Arg(n);
}
// A frame row of the moving sprites at each count.
inline void SpriteRows(benchmark::internal::Benchmark* b) {
  SpriteCounts(b);
  FrameRow(b);
}

// Where sprite i lies in the given frame: every sprite moves each frame.
inline void spritePosition(int64_t i, int64_t frame, float& x, float& y) {
  x = static_cast<float>((i * 37 + frame * 3) % (Width - SpriteSize));
  y = static_cast<float>((i * 53 + frame * 2) % (Height - SpriteSize));
}

// RGBA pixels of a PNG file; empty when it cannot be read.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};
Picture ReadPicture(const std::string& path);

// The RGB pixels that the window of the calling thread's current GL context shows (8 bits a
// channel of 24, top row first), as the X server has them; empty when they cannot be read.
std::vector<uint8_t> ReadWindowPixels(int width, int height);
// Those pixels as a PNG file; false when it cannot be written.
bool WritePicture(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height);

// A connection to the X server for as long as it lives.
class HeldDisplay {
public:
  HeldDisplay();
  ~HeldDisplay();
  HeldDisplay(const HeldDisplay&) = delete;
  HeldDisplay& operator=(const HeldDisplay&) = delete;
  bool open() const { return display_ != nullptr; }

private:
  void* display_;
};

} // namespace scenes
