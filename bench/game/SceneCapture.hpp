#pragma once
// What the scene benchmark keeps of the engine's frames (textures, 2D geometry and draws, what
// the window showed), written to a file by the capture process and read by the bare program.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace scenes {

struct CapturedTexture {
  int width = 0, height = 0;
  bool alphaOnly = false;                   // one byte a texel, the alpha; else four, RGBA
  std::vector<std::vector<uint8_t>> levels; // level 0 first, rows top first
};

// The engine's 2D vertex: pixel position, texture coordinate, RGBA colour.
struct CapturedVertex {
  float x, y, u, v;
  uint8_t rgba[4];
};

// A run of triangles the engine drew with one texture and one state.
struct CapturedDraw {
  int32_t texture = -1;                    // in the scene's textures; -1: none, the vertex colour alone
  uint32_t sampler = 0;                    // the sampler the game set: D3D11 filter and addressing, as SamplerState
  uint32_t blended = 1;                    // 1: the blend state puts source alpha over the target; 0: it writes
  uint32_t firstIndex = 0, indexCount = 0; // in the frame's indices
};

struct CapturedFrame {
  std::vector<CapturedVertex> vertices;
  std::vector<uint32_t> indices; // into vertices
  std::vector<CapturedDraw> draws;
  uint64_t pictureHash = 0; // of the RGB pixels the window showed, PictureHash
};

// Per scene, the textures its frames drew (every level of their texels) and, per frame, the 2D
// vertices and indices as the engine uploads them, the draws over them with the state the engine
// recorded, and a hash of the picture the window showed.
struct CapturedScene {
  std::string name; // the rows' name: "Title" for BareTitle and EngineTitle
  int width = 0, height = 0;
  std::array<uint8_t, 3> background{}; // where nothing is drawn
  std::vector<CapturedTexture> textures;
  std::vector<CapturedFrame> frames;
  std::vector<uint8_t> firstPicture; // the first frame's RGB pixels, top row first
};

// FNV-1a over the bytes.
uint64_t PictureHash(const std::vector<uint8_t>& rgb);

// False when the file cannot be written whole.
bool WriteCapture(const std::string& path, const std::vector<CapturedScene>& scenes);
// Empty, with `error` set, when the file cannot be read or is not a capture.
std::vector<CapturedScene> ReadCapture(const std::string& path, std::string& error);

} // namespace scenes
