/*
 * Records 2D drawing during a frame and turns it into device calls at the flush. The add methods
 * hand shapes to the tessellation functions together with the geometry buffer and the command
 * list, while the setters add state records to that list. flush lets a Replay walk the records in
 * order, setting state, uploading batches and drawing, then empties list and buffer for the next
 * frame. State and draws share one sequence, so a setter affects only the draws recorded after it.
 * init has to succeed first, as it supplies the services, layout and textures.
 */
#include "graphics/CD3D11Renderer2D.hpp"

#include <algorithm>
#include <cstring>

#include "core/Format.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "graphics/RenderTextureViews.hpp"
#include "image/Image.hpp"
#include "io/FileArchive.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/LogOnceID.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

using Type = Renderer2DCommandType;

namespace {

constexpr char16_t EngineTextureArchive[] = u"/64080";

// By their names the levels halve from 128 down to 4, the order a mip chain needs; init adds the 2
// and 1 pixel levels.
const char16_t* const CircleLevels[] = {u"engine_textures/circle128.png", u"engine_textures/circle64.png",
                                        u"engine_textures/circle32.png",  u"engine_textures/circle16.png",
                                        u"engine_textures/circle8.png",   u"engine_textures/circle4.png"};
const char16_t* const BoxShadowLevels[] = {u"engine_textures/box-shadow256.png", u"engine_textures/box-shadow128.png",
                                           u"engine_textures/box-shadow64.png",  u"engine_textures/box-shadow32.png",
                                           u"engine_textures/box-shadow16.png",  u"engine_textures/box-shadow8.png"};

// Image i becomes mip level i, so the order of names matters. Nothing is checked here; init tests
// the texture made from the result.
Array<Image> loadLevels(const FileArchive& archive, std::span<const char16_t* const> names) {
  Array<Image> images;
  for (const char16_t* name : names) {
    ArchivedFileReader reader = archive.load(name);
    images.emplace_back(reader);
  }
  return images;
}

// The built-in pixel shader of a mode, or -1 for none.
int32 builtinPixelShader(PixelShaderMode2D mode, bool stencilOnly) {
  // For stencil-only drawing the A8 mode shares the textured program. The -1 makes setPSMode leave
  // the current shader alone, so a custom one set by its own record stays in place.
  switch (mode) {
  case PixelShaderMode2D::Shape: return stencilOnly ? BuiltinPS::StencilShape : BuiltinPS::Shape;
  case PixelShaderMode2D::Textured:
  case PixelShaderMode2D::TexturedWhite: return stencilOnly ? BuiltinPS::StencilTextured : BuiltinPS::Textured;
  case PixelShaderMode2D::TexturedA8: return stencilOnly ? BuiltinPS::StencilTextured : BuiltinPS::A8;
  default: return -1;
  }
}

} // namespace

// Points are row vectors with an implied third column of 0, 0, 1, so the product applies a first
// and b second. With a scaling by 2 and b moving by 10, x = 3 becomes 16; with the two swapped it
// becomes 26.
Mat3x2 detail::multiply(const Mat3x2& a, const Mat3x2& b) {
  Mat3x2 r;
  r._11 = a._11 * b._11 + a._12 * b._21;
  r._12 = a._11 * b._12 + a._12 * b._22;
  r._21 = a._21 * b._11 + a._22 * b._21;
  r._22 = a._21 * b._12 + a._22 * b._22;
  r._31 = a._31 * b._11 + a._32 * b._21 + b._31;
  r._32 = a._31 * b._12 + a._32 * b._22 + b._32;
  return r;
}

// Appends to t the step from pixels to clip space, where x runs from -1 to 1 and y is flipped to
// point up. For 800 x 600 and an identity t, pixel (400, 300) lands on (0, 0) and pixel (0, 0) on
// (-1, 1). Both sides of size divide, so neither may be zero. The depth value fills a free place
// in the second row, scaled so that 65535 becomes 1.0.
std::array<std::array<float, 4>, 2> detail::spriteTransformRows(const Mat3x2& t, const Size& size, uint16 depth) {
  Mat3x2 p;
  p._11 = 2.0f / static_cast<float>(size.width);
  p._12 = 0.0f;
  p._21 = 0.0f;
  p._22 = -2.0f / static_cast<float>(size.height);
  p._31 = -1.0f;
  p._32 = 1.0f;
  const Mat3x2 r = multiply(t, p);
  return {{{r._11, r._12, r._31, r._32}, {r._21, r._22, static_cast<float>(depth) / 65535.0f, 1.0f}}};
}

