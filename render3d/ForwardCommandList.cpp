#include "render3d/ForwardCommandList.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tlv {

namespace {

namespace C = ForwardCommand;

uint32 bits(float f) { return std::bit_cast<uint32>(f); }
uint32 word(int32 i) { return static_cast<uint32>(i); }
float f(double d) { return static_cast<float>(d); }

Float4 linear(const ColorF& c) {
  const ColorF l = c.gamma(1.0 / 2.2);
  return {f(l.r), f(l.g), f(l.b), f(l.a)};
}

const Light& defaultLight() {
  static const Light light{ColorF(1, 1, 1, 1), {0, 0, 0}, {0.1, 0.5, -0.9}, {0, 0, 0}, 1};
  return light;
}

} // namespace

ForwardCommandList::ForwardCommandList(InstanceBuffer3D& instances, LineBuffer3D& lines)
    : instances_(instances), lines_(lines) {
  vsSamplers_.fill(SamplerState::RepeatAniso);
  psSamplers_.fill(SamplerState::RepeatAniso);
  lights_[0] = defaultLight();
  currentLights_[0] = pack(defaultLight());
  const float a = f(std::pow(0.1, 2.2));
  ambient_ = {a, a, a, 1.0f};
}

void ForwardCommandList::record(uint32 type, uint32 p0, uint32 p1, uint32 p2, uint32 p3) {
  commands_.push_back({p0, p1, p2, p3, type});
}

PackedLight ForwardCommandList::pack(const Light& light) {
  PackedLight p;
  const Float4 colour{f(light.diffuse.r), f(light.diffuse.g), f(light.diffuse.b), f(light.diffuse.a)};
  if (light.type == 0) return p;
  if (light.type == 1) {
    p.v[0] = {f(light.direction.x), f(light.direction.y), f(light.direction.z), 0.0f};
    p.v[1] = colour;
    return p;
  }
  p.v[0] = {f(light.position.x), f(light.position.y), f(light.position.z), 1.0f};
  p.v[1] = colour;
  p.v[2] = {f(light.attenuation.x), f(light.attenuation.y), f(light.attenuation.z), 0.0f};
  return p;
}

void ForwardCommandList::reset(const Size& sceneSize) {
  commands_.clear();
  record(C::Begin);
  const Camera camera = cameras_.empty() ? Camera{} : cameras_.back();
  cameras_.assign(1, camera);
  record(C::Camera, 0);
  const Fog fog = fogs_.empty() ? Fog{} : fogs_.back();
  fogs_.assign(1, fog);
  record(C::Fog, 0);
  record(C::Ambient, bits(ambient_.x), bits(ambient_.y), bits(ambient_.z), bits(ambient_.w));
  packedLights_.clear();
  for (uint32 i = 0; i < 4; ++i) {
    packedLights_.push_back(currentLights_[i]);
    record(C::Light, i, i);
  }
  record(C::Blend, blend_.value);
  record(C::Rasterizer, rasterizer_.word0, word(rasterizer_.depthBias));
  record(C::DepthStencil, depthStencil_.depth, depthStencil_.stencil);
  record(C::StencilRef, stencilRef_);
  record(C::Scissor, word(scissor_.x), word(scissor_.y), word(scissor_.w), word(scissor_.h));
  for (uint32 slot = 0; slot < Slots; ++slot) record(C::PSSampler, psSamplers_[slot].word0, psSamplers_[slot].border, slot);
  for (uint32 slot = 0; slot < Slots; ++slot) record(C::VSSampler, vsSamplers_[slot].word0, vsSamplers_[slot].border, slot);
  // Entry 0 stays the empty texture (and the empty mesh below): no new handle every frame.
  if (textures_.empty()) textures_.emplace_back();
  else textures_.erase(textures_.begin() + 1, textures_.end());
  for (uint32 slot = 0; slot < Slots; ++slot) {
    psTextures_[slot] = 0;
    record(C::PSTexture, 0, slot);
  }
  for (uint32 slot = 0; slot < Slots; ++slot) {
    vsTextures_[slot] = 0;
    record(C::VSTexture, 0, slot);
  }
  vsMode_ = Mode::Undetermined;
  record(C::BuiltinVS, word(Mode::Undetermined));
  customVS_.clear();
  psMode_ = Mode::Undetermined;
  record(C::BuiltinPS, word(Mode::Undetermined));
  customPS_.clear();
  layoutMode_ = 0;
  if (meshes_.empty()) meshes_.emplace_back();
  else meshes_.erase(meshes_.begin() + 1, meshes_.end());
  meshId_ = 0;
  record(C::Mesh, 0);
  constantData_.clear();
  constantBuffers_.clear();
  viewport_ = {0, 0, sceneSize.width, sceneSize.height};
  record(C::Viewport, 0, 0, word(sceneSize.width), word(sceneSize.height));
  instances_.reset();
  lines_.reset();
  record(C::InstanceBatch);
  record(C::LineBatch);
}

void ForwardCommandList::useLayout(uint32 mode) {
  if (layoutMode_ == mode) return;
  record(C::InputLayout, mode);
  layoutMode_ = mode;
}

