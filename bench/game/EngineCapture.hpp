#pragma once
// Takes a scene's frames from the running engine, on its user thread: before System::Update
// flushes the 2D renderer, the frame's vertices, indices and draw records; after it presented,
// the pixels the window shows; at the end, the texels of every texture the frames named.
#include <cstdint>
#include <map>
#include <string>

#include "bench/game/SceneCapture.hpp"

namespace scenes {

class EngineCapture {
public:
  EngineCapture(std::string name, int width, int height);

  // The 2D renderer's records of the frame drawn so far; false, with error(), for a record the
  // bare program does not draw (a custom shader, another target, a transform, a scissor).
  bool takeFrame();
  // The window's pixels after the frame's present; false when they cannot be read.
  bool takePicture();
  // The scene with the textures read back; false, with error(), for a texture that cannot be.
  bool finish(CapturedScene& scene);

  const std::string& error() const { return error_; }

private:
  int32_t textureIndex(uint32_t id);
  bool fail(std::string why);

  CapturedScene scene_;
  std::map<uint32_t, int32_t> textures_; // the engine's texture id, its place in scene_.textures
  std::map<int32_t, bool> alphaProgram_; // by place: drawn by the A8 program
  std::string error_;
};

} // namespace scenes