CD3D11Renderer2D::CD3D11Renderer2D() { spriteConstantBuffer_.init(sizeof(SpriteConstants)); }

CD3D11Renderer2D::~CD3D11Renderer2D() = default;

bool CD3D11Renderer2D::init() { return init(EngineRenderServices()); }

bool CD3D11Renderer2D::init(const RenderServices& services) {
  services_ = services;
  if (!services_.complete()) return false;

  // The layout is checked against the compiled vertex shader, so the built-in shader has to be
  // loaded before this component starts.
  const D3D11VertexShader* vs = services_.shaders->getBuiltinVS(BuiltinVS::Sprite).getData();
  if (vs) {
    // The offsets describe a 20-byte vertex: two floats of position at 0, two of texture
    // coordinate at 8 and four colour bytes at 16. They have to agree with the vertices written to
    // the buffer.
    const Array<InputElementDesc> elements = {
        {"POSITION", 0, gpu::Number(gpu::Format::R32G32_Float), 0, 0, 0, 0},
        {"TEXCOORD", 0, gpu::Number(gpu::Format::R32G32_Float), 0, 8, 0, 0},
        {"COLOR", 0, gpu::Number(gpu::Format::R8G8B8A8_Unorm), 0, 16, 0, 0},
    };
    inputLayout2D_ =
        InputLayout(elements, std::span<const uint8>(vs->bytecode.data(), static_cast<size_t>(vs->bytecode.size())));
  }
  // Catches both cases at once: no shader data, which leaves the layout empty, and a layout that
  // could not be created.
  if (inputLayout2D_.isEmpty()) return false;

  const FileArchive archive(EngineTextureArchive);
  if (!archive.isOpened()) {
    Logger::Write(LogLevel::Fail, u"テクスチャアセットが見つかりませんでした。");
    return false;
  }
  Array<Image> circle = loadLevels(archive, CircleLevels);
  // At 2 and 1 pixels a circle is just solid white, so these last levels are made here instead of
  // loaded.
  circle.emplace_back(2, 2, Color(255, 255, 255, 255));
  circle.emplace_back(1, 1, Color(255, 255, 255, 255));
  circleTexture_ = Texture(circle, TextureDesc::Mipped);
  if (circleTexture_.isEmpty()) {
    Logger::Write(LogLevel::Fail, u"円テクスチャが見つかりませんでした。");
    return false;
  }
  boxShadowTexture_ = Texture(loadLevels(archive, BoxShadowLevels), TextureDesc::Mipped);
  if (boxShadowTexture_.isEmpty()) {
    Logger::Write(LogLevel::Fail, u"Box-shadow テクスチャが見つかりませんでした。");
    return false;
  }
  if (!buffer_.createBuffers(*services_.device)) return false;
  // Without it, white textured draws take the textured program.
  plainTextured_ = PixelShader(Format(u"/", PlainTexturedResource));
  // Last, once all else is in place: the list starts with the current back buffer.
  resetCommands();
  return true;
}

// Needed after each flush as well as at the end of init, because the list must be given the back
// buffer anew. The cast gives both arms of the choice the same type.
void CD3D11Renderer2D::resetCommands() {
  commandList_.reset(services_.targets ? static_cast<const Texture&>(services_.targets->backBuffer()) : noTexture_);
}

// Changes only the copy in memory. The upload waits for a draw, so several transform or depth
// records in a row cost one upload at most.
void CD3D11Renderer2D::writeTransformConstants(const Mat3x2& t, const Size& size, uint16 depth) {
  const auto rows = detail::spriteTransformRows(t, size, depth);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) spriteConstants_.rows[r][c] = rows[r][c];
}

