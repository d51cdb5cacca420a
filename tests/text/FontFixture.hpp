#pragma once
// An engine whose texture component runs on the recording GPU fake (atlases readable in CPU
// memory) and whose 2D renderer records textured quads; the font component on the chosen back
// end of the font layer ("fake": fixed glyph metrics, "freetype": the real faces).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ScopedEnv.hpp"
#include "core/TextConversion.hpp"
#include "graphics/TextureData11.hpp"
#include "graphics/TextureShaderFixture.hpp"
#include "platform/fonts/fake/FakeBackend.hpp"
#include "platform/gpu/Formats.hpp"
#include "text/CFont.hpp"

namespace tlv::test {

class FontFixture {
public:
  explicit FontFixture(const char* backend) : env_("TLV_FONTS_BACKEND", backend) {
    ready = gpu.device && gpu.textures().init(*gpu.device, nullptr);
  }

  CFont& fonts() { return *static_cast<CFont*>(TalvoEngine::GetFont()); }
  FontData& data(uint32 id) { return *fonts().find(id); }
  static std::vector<tlv::testing::RecordingRenderer2D::Rect>& quads() {
    return tlv::testing::RecordingRenderer2D::rects;
  }

  // The atlas texels of a font, rows packed (1 byte a texel for A8, 4 for RGBA8).
  std::vector<uint8> atlasTexels(uint32 id) {
    const gpu::Ref<gpu::Texture2D> texture = gpu.textures().getData(data(id).atlas.id())->texture;
    const gpu::FakeTexels t = gpu::ReadFakeTexture(texture);
    const uint32 bpp = gpu::BytesPerPixel(texture->desc().format);
    std::vector<uint8> out;
    for (uint32 y = 0; y < t.height; ++y)
      out.insert(out.end(), t.data + size_t{y} * t.rowPitch, t.data + size_t{y} * t.rowPitch + size_t{t.width} * bpp);
    return out;
  }

  bool ready = false;

private:
  ScopedEnv env_;

public:
  tlv::testing::TextureShaderFixture gpu{tlv::testing::TextureShaderFixture::Backend::Fake};
};

} // namespace tlv::test