void ForwardCommandList::useMesh(const Mesh& mesh) {
  if (mesh.id() == meshId_) return;
  meshes_.push_back(mesh);
  record(C::Mesh, mesh.id());
  meshId_ = mesh.id();
}

bool ForwardCommandList::useShaders(int32 vs, int32 ps) {
  bool recorded = false;
  if (vs != vsMode_ && vsMode_ != Mode::Custom) {
    record(C::BuiltinVS, word(vs));
    vsMode_ = vs;
    recorded = true;
  }
  if (ps != psMode_ && psMode_ != Mode::Custom) {
    record(C::BuiltinPS, word(ps));
    psMode_ = ps;
    recorded = true;
  }
  return recorded;
}

void ForwardCommandList::recordDraw(uint32 start, uint32 count, int32 vs, int32 ps) {
  const bool changed = useShaders(vs, ps);
  if (!changed && !commands_.empty()) {
    Render3DCommand& last = commands_.back();
    if (last.type == C::Draw && last.p0 == start && last.p1 == count) {
      ++last.p2;
      return;
    }
  }
  record(C::Draw, start, count, 1);
}

void ForwardCommandList::drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount,
                                  const Optional<Texture>& texture, const Mat4x4& world, const ColorF& color) {
  const uint32 n = mesh.indexCount();
  if (startIndex >= n) return;
  indexCount = std::min(indexCount, n - startIndex);
  Mat4x4* matrix = nullptr;
  Float4* colour = nullptr;
  if (!instances_.allocate(1, commands_, &matrix, &colour)) return;
  *matrix = world;
  *colour = linear(color);
  useLayout(1);
  useMesh(mesh);
  if (texture) setTexture(1, 0, *texture);
  recordDraw(startIndex, indexCount, Mode::Lit, texture ? Mode::Textured : Mode::Untextured);
}

void ForwardCommandList::drawLine(const Vec3& from, const Vec3& to, const std::pair<Color, Color>& colors) {
  LineVertex3D* v = nullptr;
  uint32* idx = nullptr;
  uint32 base = 0;
  if (!lines_.allocate(2, 2, commands_, &v, &idx, &base)) return;
  v[0] = {{f(from.x), f(from.y), f(from.z)}, colors.first};
  v[1] = {{f(to.x), f(to.y), f(to.z)}, colors.second};
  idx[0] = base;
  idx[1] = base + 1;
  useLayout(2);
  const bool changed = useShaders(Mode::Line, Mode::Line);
  if (!changed && !commands_.empty() && commands_.back().type == C::Lines) {
    commands_.back().p0 += 2;
    return;
  }
  record(C::Lines, 2);
}

void ForwardCommandList::drawParticles(const Mesh& mesh, const Array<Particle>& particles, uint32 offset,
                                       uint32 count, const Optional<Texture>& texture) {
  const auto m = static_cast<uint32>(particles.size());
  if (m == 0 || offset >= m) return;
  count = std::min(count, m - offset);
  // A mesh of fewer indices than a quad is drawn with the indices it has.
  const uint32 indices = std::min(ParticleIndices, mesh.indexCount());
  const Mat4x4 billboard = getCamera().billboardMatrix();
  const Float4 b0 = billboard.r[0], b1 = billboard.r[1], b2 = billboard.r[2];
  const int32 ps = texture ? Mode::Textured : Mode::Untextured;
  // One draw per batch of instances: no draw is larger than the GPU's instance buffer.
  for (uint32 done = 0; done < count;) {
    const uint32 chunk = std::min(count - done, InstanceBuffer3D::BatchInstances);
    Mat4x4* matrix = nullptr;
    Float4* colour = nullptr;
    if (!instances_.allocate(chunk, commands_, &matrix, &colour)) return;
    for (uint32 k = 0; k < chunk; ++k) {
      const Particle& p = particles[offset + done + k];
      matrix[k].r[0] = {p.size.x * b0.x, p.size.x * b0.y, p.size.x * b0.z, p.size.x * b0.w};
      matrix[k].r[1] = {p.size.y * b1.x, p.size.y * b1.y, p.size.y * b1.z, p.size.y * b1.w};
      matrix[k].r[2] = b2;
      matrix[k].r[3] = p.position;
      colour[k] = p.color;
    }
    useLayout(1);
    useMesh(mesh);
    if (texture) setTexture(1, 0, *texture);
    useShaders(Mode::Particle, ps);
    record(C::Draw, 0, indices, chunk);
    done += chunk;
  }
}

void ForwardCommandList::setBlendState(const BlendState& state) {
  if (state == blend_) return;
  blend_ = state;
  record(C::Blend, state.value);
}

void ForwardCommandList::setRasterizerState(const RasterizerState& state) {
  if (state == rasterizer_) return;
  rasterizer_ = state;
  record(C::Rasterizer, state.word0, word(state.depthBias));
}

void ForwardCommandList::setDepthStencilState(const DepthStencilState& state) {
  if (state == depthStencil_) return;
  depthStencil_ = state;
  record(C::DepthStencil, state.depth, state.stencil);
}