void CD3D11Renderer2D::uploadTransformConstants() {
  // Written only when a draw needs rows the buffer does not hold yet.
  if (constantsOnGPU_ && std::memcmp(&spriteConstants_, &writtenConstants_, sizeof spriteConstants_) == 0) return;
  // A failed update leaves the flag false, so the next draw tries again even though the rows
  // compare equal.
  constantsOnGPU_ = spriteConstantBuffer_.update(&spriteConstants_, sizeof spriteConstants_);
  writtenConstants_ = spriteConstants_;
}

// The replay of a frame's records, one step per record type; the state it keeps lives for the one
// replay.
class CD3D11Renderer2D::Replay {
public:
  // Takes the context by reference from the services, so they must be complete; flush checks that
  // before it makes a Replay.
  explicit Replay(CD3D11Renderer2D& r) : r_(r), s_(r.services_), context_(*s_.context) {}

  // Binds the 2D pipeline and runs the records; the number of Draw records drawn.
  int32 run() {
    begin();
    for (const Renderer2DCommand& c : r_.commandList_.commands()) replay(c);
    return draws_;
  }

private:
  void begin() {
    s_.layouts->bind(r_.inputLayout2D_);
    s_.shaders->setConstantBuffer(ShaderStage::VS, 0, r_.spriteConstantBuffer_);
    r_.buffer_.bindBuffers(context_);
    // One look at the pass's states: the scene's depth-stencil buffer is bound, and cleared, only
    // for a pass with a draw that tests it; opaque draws may write the scene's alpha too where
    // nothing reads it, this pass included.
    bool readsAlpha = false;
    for (const Renderer2DCommand& c : r_.commandList_.commands()) {
      if (c.type == Type::SetDepthStencilState) sceneDepthUsed_ |= c.as<DepthStencilState>().usesBuffer();
      if (c.type == Type::SetBlendState) readsAlpha |= detail::ReadsTargetAlpha(BlendState(c.as<BlendRecord>().state));
    }
    // A single blend state in the pass that reads the target's alpha withdraws the permission for
    // the whole pass.
    sceneAlphaUnseen_ = s_.targets->sceneAlphaUnseen() && !readsAlpha;
    s_.targets->bind2D(sceneDepthUsed_);
    context_.iaSetPrimitiveTopology(gpu::Topology::TriangleList);
    // The scene is bound first, so both sizes start as its size; targetSize_ follows later target
    // changes while sceneSize_ stays.
    sceneSize_ = targetSize_ = s_.targets->sceneSize();
  }

  // Each case must read the record as the type it was written with, since as<> is told the type
  // only here. A type without a case is passed over.
  void replay(const Renderer2DCommand& c) {
    switch (c.type) {
    case Type::NextBatch: uploadBatch(); break;
    case Type::Draw: draw(c.as<DrawRecord>().indexCount); break;
    case Type::DrawQuads: drawQuads(c.as<DrawRecord>().indexCount); break;
    case Type::SetTransform: setTransform(c.as<Mat3x2>()); break;
    case Type::SetDepthValue: setDepthValue(c.as<uint16>()); break;
    case Type::SetBlendState: setBlendState(c.as<BlendRecord>()); break;
    case Type::SetRasterizerState: s_.rasterizer->set(c.as<RasterizerState>()); break;
    case Type::SetDepthStencilState: setDepthStencilState(c.as<DepthStencilState>()); break;
    case Type::SetStencilRef: s_.depthStencil->setStencilRef(c.as<uint8>()); break;
    case Type::SetScissorRect: s_.rasterizer->setScissorRect(c.as<Rect>()); break;
    case Type::SetVSSampler: setVSSampler(c.as<SamplerRecord>()); break;
    case Type::SetPSSampler: setPSSampler(c.as<SamplerRecord>()); break;
    case Type::SetVSTexture: setVSTexture(c.as<TextureRecord>()); break;
    case Type::SetPSTexture: setPSTexture(c.as<TextureRecord>()); break;
    case Type::SetRenderTarget: setRenderTarget(c.as<ObjectRecord>().id); break;
    case Type::SetVSMode: setVSMode(c.as<VertexShaderMode2D>()); break;
    case Type::SetPSMode: setPSMode(c.as<PixelShaderMode2D>()); break;
    case Type::SetCustomVS: s_.shaders->setVS(c.as<ObjectRecord>().id); break;
    case Type::SetCustomPS: s_.shaders->setPS(c.as<ObjectRecord>().id); break;
    case Type::SetConstantBuffer: setConstantBuffer(c.as<ConstantBufferRecord>()); break;
    default: break;
    }
  }

