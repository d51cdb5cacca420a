#pragma once
// tlv::Sprite: ready-made 2D geometry (vertices and indices local to the sprite).
#include "core/Array.hpp"
#include "graphics/Vertex2D.hpp"

namespace tlv {

class Texture;

struct Sprite {
  Array<Vertex2D> vertices;
  Array<uint32> indices;

  // Hands the sprite to the 2D renderer, textured with `texture`.
  void draw(const Texture& texture) const;
};

} // namespace tlv
