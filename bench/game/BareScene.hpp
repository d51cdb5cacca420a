#pragma once
// A captured scene drawn by plain GL 4.5 into the current context's window with the least state
// that gives its picture; load() tells how it plans each frame.
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/game/SceneCapture.hpp"

namespace scenes {

// State over the least, each on every frame, to show what it costs: a clear first, blending for
// every draw, and where texels land on pixels one to one (elsewhere the game's filter is the
// picture) bilinear filtering, or mipmaps sampled trilinearly or by the nearest texel of the
// nearest level.
enum Extra : unsigned { ClearFirst = 1, BlendAll = 2, Linear = 4, Trilinear = 8, MippedNearest = 16 };

class BareScene {
public:
  BareScene() = default;
  ~BareScene();
  BareScene(const BareScene&) = delete;
  BareScene& operator=(const BareScene&) = delete;

  // Makes the program, uploads the textures and plans every frame: the nearest texel where
  // texels land on pixels one to one (elsewhere the game's filter, with mipmaps only where a draw
  // shrinks its texture), blending only for the triangles whose texels or colour have
  // transparency, no clear where the first quad covers the window opaquely, one buffer upload a
  // frame and one draw per change of texture, sampler or blending. False, with `error`, for state
  // the plan does not know.
  bool load(const CapturedScene& scene, unsigned extra, std::string& error);
  // Binds the program, the buffer and the blend function: before the first frame, and again
  // after another program drew.
  void bind();
  // Frame i (of frames()) into the back buffer; the caller swaps.
  void draw(size_t i);

  size_t frames() const { return frames_.size(); }
  // The draw calls of frame i, those of them that blend, and whether it clears first.
  size_t draws(size_t i) const { return frames_[i].draws.size(); }
  size_t blendedDraws(size_t i) const;
  bool clears(size_t i) const { return frames_[i].clear; }

private:
  struct Draw {
    GLuint texture = 0, sampler = 0;
    bool blend = false;
    GLsizei count = 0;
    GLintptr offset = 0; // of the first index in the buffer
  };
  struct Frame {
    std::vector<uint8_t> data; // the vertices, then the indices: one upload
    bool clear = false;
    std::vector<Draw> draws;
  };
  struct SamplerKey {
    GLint min, mag, wrapS, wrapT;
    bool operator==(const SamplerKey&) const = default;
  };

  GLuint sampler(const SamplerKey& key);
  bool plan(const CapturedScene& scene, const CapturedFrame& frame, Frame& out, std::string& error);

  unsigned extra_ = 0;
  int width_ = 0, height_ = 0;
  float background_[3] = {};
  GLuint program_ = 0, vao_ = 0, buffer_ = 0, white_ = 0;
  std::vector<GLuint> textures_;
  std::vector<bool> mipped_;                      // by texture: uploaded with its levels
  std::vector<std::vector<uint32_t>> opaqueArea_; // by texture: summed-area table of the opaque texels
  std::vector<std::pair<SamplerKey, GLuint>> samplers_;
  std::vector<SamplerKey> keys_; // while planning, draws name a texture by its place + 1 and a key by its place
  std::vector<Frame> frames_;
  // What the last draws bound.
  GLuint boundTexture_ = 0, boundSampler_ = 0;
  int blending_ = -1;
};

} // namespace scenes
