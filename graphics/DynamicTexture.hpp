#pragma once
// tlv::DynamicTexture: a texture whose pixels the CPU rewrites after creation.
#include "graphics/Texture.hpp"

namespace tlv {

class Image;

class DynamicTexture : public Texture {
public:
  DynamicTexture() = default;
  // No initial data: the content is undefined until the first fill.
  DynamicTexture(int32 width, int32 height, TextureFormat format = TextureFormat::R8G8B8A8_Unorm);

  // Writes the whole image; an empty texture first becomes an R8G8B8A8_Unorm one of the image's
  // size. False when the image's rows do not fit the texture's rows.
  bool fill(const Image& image);
};

} // namespace tlv