void ForwardCommandList::setStencilValue(uint8 value) {
  if (value == stencilRef_) return;
  stencilRef_ = value;
  record(C::StencilRef, value);
}

void ForwardCommandList::setScissorRect(const Rect& rect) {
  if (rect == scissor_) return;
  scissor_ = rect;
  record(C::Scissor, word(rect.x), word(rect.y), word(rect.w), word(rect.h));
}

void ForwardCommandList::setSamplerState(int32 stage, uint32 slot, const SamplerState& state) {
  if (slot >= Slots || (stage != 0 && stage != 1)) return;
  SamplerState& current = stage == 0 ? vsSamplers_[slot] : psSamplers_[slot];
  if (current == state) return;
  current = state;
  record(stage == 0 ? C::VSSampler : C::PSSampler, state.word0, state.border, slot);
}

void ForwardCommandList::setTexture(int32 stage, uint32 slot, const Texture& texture) {
  if (slot >= Slots || (stage != 0 && stage != 1)) return;
  uint32& current = stage == 0 ? vsTextures_[slot] : psTextures_[slot];
  if (texture.id() == current) return;
  textures_.push_back(texture);
  record(stage == 0 ? C::VSTexture : C::PSTexture, texture.id(), slot);
  current = texture.id();
}

bool ForwardCommandList::setCustomVS(const VertexShader& shader) {
  if (vsMode_ == Mode::Custom) return false;
  customVS_.push_back(shader);
  vsMode_ = Mode::Custom;
  record(C::CustomVS, shader.id());
  return true;
}

void ForwardCommandList::resetVS() {
  if (vsMode_ != Mode::Custom) return;
  vsMode_ = Mode::Undetermined;
  record(C::BuiltinVS, word(Mode::Undetermined));
}

bool ForwardCommandList::setCustomPS(const PixelShader& shader) {
  if (psMode_ == Mode::Custom) return false;
  customPS_.push_back(shader);
  psMode_ = Mode::Custom;
  record(C::CustomPS, shader.id());
  return true;
}

void ForwardCommandList::resetPS() {
  if (psMode_ != Mode::Custom) return;
  psMode_ = Mode::Undetermined;
  record(C::BuiltinPS, word(Mode::Undetermined));
}

void ForwardCommandList::setConstant(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const Float4* data,
                                     uint32 count) {
  if (reinterpret_cast<std::uintptr_t>(data) % 16 != 0 || count > MaxConstantVectors) return;
  const auto first = static_cast<uint32>(constantData_.size());
  for (uint32 i = 0; i < count; ++i) constantData_.push_back({data[i]});
  constantBuffers_.push_back(buffer);
  record(C::Constants, word(stage), slot, first, count);
}

void ForwardCommandList::updateMatrices() {
  const Camera& c = getCamera();
  matrices_[0] = c.viewProjectionMatrix(aspect_);
  matrices_[1] = c.inverseViewProjectionMatrix(aspect_);
}

void ForwardCommandList::setTargetSize(const Size& size) {
  aspect_ = static_cast<double>(size.width) / static_cast<double>(size.height);
  const Rect full{0, 0, size.width, size.height};
  if (viewport_ != full) {
    record(C::Viewport, 0, 0, word(size.width), word(size.height));
    viewport_ = full;
  }
  updateMatrices();
}

void ForwardCommandList::setCamera(const Camera& camera) {
  cameras_.push_back(camera);
  record(C::Camera, static_cast<uint32>(cameras_.size() - 1));
  updateMatrices();
}

const Camera& ForwardCommandList::getCamera() const {
  static const Camera byDefault;
  return cameras_.empty() ? byDefault : cameras_.back();
}

void ForwardCommandList::setViewport(const Rect& rect) {
  if (rect == viewport_) return;
  record(C::Viewport, word(rect.x), word(rect.y), word(rect.w), word(rect.h));
  viewport_ = rect;
}

void ForwardCommandList::setFog(const Fog& fog) {
  fogs_.push_back(fog);
  record(C::Fog, static_cast<uint32>(fogs_.size() - 1));
}

const Fog& ForwardCommandList::getFog() const {
  static const Fog byDefault;
  return fogs_.empty() ? byDefault : fogs_.back();
}

void ForwardCommandList::setAmbientColor(const ColorF& color) {
  const Float4 l = linear(color);
  if (l == ambient_) return;
  ambient_ = l;
  record(C::Ambient, bits(l.x), bits(l.y), bits(l.z), bits(l.w));
}

ColorF ForwardCommandList::getAmbientColor() const {
  return ColorF(ambient_.x, ambient_.y, ambient_.z, ambient_.w).gamma(2.2);
}

void ForwardCommandList::setLight(uint32 index, const Light& light) {
  if (index >= lights_.size()) return;
  lights_[index] = light;
  const PackedLight packed = pack(light);
  packedLights_.push_back(packed);
  record(C::Light, index, static_cast<uint32>(packedLights_.size() - 1));
  currentLights_[index] = packed;
}

const Light& ForwardCommandList::getLight(uint32 index) const {
  static const Light off;
  return index < lights_.size() ? lights_[index] : off;
}

} // namespace tlv