  void uploadBatch() {
    // A batch is uploaded when the replay reaches it, and the places it landed in the buffers
    // become the starting point for its draws.
    const Renderer2DBuffer::Upload upload = r_.buffer_.uploadBatch(context_);
    baseVertex_ = upload.baseVertex;
    startIndex_ = upload.startIndex;
    batchOnGPU_ = upload.ok;
  }

  void draw(uint32 indexCount) {
    // The draws of a batch whose upload failed are skipped.
    if (!batchOnGPU_) return;
    r_.uploadTransformConstants();
    // The base vertex is added to every index, so the indices of a batch can count from its own
    // first vertex.
    context_.drawIndexed(indexCount, startIndex_, static_cast<int32>(baseVertex_));
    // Draw records hold only a count, so each starts where the one before it ended: from 0, draws
    // of 6 and 30 indices start at 0 and 6, and the next at 36.
    startIndex_ += indexCount;
    ++draws_;
  }

  void drawQuads(uint32 indexCount) {
    r_.uploadTransformConstants();
    // Quads use their own index buffer and layout, always from index 0, and leave startIndex_
    // alone. The two binds after the draw restore what ordinary draws expect, since those do not
    // bind buffers or layout themselves.
    r_.buffer_.bindQuadIndexBuffer(context_);
    s_.layouts->bind(r_.quadInputLayout_);
    context_.drawIndexed(indexCount, 0, 0);
    r_.buffer_.bindBuffers(context_);
    s_.layouts->bind(r_.inputLayout2D_);
  }

  // The sprite program's rows for the transform, the target's size and the depth value.
  void writeTransform() { r_.writeTransformConstants(transform_, targetSize_, depthValue_); }
  void setTransform(const Mat3x2& transform) {
    transform_ = transform;
    writeTransform();
  }
  void setDepthValue(uint16 value) {
    depthValue_ = value;
    writeTransform();
  }

  void setDepthStencilState(const DepthStencilState& state) {
    s_.depthStencil->set(state);
    // The flag is read when a pixel shader mode is set, so this record has to come before the mode
    // record it should affect.
    stencilOnly_ = state.stencilOnly() != 0;
  }

  void setVSSampler(const SamplerRecord& r) { s_.samplers->setVS(r.slot, SamplerState(r.word0, r.border)); }
  void setPSSampler(const SamplerRecord& r) {
    s_.samplers->setPS(r.slot, SamplerState(r.word0, r.border), r.levelZero != 0);
  }
  void setBlendState(const BlendRecord& r) {
    // Kept because setRenderTarget may have to apply the same state again for another target.
    blend_ = r;
    applyBlend();
  }
  // The last argument lets opaque draws write alpha as well, but only while the scene is the
  // target and its alpha goes unread.
  void applyBlend() { s_.blend->set(BlendState(blend_.state), blend_.opaque != 0, onScene_ && sceneAlphaUnseen_); }

  void setVSTexture(const TextureRecord& r) {
    // Only slots 0 to 7 are remembered for binding again after a target change.
    if (r.slot < vsSlots_.size()) vsSlots_[r.slot] = r.texture;
    s_.textures->setVS(r.slot, r.texture);
  }

  void setPSTexture(const TextureRecord& r) {
    if (r.slot < psSlots_.size()) psSlots_[r.slot] = r.texture;
    s_.textures->setPS(r.slot, r.texture);
  }

