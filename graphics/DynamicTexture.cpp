/*
 * Uploads a CPU image into a dynamic texture through the engine's texture component, creating the
 * texture from the image's size on first use.
 */
#include "graphics/DynamicTexture.hpp"

#include "graphics/CTextureD3D11.hpp"
#include "image/Image.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

DynamicTexture::DynamicTexture(int32 width, int32 height, TextureFormat format)
    : Texture(DynamicBase{}, width, height, nullptr, 0, 0, format) {}

bool DynamicTexture::fill(const Image& image) {
  if (isEmpty()) *this = DynamicTexture(image.width(), image.height(), TextureFormat::R8G8B8A8_Unorm);
  // Still empty here means the creation above gave no texture, so there is nothing to write to.
  if (isEmpty()) return false;
  ITalvoTexture* textures = TalvoEngine::GetTexture();
  if (!textures) return false;
  const uint32 stride = static_cast<uint32>(image.width()) * 4;
  return textures->fill(id(), image.data(), stride * static_cast<uint32>(image.height()), stride, format(), true);
}

} // namespace tlv
