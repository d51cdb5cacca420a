/*
 * Turns the engine's recorded 2D commands into a scene that plain GL code can redraw. For each
 * frame takeFrame() replays the command list against a few state variables and keeps vertices,
 * indices and merged draws, refusing state the scene cannot express; takePicture() then adds the
 * hash of the window's pixels to that frame. Textures are only numbered along the way, and
 * finish() reads their texels at the end, so they must still exist then. A step that fails returns
 * false and leaves its reason in error_.
 */
#include "bench/game/EngineCapture.hpp"

#include <cmath>
#include <cstring>

#include "bench/game/SceneFrames.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "graphics/D3D11RenderTarget.hpp"
#include "services/TalvoEngine.hpp"

namespace scenes {

namespace {

using Type = tlv::Renderer2DCommandType;

// takeFrame() copies the vertices as raw bytes. This checks only the size, so the order and types
// of the fields must be kept equal by hand.
static_assert(sizeof(tlv::Vertex2D) == sizeof(CapturedVertex));

// Expects a channel from 0 to 1 and rounds to the nearest byte: 0.5 gives 127.5, which becomes
// 128. A value outside that range would not be clamped.
uint8_t level8(double channel) { return static_cast<uint8_t>(std::lround(channel * 255.0)); }

// One texture's levels through a staging copy, as the device reads any texture back.
bool readTexture(uint32_t id, CapturedTexture& out, std::string& error) {
  tlv::ITalvoGraphics* graphics = tlv::TalvoEngine::GetGraphics();
  tlv::ITalvoTexture* textures = tlv::TalvoEngine::GetTexture();
  tlv::gpu::Texture2D* texture = textures ? textures->getTexture2D(id) : nullptr;
  if (!graphics || !graphics->getDevice() || !texture) {
    error = "texture " + std::to_string(id) + " is not there";
    return false;
  }
  tlv::gpu::Device& device = *graphics->getDevice()->getDevice();
  tlv::gpu::Context& context = *graphics->getDevice()->getContext();
  tlv::gpu::Texture2DDesc desc = texture->desc();
  if (desc.format != tlv::gpu::Format::R8G8B8A8_Unorm && desc.format != tlv::gpu::Format::A8_Unorm) {
    error = "texture " + std::to_string(id) + " has format " + std::to_string(static_cast<int>(desc.format)) +
            "; the bare program reads RGBA8 and A8";
    return false;
  }
  if (desc.sampleDesc.count != 1 || desc.arraySize != 1) {
    error = "texture " + std::to_string(id) + " is multisampled or an array";
    return false;
  }
  // The description starts from the texture's own, so size, format and level count match, as a
  // copy of the whole resource needs. Only the usage and the flags change, to let the CPU read it.
  desc.usage = tlv::gpu::Usage::Staging;
  desc.bindFlags = 0;
  desc.cpuAccessFlags = tlv::gpu::CpuAccess::Read;
  desc.miscFlags = 0;
  tlv::gpu::Ref<tlv::gpu::Texture2D> staging;
  if (tlv::gpu::Failed(device.createTexture2D(desc, nullptr, &staging)) || !staging) {
    error = "no staging copy of texture " + std::to_string(id);
    return false;
  }
  context.copyResource(staging.get(), texture);
  out.width = static_cast<int>(desc.width);
  out.height = static_cast<int>(desc.height);
  out.alphaOnly = desc.format == tlv::gpu::Format::A8_Unorm;
  const size_t texel = out.alphaOnly ? 1 : 4;
  out.levels.clear();
  for (uint32_t level = 0; level < desc.mipLevels; ++level) {
    // Each level halves the one before but never falls below one texel: at level 7 a 256 x 64
    // texture is 2 x 1.
    const size_t w = std::max(desc.width >> level, 1u), h = std::max(desc.height >> level, 1u);
    tlv::gpu::MappedSubresource mapped;
    if (tlv::gpu::Failed(context.map(staging.get(), level, tlv::gpu::MapType::Read, 0, &mapped)) || !mapped.data) {
      error = "texture " + std::to_string(id) + " level " + std::to_string(level) + " cannot be mapped";
      return false;
    }
    std::vector<uint8_t>& texels = out.levels.emplace_back(w * h * texel);
    // Rows go one at a time because the mapped pitch may be wider than the texels, while the
    // captured level is packed without gaps.
    for (size_t row = 0; row < h; ++row)
      std::memcpy(texels.data() + row * w * texel, static_cast<const uint8_t*>(mapped.data) + row * mapped.rowPitch,
                  w * texel);
    context.unmap(staging.get(), level);
  }
  return true;
}

} // namespace

EngineCapture::EngineCapture(std::string name, int width, int height) {
  scene_.name = std::move(name);
  scene_.width = width;
  scene_.height = height;
  const tlv::ColorF& c = tlv::D3D11RenderTarget::BackgroundColor;
  scene_.background = {level8(c.r), level8(c.g), level8(c.b)};
}

bool EngineCapture::fail(std::string why) {
  // The number is the count of frames already stored. In takeFrame() that is the zero-based index
  // of the frame being taken, since it is appended only at the end.
  error_ = scene_.name + ", frame " + std::to_string(scene_.frames.size()) + ": " + std::move(why);
  return false;
}

int32_t EngineCapture::textureIndex(uint32_t id) {
  // An id seen before keeps its index and a new one takes the next: ids 7, 9, 7 give 0, 1, 0. The
  // indices stay dense across frames, so finish() can use them as places in the texture list.
  const auto [at, added] = textures_.emplace(id, static_cast<int32_t>(textures_.size()));
  return at->second;
}

bool EngineCapture::takeFrame() {
  auto* renderer = dynamic_cast<tlv::CD3D11Renderer2D*>(tlv::TalvoEngine::GetRenderer2D());
  if (!renderer) return fail("no 2D renderer");
  const tlv::Renderer2DBuffer& buffer = renderer->buffer();
  CapturedFrame frame;
  frame.vertices.resize(buffer.frameVertexCount());
  std::memcpy(frame.vertices.data(), buffer.vertices(), frame.vertices.size() * sizeof(CapturedVertex));

  // State starts afresh for each frame and holds from draw to draw until a record changes it. A
  // draw before the first SetPSMode still finds Unset and is refused.
  uint32_t texture = 0, sampler = 0, blended = 1;
  tlv::PixelShaderMode2D mode = tlv::PixelShaderMode2D::Unset;
  size_t batch = 0;
  uint32_t next = 0, base = 0; // the batch's next index, its first vertex
  bool started = false;
  for (const tlv::Renderer2DCommand& c : renderer->commandList().commands()) {
    switch (c.type) {
    // These records can be passed over because what would give them effect is refused below: depth
    // and stencil tests, the scissor, and textures in the vertex stage.
    case Type::Begin:
    case Type::SetDepthValue:
    case Type::SetStencilRef:
    case Type::SetScissorRect:
    case Type::SetVSSampler: break;
    case Type::NextBatch:
      // The first NextBatch selects batch 0 and only later ones advance, which is why `started` is
      // needed.
      if (started) ++batch;
      started = true;
      if (batch >= buffer.batches().size()) return fail("a batch past the buffer's");
      next = buffer.batches()[batch].firstIndex;
      base = buffer.batches()[batch].firstVertex;
      break;
    case Type::Draw: {
      const uint32_t n = c.as<tlv::DrawRecord>().indexCount;
      if (next + n > buffer.frameIndexCount()) return fail("a draw past the frame's indices");
      // White textured draws are textured draws whose colour product changes nothing.
      if (mode == tlv::PixelShaderMode2D::TexturedWhite) mode = tlv::PixelShaderMode2D::Textured;
      if (mode != tlv::PixelShaderMode2D::Shape && mode != tlv::PixelShaderMode2D::Textured &&
          mode != tlv::PixelShaderMode2D::TexturedA8)
        return fail("a draw without a built-in pixel program");
      CapturedDraw d;
      // Shapes sample nothing, so the bound texture is dropped. Otherwise a texture change between
      // two shape draws would split them for no reason.
      d.texture = mode == tlv::PixelShaderMode2D::Shape ? -1 : textureIndex(texture);
      if (d.texture >= 0) alphaProgram_[d.texture] = mode == tlv::PixelShaderMode2D::TexturedA8;
      d.sampler = sampler;
      d.blended = blended;
      d.firstIndex = static_cast<uint32_t>(frame.indices.size());
      d.indexCount = n;
      // Batch indices count from the batch's first vertex, whereas the captured ones count from
      // the frame's. With firstIndex 30 and firstVertex 20, a draw of 6 reads indices 30 to 35,
      // and a stored 3 becomes vertex 23.
      for (uint32_t i = 0; i < n; ++i) frame.indices.push_back(base + buffer.indices()[next + i]);
      next += n;
      // Consecutive records of the same state are one draw.
      if (!frame.draws.empty()) {
        // Merging only needs the count to grow, since this draw's indices were appended right
        // behind the last one's: draws of 6 and 12 become one of 18. The break leaves the switch,
        // so no second draw is added.
        CapturedDraw& last = frame.draws.back();
        if (last.texture == d.texture && last.sampler == d.sampler && last.blended == d.blended) {
          last.indexCount += n;
          break;
        }
      }
      frame.draws.push_back(d);
      break;
    }
    case Type::SetTransform:
      // Vertices are kept exactly as the buffer holds them, so any transform but the identity
      // would be lost from the picture.
      if (!(c.as<tlv::Mat3x2>() == tlv::Mat3x2::Identity())) return fail("a transform");
      break;
    case Type::SetBlendState: {
      // Alpha over, whether the engine writes the draws that follow with it or, their pixels being
      // opaque, without blending: the bare program decides its blending from the pixels itself.
      const auto state = tlv::BlendState(c.as<tlv::BlendRecord>().state);
      if (state == tlv::BlendState::Default)
        blended = 1;
      else if (state == tlv::BlendState::Opaque)
        blended = 0;
      else
        return fail("a blend state other than alpha over and none");
      break;
    }
    case Type::SetRasterizerState: {
      const auto state = c.as<tlv::RasterizerState>();
      if (state.fillMode() != 3 || state.scissorEnable()) return fail("wireframe or scissor");
      break;
    }
    case Type::SetDepthStencilState: {
      const auto state = c.as<tlv::DepthStencilState>();
      if (state.depthEnable() || state.stencilEnable() || state.stencilOnly()) return fail("depth or stencil");
      break;
    }
    case Type::SetPSSampler: {
      const auto r = c.as<tlv::SamplerRecord>();
      // Only slot 0 is followed, here and for textures; records for other slots leave the captured
      // state alone.
      if (r.slot == 0) sampler = r.word0;
      break;
    }
    case Type::SetPSTexture: {
      const auto r = c.as<tlv::TextureRecord>();
      if (r.slot == 0) texture = r.texture;
      break;
    }
    case Type::SetVSTexture:
      if (c.as<tlv::TextureRecord>().texture != 0) return fail("a vertex-stage texture");
      break;
    case Type::SetVSMode:
      if (c.as<tlv::VertexShaderMode2D>() == tlv::VertexShaderMode2D::Custom) return fail("a custom vertex program");
      break;
    case Type::SetPSMode: mode = c.as<tlv::PixelShaderMode2D>(); break;
    // An unknown record fails the capture instead of being skipped, so a new command type has to
    // be given a case here first.
    default: return fail("record " + std::to_string(static_cast<int>(c.type)) + " (target, program or quads)");
    }
  }
  // The frame is stored only once its whole list was accepted. A refused frame adds none, though
  // the texture ids it met stay in textures_ and finish() will still read them.
  scene_.frames.push_back(std::move(frame));
  return true;
}

bool EngineCapture::takePicture() {
  if (scene_.frames.empty()) return fail("a picture before its frame");
  const std::vector<uint8_t> rgb = ReadWindowPixels(scene_.width, scene_.height);
  if (rgb.empty()) return fail("the window cannot be read");
  // The hash goes to the latest frame, so this must run after its takeFrame() and before the next
  // one. Only the first frame keeps its full pixels; later ones are known by their hash.
  scene_.frames.back().pictureHash = PictureHash(rgb);
  if (scene_.frames.size() == 1) scene_.firstPicture = rgb;
  return true;
}

bool EngineCapture::finish(CapturedScene& scene) {
  // Sized up front because the ids are visited in the map's order, which need not be the order of
  // the indices.
  scene_.textures.resize(textures_.size());
  for (const auto& [id, index] : textures_) {
    std::string why;
    CapturedTexture& texture = scene_.textures[static_cast<size_t>(index)];
    if (!readTexture(id, texture, why)) return fail(why);
    // The A8 program takes the colour with the texel's alpha, the textured one texel x colour:
    // the same for an alpha-only texture sampled as (1, 1, 1, a), as the bare program samples it.
    if (texture.alphaOnly != alphaProgram_[index])
      return fail("texture " + std::to_string(id) + " drawn by the other program of its format");
  }
  // The scene is moved out, so this is the capture's last call. On failure the caller's scene is
  // left untouched.
  scene = std::move(scene_);
  return true;
}

} // namespace scenes