  void setRenderTarget(uint32 id) {
    const gpu::Ref<gpu::RenderTargetView>& view = detail::textureRTV(id);
    // A texture that cannot be drawn into stands for the default target, like the back buffer.
    const bool onScene = id == s_.targets->backBuffer().id() || !view;
    if (onScene) {
      s_.targets->bind2D(sceneDepthUsed_);
      targetSize_ = sceneSize_;
    } else {
      // From here on the transform has to scale by the texture's size instead of the scene's.
      targetSize_ = s_.textures->getSize(id);
      s_.targets->bindTexture2D(view, targetSize_);
    }
    // A render texture keeps its alpha under opaque draws.
    if (onScene != onScene_) {
      onScene_ = onScene;
      // Only opaque blending depends on which target is bound, so other states need no second
      // call.
      if (blend_.opaque != 0) applyBlend();
    }
    // Binding a target empties every texture slot of both stages: bind what was set again.
    for (uint32 slot = 0; slot < psSlots_.size(); ++slot) {
      s_.textures->setPS(slot, psSlots_[slot]);
      s_.textures->setVS(slot, vsSlots_[slot]);
    }
    // The rows contain the target's size, so the same transform needs new ones: the x scale is 2 /
    // 800 on a target 800 wide but 2 / 256 on one 256 wide.
    writeTransform();
  }

  void setVSMode(VertexShaderMode2D mode) {
    // In a custom mode the shader comes from its own SetCustomVS record, so nothing is set here.
    if (mode != VertexShaderMode2D::Builtin) return;
    s_.shaders->setBuiltinVS(BuiltinVS::Sprite);
    // A custom constant buffer may have taken the sprite shader's slot.
    if (spriteBufferDisplaced_) {
      s_.shaders->setConstantBuffer(ShaderStage::VS, 0, r_.spriteConstantBuffer_);
      spriteBufferDisplaced_ = false;
    }
  }

  // The built-in pixel program of the mode and the stencil-only flag; none for a custom mode.
  void setPSMode(PixelShaderMode2D mode) {
    // The separate program for white textured draws is taken only if it loaded and the draw is not
    // stencil-only; otherwise the built-in choice below covers the mode.
    if (mode == PixelShaderMode2D::TexturedWhite && !stencilOnly_ && !r_.plainTextured_.isEmpty()) {
      s_.shaders->setPS(r_.plainTextured_.id());
      return;
    }
    const int32 ps = builtinPixelShader(mode, stencilOnly_);
    if (ps >= 0) s_.shaders->setBuiltinPS(static_cast<uint32>(ps));
  }

  void setConstantBuffer(const ConstantBufferRecord& r) {
    const Renderer2DCommandList& list = r_.commandList_;
    // The buffers lie in a list of their own, in the order of the records: the first
    // SetConstantBuffer record takes entry 0, the next entry 1. The index must therefore advance
    // exactly once per record.
    if (constantRecord_ >= list.constantBuffers().size()) return;
    ConstantBufferBase buffer = list.constantBuffers()[constantRecord_++];
    const ShaderStage stage = r.stage == 0 ? ShaderStage::VS : ShaderStage::PS;
    s_.shaders->setConstantBuffer(stage, r.slot, buffer);
    // Notes that the sprite shader's constants are no longer bound, so setVSMode puts them back
    // when the built-in shader returns.
    if (stage == ShaderStage::VS && r.slot == 0) spriteBufferDisplaced_ = true;
    // offset and count are in vectors of 16 bytes: offset 3 and count 2 need five stored vectors
    // and upload 32 bytes. The 64-bit sum cannot wrap round and pass the test by mistake.
    if (uint64{r.offset} + r.count <= list.constantData().size())
      buffer.update(list.constantData().data() + r.offset, r.count * 16);
  }

