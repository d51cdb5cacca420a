/*
 * Computes an aspect-preserving rectangle and draws a texture into such a rectangle with one
 * full-screen triangle. The two functions share no state: the caller passes the rectangle on, and
 * an empty one draws nothing.
 */
#include "media/VideoPresentation.hpp"

#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "graphics/Texture.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

// The tighter side fills the region and the other is scaled down, rounding towards zero. A 1920 x
// 1080 picture in a 1000 x 1000 region gives 1920000 against 1080000, so the width fills it, the
// height is 562 and the top bar is 219. Products are taken in 64 bits because two 32-bit sides can
// overflow. The early return also keeps zero out of the divisions.
Rect FitPicture(const Size& picture, const Rect& region) {
  if (picture.width <= 0 || picture.height <= 0 || region.w <= 0 || region.h <= 0) return {region.x, region.y, 0, 0};
  // Compare aspects in integers: picture.w / picture.h against region.w / region.h.
  const int64 wide = int64{picture.width} * region.h;
  const int64 tall = int64{region.w} * picture.height;
  if (wide >= tall) {
    const int32 h = static_cast<int32>(int64{region.w} * picture.height / picture.width);
    return {region.x, region.y + (region.h - h) / 2, region.w, h};
  }
  const int32 w = static_cast<int32>(int64{region.h} * picture.width / picture.height);
  return {region.x + (region.w - w) / 2, region.y, w, region.h};
}

void DrawOnBackBuffer(const Texture& texture, const Rect& viewport) {
  ITalvoGraphics* g = TalvoEngine::GetGraphics();
  ITalvoTexture* textures = TalvoEngine::GetTexture();
  ITalvoShader* shaders = TalvoEngine::GetShader();
  ITalvoInputLayout* layouts = TalvoEngine::GetInputLayout();
  D3D11RenderTarget* targets = g ? g->getRenderTarget() : nullptr;
  gpu::Context* context = g && g->getDevice() ? g->getDevice()->getContext() : nullptr;
  if (!targets || !textures || !shaders || !layouts || !context || viewport.w <= 0 || viewport.h <= 0) return;
  // Read before setViewport replaces it, and put back after the draw.
  const gpu::Viewport kept = targets->viewport();
  targets->bindSceneToBackBuffer();
  textures->setPS(0, texture.id());
  g->getBlendState()->set(BlendState::Opaque);
  g->getRasterizerState()->set(RasterizerState::SolidCullNone);
  g->getDepthStencilState()->set(DepthStencilState::Default2D);
  g->getSamplerState()->setPS(0, SamplerState::ClampLinear);
  shaders->setBuiltinVS(BuiltinVS::FullScreenTriangle);
  shaders->setBuiltinPS(BuiltinPS::Copy);
  targets->setViewport(Vec2{double(viewport.x), double(viewport.y)}, Vec2{double(viewport.w), double(viewport.h)});
  // With no buffers and an empty layout, the vertex shader gets no per-vertex data and draw(3, 0)
  // just runs it three times.
  const gpu::Ref<gpu::Buffer> none;
  const uint32 zero = 0;
  context->iaSetVertexBuffers(0, 1, &none, &zero, &zero);
  context->iaSetIndexBuffer(nullptr, gpu::Format::Unknown, 0);
  context->iaSetPrimitiveTopology(gpu::Topology::TriangleList);
  layouts->bind(InputLayout{});
  context->draw(3, 0);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->addFullScreenPasses(1);
  targets->setViewport(Vec2{kept.topLeftX, kept.topLeftY}, Vec2{kept.width, kept.height});
}

} // namespace tlv