  CD3D11Renderer2D& r_;
  const RenderServices& s_;
  gpu::Context& context_;
  Size sceneSize_;
  Size targetSize_;
  Mat3x2 transform_;
  uint16 depthValue_ = 0;
  bool stencilOnly_ = false;
  // Until the first blend record the default state applies, not opaque.
  BlendRecord blend_{BlendState::Default.value, 0};
  bool onScene_ = true; // the target is the scene (or the back buffer standing for it)
  bool sceneAlphaUnseen_ = false;
  bool sceneDepthUsed_ = false; // a draw of the pass tests the scene's depth-stencil buffer
  uint32 baseVertex_ = 0, startIndex_ = 0;
  // Set by each batch upload; while it is false, draw skips its records without moving
  // startIndex_, which the next upload sets afresh.
  bool batchOnGPU_ = true;
  // What the replay bound per texture slot, to bind again after a target change unbinds them.
  std::array<uint32, 8> psSlots_{}, vsSlots_{};
  bool spriteBufferDisplaced_ = false;
  size_t constantRecord_ = 0;
  int32 draws_ = 0;
};

void CD3D11Renderer2D::flush() {
  const Array<Renderer2DCommand>& commands = commandList_.commands();
  // A frame without draws leaves every target as it is: its state records need no replay.
  const bool draws = std::any_of(commands.begin(), commands.end(), [](const Renderer2DCommand& c) {
    return c.type == Type::Draw || c.type == Type::DrawQuads;
  });
  // With incomplete services the replay is left out too, and the frame's records are still dropped
  // below.
  const int32 drawCount = services_.complete() && draws ? Replay(*this).run() : 0;
  resetCommands();
  // Only after the replay, which reads the batches from this buffer.
  buffer_.resetFrame();
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->add2DDrawCalls(drawCount);
}

void CD3D11Renderer2D::pushTransform(const Mat3x2& m) {
  transformStack_.push_back(m);
  // The new matrix goes on the right, so points pass through the earlier transforms first and
  // through m last.
  currentTransform_ = detail::multiply(currentTransform_, m);
  commandList_.setTransform(currentTransform_);
}

void CD3D11Renderer2D::popTransform() {
  if (transformStack_.empty()) return;
  transformStack_.pop_back();
  // Builds the product again from the matrices that are left, which avoids inverting the removed
  // one: after A, B, C, a pop leaves A x B. The start value, a default Mat3x2, has to be the
  // identity for this.
  Mat3x2 product;
  for (const Mat3x2& m : transformStack_) product = detail::multiply(product, m);
  currentTransform_ = product;
  commandList_.setTransform(currentTransform_);
}

void CD3D11Renderer2D::setTransform(const Mat3x2& m) {
  // Drops everything pushed, so a popTransform straight after this finds an empty stack and
  // changes nothing.
  transformStack_.clear();
  currentTransform_ = m;
  commandList_.setTransform(m);
}

void CD3D11Renderer2D::setSamplerState(uint32 stage, uint32 slot, const SamplerState& state) {
  // Stage 0 is the vertex shader and 1 the pixel shader; other values record nothing.
  if (stage == 0) commandList_.setVSSampler(slot, state);
  if (stage == 1) commandList_.setPSSampler(slot, state);
}

std::array<SamplerState, 8> CD3D11Renderer2D::getSamplerStates(uint32 stage) const {
  // Unlike in the setter, every stage other than 0 reads the pixel shader's samplers.
  return stage == 0 ? commandList_.vsSamplers() : commandList_.psSamplers();
}

void CD3D11Renderer2D::setTexture(uint32 stage, uint32 slot, const Texture& texture) {
  if (stage == 0) commandList_.setVSTexture(slot, texture);
  if (stage == 1) commandList_.setPSTexture(slot, texture);
}

void CD3D11Renderer2D::setRenderTarget(const RenderTexture& target) {
  commandList_.setRenderTarget(target);
  // Direct3D cannot read a texture while drawing into it, so slot 0 is emptied in case it still
  // holds the new target.
  commandList_.setPSTexture(0, noTexture_);
}

bool CD3D11Renderer2D::drawQuadsWithTexture(uint32 quadCount, const Texture& texture) {
  // The shared quad index buffer sets the limit. Above it the call returns false and records
  // nothing, not even the texture.
  if (quadCount > Renderer2DBuffer::QuadCount) return false;
  commandList_.setPSTexture(0, texture);
  // Two triangles make a quad, so 10 quads need 60 indices. The texture is recorded first so that
  // this draw sees it.
  return commandList_.addQuads(6 * quadCount, PixelShaderMode2D::Textured);
}

bool CD3D11Renderer2D::drawQuads(uint32 quadCount) {
  if (quadCount > Renderer2DBuffer::QuadCount) return false;
  return commandList_.addQuads(6 * quadCount, PixelShaderMode2D::Shape);
}

// data is read as vectorCount vectors of 16 bytes, so 3 vectors go only with a 48-byte buffer. The
// buffer itself is written when the replay reaches the record, not here.
void CD3D11Renderer2D::setConstantBuffer(uint32 stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,
                                         uint32 vectorCount) {
  // The upload replaces the whole buffer: data of another size (a buffer whose size is not a
  // multiple of 16 never matches) would be dropped at the flush, and the program would read
  // whatever the buffer held before. Data the list ignores anyway stays without a message.
  if (Renderer2DCommandList::RecordsConstants(data, vectorCount) && uint64{vectorCount} * 16 != buffer.size()) {
    Logger::WriteOnce(LogLevel::Fail,
                      Format(u"CD3D11Renderer2D::setConstantBuffer: 定数バッファの大きさ (", buffer.size(),
                             u" バイト) と渡されたデータの大きさ (16 バイト × ", vectorCount,
                             u") が合わないため、定数バッファを設定できません。定数バッファの大きさは 16 "
                             u"の倍数で、データと同じにしてください。"),
                      LogOnceID::Renderer2DConstantBufferSize);
    return;
  }
  commandList_.setConstantBuffer(stage, slot, buffer, data, vectorCount);
}

// Gathers what the tessellation functions work on: the geometry buffer, the command list, the
// circle texture and two scratch members. Each add method makes one for its call and passes the
// shape on.
tessellation::Target CD3D11Renderer2D::target() {
  return {buffer_, commandList_, circleTexture_, scratchA_, scratchB_};
}

void CD3D11Renderer2D::addTriangle(const std::array<Vec2, 3>& triangle, const std::array<Color, 3>& colors) {
  auto t = target();
  tessellation::AddTriangle(t, triangle, colors);
}

// One colour goes to all three corners, so plain and shaded triangles share one path; addRect and
// addQuad do the same with four.
void CD3D11Renderer2D::addTriangle(const std::array<Vec2, 3>& triangle, const Color& color) {
  addTriangle(triangle, {color, color, color});
}

void CD3D11Renderer2D::addLine(const Float2& begin, const Float2& end, float thickness,
                               const std::array<Color, 2>& colors) {
  auto t = target();
  tessellation::AddLine(t, begin, end, thickness, colors);
}

void CD3D11Renderer2D::addRect(const FloatRect& rect, const std::array<Color, 4>& colors) {
  auto t = target();
  tessellation::AddRect(t, rect, colors);
}

void CD3D11Renderer2D::addRect(const FloatRect& rect, const Color& color) {
  addRect(rect, {color, color, color, color});
}

void CD3D11Renderer2D::addRectFrame(const FloatRect& innerEdge, float thickness, const Color& color) {
  auto t = target();
  tessellation::AddRectFrame(t, innerEdge, thickness, color);
}

void CD3D11Renderer2D::addCircle(const Float2& center, float r, uint32 quality, const Color& color) {
  auto t = target();
  tessellation::AddCircle(t, center, r, quality, color);
}

void CD3D11Renderer2D::addCircleFrame(const Float2& center, float innerRadius, float thickness, const Color& color) {
  auto t = target();
  tessellation::AddCircleFrame(t, center, innerRadius, thickness, color);
}

void CD3D11Renderer2D::addCirclePie(const Float2& center, float r, float startAngle, float angle, const Color& color) {
  auto t = target();
  tessellation::AddCirclePie(t, center, r, startAngle, angle, color);
}

void CD3D11Renderer2D::addCircleArc(const Float2& center, float innerRadius, float startAngle, float angle,
                                    float thickness, const Color& color) {
  auto t = target();
  tessellation::AddCircleArc(t, center, innerRadius, startAngle, angle, thickness, color);
}

void CD3D11Renderer2D::addEllipse(const Float2& center, float rx, float ry, const Color& color) {
  auto t = target();
  tessellation::AddEllipse(t, center, rx, ry, color);
}

void CD3D11Renderer2D::addEllipseFrame(const Float2& center, float rx, float ry, float thickness, const Color& color) {
  auto t = target();
  tessellation::AddEllipseFrame(t, center, rx, ry, thickness, color);
}

void CD3D11Renderer2D::addQuad(const FloatQuad& quad, const std::array<Color, 4>& colors) {
  auto t = target();
  tessellation::AddQuad(t, quad, colors);
}

void CD3D11Renderer2D::addQuad(const FloatQuad& quad, const Color& color) {
  addQuad(quad, {color, color, color, color});
}

void CD3D11Renderer2D::addLineString(const Vec2* points, uint32 count, const Optional<Float2>& offset, float thickness,
                                     const Color& color, bool closed) {
  auto t = target();
  tessellation::AddLineString(t, points, count, offset, thickness, color, closed);
}

// points holds pointers to Vec2 here, while addShapeTransformed2 takes the Vec2 values in a row;
// both end in the same tessellation name.
void CD3D11Renderer2D::addShapeTransformed(std::span<const Vec2* const> points, float s, float c,
                                           const Float2& translation, std::span<const uint32> indices,
                                           std::span<const Color> colors, uint32 colorMode) {
  auto t = target();
  tessellation::AddShapeTransformed(t, points, s, c, translation, indices, colors, colorMode);
}

void CD3D11Renderer2D::addShapeTransformed2(std::span<const Vec2> points, float s, float c, const Float2& translation,
                                            std::span<const uint32> indices, std::span<const Color> colors,
                                            uint32 colorMode) {
  auto t = target();
  tessellation::AddShapeTransformed(t, points, s, c, translation, indices, colors, colorMode);
}

void CD3D11Renderer2D::addShape(std::span<const Vec2* const> points, const Optional<Float2>& offset,
                                std::span<const uint32> indices, std::span<const Color> colors, uint32 colorMode) {
  auto t = target();
  tessellation::AddShape(t, points, offset, indices, colors, colorMode);
}

// The form for Vec2 values in a row; addShape takes pointers to them.
void CD3D11Renderer2D::addShape2(std::span<const Vec2> points, const Optional<Float2>& offset,
                                 std::span<const uint32> indices, std::span<const Color> colors, uint32 colorMode) {
  auto t = target();
  tessellation::AddShape(t, points, offset, indices, colors, colorMode);
}

void CD3D11Renderer2D::addTexturedQuad(const Texture& texture, const FloatQuad& quad, const FloatRect& uv,
                                       const Color& color) {
  auto t = target();
  tessellation::AddTexturedQuad(t, texture, quad, uv, color);
}

void CD3D11Renderer2D::addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv,
                                       const Color& color) {
  auto t = target();
  tessellation::AddTexturedRect(t, texture, rect, uv, color);
}

// Draws part of a sprite: indexCount entries of its index list from firstIndex on. The caller
// chooses the range, and nothing here compares it with the size of the list.
void CD3D11Renderer2D::addSpriteRange(const Optional<Texture>& texture, const Sprite& sprite, uint32 firstIndex,
                                      uint32 indexCount, const Optional<Float2>& offset, const Optional<Color>& color) {
  auto t = target();
  tessellation::AddSpriteRange(t, texture, sprite, firstIndex, indexCount, offset, color);
}

void CD3D11Renderer2D::addSprite(const Optional<Texture>& texture, const Sprite& sprite, const Optional<Float2>& offset,
                                 const Optional<Color>& color) {
  // The whole sprite is the range from 0 over all its indices, so both calls share one path.
  addSpriteRange(texture, sprite, 0, static_cast<uint32>(sprite.indices.size()), offset, color);
}

} // namespace tlv
