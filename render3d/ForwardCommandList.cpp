/*
 * Records a frame of 3D drawing as commands to be replayed later. reset writes out the states that
 * persist, and the setters append changes after it. A draw first claims room in the instance or
 * line buffer, then records the layout, mesh, texture and shader modes it needs, and last the draw
 * itself. Since that room is handed out consecutively, a mesh or line draw that directly continues
 * the previous one only raises the count in the last command. Cameras, fogs and packed lights sit
 * in arrays and commands name them by index, so entries must stay in place until the next reset.
 */
#include "render3d/ForwardCommandList.hpp"

#include <algorithm>
#include <cmath>

namespace tlv {

namespace {

using C = ForwardCommandType;

float f(double d) { return static_cast<float>(d); }

template <class Mode>
constexpr int32 number(Mode mode) {
  return static_cast<int32>(mode);
}

// Converts a colour to the form the commands and instances carry; getAmbientColor undoes it with
// gamma(2.2).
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
    : MeshStateRecorder({BlendState::Default, DepthStencilState::Default3D, number(ForwardVS::Custom),
                         number(ForwardVS::Undetermined), number(ForwardPS::Custom), number(ForwardPS::Undetermined)}),
      instances_(instances), lines_(lines) {
  // Slot 0 is set in both forms: lights_ answers getLight, currentLights_ is what reset records.
  // The other slots keep type 0, which packs to zeros.
  lights_[0] = defaultLight();
  currentLights_[0] = pack(defaultLight());
  // The default ambient colour is 0.1 per channel before conversion, about 0.0063 after it.
  const float a = f(std::pow(0.1, 2.2));
  ambient_ = {a, a, a, 1.0f};
}

// v[0].w tells the kinds apart: 0 with a direction, 1 with a position. An off light is all zeros,
// and a type other than 0 and 1 is packed as a point light.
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
  // Copied out first, because assign replaces the array that back() refers to. The last camera
  // thus becomes entry 0 of the new frame, and the fog below is carried over in the same way.
  const Camera camera = cameras_.empty() ? Camera{} : cameras_.back();
  cameras_.assign(1, camera);
  record(C::Camera, IndexRecord{0});
  const Fog fog = fogs_.empty() ? Fog{} : fogs_.back();
  fogs_.assign(1, fog);
  record(C::Fog, IndexRecord{0});
  record(C::Ambient, ambient_);
  packedLights_.clear();
  for (uint32 i = 0; i < 4; ++i) {
    // Entries 0 to 3 match the slots here; the first setLight after a reset gets entry 4.
    packedLights_.push_back(currentLights_[i]);
    record(C::Light, LightRecord{i, i});
  }
  // Entry 0 stays the empty texture (and the empty mesh below): no new handle every frame.
  if (textures_.empty())
    textures_.emplace_back();
  else
    textures_.erase(textures_.begin() + 1, textures_.end());
  recordStates();
  // No layout command is recorded here, so None makes the first draw record its own.
  layout_ = ForwardLayout::None;
  if (meshes_.empty())
    meshes_.emplace_back();
  else
    meshes_.erase(meshes_.begin() + 1, meshes_.end());
  meshId_ = 0;
  record(C::Mesh, ObjectRecord{0});
  constantData_.clear();
  constantBuffers_.clear();
  viewport_ = {0, 0, sceneSize.width, sceneSize.height};
  record(C::Viewport, viewport_);
  instances_.reset();
  lines_.reset();
  // Both buffers start with one batch already open, and allocate appends a command only for later
  // ones. These two commands keep the number of batch commands equal to the number of batches.
  record(C::InstanceBatch);
  record(C::LineBatch);
}

void ForwardCommandList::useLayout(ForwardLayout layout) {
  if (layout_ == layout) return;
  record(C::InputLayout, layout);
  layout_ = layout;
}

void ForwardCommandList::useMesh(const Mesh& mesh) {
  if (mesh.id() == meshId_) return;
  // The copy shares the handle, so the id stays valid for the recorded commands even if the caller
  // drops its mesh.
  meshes_.push_back(mesh);
  record(C::Mesh, ObjectRecord{mesh.id()});
  meshId_ = mesh.id();
}

// A custom shader takes precedence: while a mode is Custom, the built-in one is neither recorded
// nor stored, and that stage does not stop draws from merging.
bool ForwardCommandList::useShaders(ForwardVS vs, ForwardPS ps) {
  bool recorded = false;
  if (number(vs) != vsMode_ && vsMode_ != number(ForwardVS::Custom)) {
    record(C::BuiltinVS, vs);
    vsMode_ = number(vs);
    recorded = true;
  }
  if (number(ps) != psMode_ && psMode_ != number(ForwardPS::Custom)) {
    record(C::BuiltinPS, ps);
    psMode_ = number(ps);
    recorded = true;
  }
  return recorded;
}

void ForwardCommandList::recordDraw(uint32 start, uint32 count, ForwardVS vs, ForwardPS ps) {
  const bool changed = useShaders(vs, ps);
  // Merging is possible only when the last command is the draw itself, since a state change or a
  // new InstanceBatch would stand after it. Three equal drawMesh calls in a row give one Draw with
  // an instanceCount of 3.
  if (!changed && !commands_.empty() && commands_.back().type == C::Draw) {
    ForwardCommand& last = commands_.back();
    InstancedDrawRecord draw = last.as<InstancedDrawRecord>();
    if (draw.startIndex == start && draw.indexCount == count) {
      ++draw.instanceCount;
      last = ForwardCommand::Make(C::Draw, draw);
      return;
    }
  }
  record(C::Draw, InstancedDrawRecord{start, count, 1});
}

void ForwardCommandList::drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount,
                                  const Optional<Texture>& texture, const Mat4x4& world, const ColorF& color) {
  const uint32 n = mesh.indexCount();
  if (startIndex >= n) return;
  // With 36 indices, a start of 30 and a count of 100, 6 are drawn. The check above keeps the
  // subtraction from wrapping and also drops meshes with no indices.
  indexCount = std::min(indexCount, n - startIndex);
  Mat4x4* matrix = nullptr;
  Float4* colour = nullptr;
  // Allocating before any state is recorded leaves the list untouched on failure and puts a new
  // InstanceBatch ahead of the draw that uses it. The pointers must be filled at once, as a later
  // allocate may move the arrays.
  if (!instances_.allocate(1, commands_, &matrix, &colour)) return;
  *matrix = world;
  *colour = linear(color);
  useLayout(ForwardLayout::Mesh);
  useMesh(mesh);
  if (texture) setTexture(1, 0, *texture);
  recordDraw(startIndex, indexCount, ForwardVS::Lit, texture ? ForwardPS::Textured : ForwardPS::Untextured);
}

void ForwardCommandList::drawLine(const Vec3& from, const Vec3& to, const std::pair<Color, Color>& colors) {
  LineVertex3D* v = nullptr;
  uint32* idx = nullptr;
  uint32 base = 0;
  if (!lines_.allocate(2, 2, commands_, &v, &idx, &base)) return;
  v[0] = {{f(from.x), f(from.y), f(from.z)}, colors.first};
  v[1] = {{f(to.x), f(to.y), f(to.z)}, colors.second};
  // Indices count from the first vertex of the batch, not of the frame.
  idx[0] = base;
  idx[1] = base + 1;
  useLayout(ForwardLayout::Line);
  const bool changed = useShaders(ForwardVS::Line, ForwardPS::Line);
  if (!changed && !commands_.empty() && commands_.back().type == C::Lines) {
    ForwardCommand& last = commands_.back();
    // The indices of successive lines are adjacent, so a second line turns a count of 2 into 4. A
    // LineBatch command in between prevents this.
    last = ForwardCommand::Make(C::Lines, DrawRecord{last.as<DrawRecord>().indexCount + 2});
    return;
  }
  record(C::Lines, DrawRecord{2});
}

void ForwardCommandList::drawParticles(const Mesh& mesh, const Array<Particle>& particles, uint32 offset, uint32 count,
                                       const Optional<Texture>& texture) {
  const auto m = static_cast<uint32>(particles.size());
  if (m == 0 || offset >= m) return;
  count = std::min(count, m - offset);
  // A mesh of fewer indices than a quad is drawn with the indices it has.
  const uint32 indices = std::min(ParticleIndices, mesh.indexCount());
  const Mat4x4 billboard = getCamera().billboardMatrix();
  const Float4 b0 = billboard.r[0], b1 = billboard.r[1], b2 = billboard.r[2];
  const ForwardPS ps = texture ? ForwardPS::Textured : ForwardPS::Untextured;
  // One draw per batch of instances: no draw is larger than the GPU's instance buffer.
  for (uint32 done = 0; done < count;) {
    // 100,000 particles become draws of 65,536 and 34,464. If a later chunk finds no room, the
    // chunks already recorded stay.
    const uint32 chunk = std::min(count - done, InstanceBuffer3D::BatchInstances);
    Mat4x4* matrix = nullptr;
    Float4* colour = nullptr;
    if (!instances_.allocate(chunk, commands_, &matrix, &colour)) return;
    for (uint32 k = 0; k < chunk; ++k) {
      const Particle& p = particles[offset + done + k];
      // The first two billboard rows are scaled by width and height, the third is kept, and the
      // position becomes the translation row.
      matrix[k].r[0] = {p.size.x * b0.x, p.size.x * b0.y, p.size.x * b0.z, p.size.x * b0.w};
      matrix[k].r[1] = {p.size.y * b1.x, p.size.y * b1.y, p.size.y * b1.z, p.size.y * b1.w};
      matrix[k].r[2] = b2;
      matrix[k].r[3] = p.position;
      colour[k] = p.color;
    }
    useLayout(ForwardLayout::Mesh);
    useMesh(mesh);
    if (texture) setTexture(1, 0, *texture);
    useShaders(ForwardVS::Particle, ps);
    record(C::Draw, InstancedDrawRecord{0, indices, chunk});
    done += chunk;
  }
}

void ForwardCommandList::updateMatrices() {
  const Camera& c = getCamera();
  matrices_[0] = c.viewProjectionMatrix(aspect_);
  matrices_[1] = c.inverseViewProjectionMatrix(aspect_);
}

void ForwardCommandList::setTargetSize(const Size& size) {
  // Set before updateMatrices, which reads it; the matrices depend on both camera and aspect
  // ratio, so both setters refresh them.
  aspect_ = static_cast<double>(size.width) / static_cast<double>(size.height);
  const Rect full{0, 0, size.width, size.height};
  if (viewport_ != full) {
    record(C::Viewport, full);
    viewport_ = full;
  }
  updateMatrices();
}

void ForwardCommandList::setCamera(const Camera& camera) {
  cameras_.push_back(camera);
  record(C::Camera, IndexRecord{static_cast<uint32>(cameras_.size() - 1)});
  updateMatrices();
}

// The reference points into cameras_, so a later setCamera or reset may invalidate it.
const Camera& ForwardCommandList::getCamera() const {
  static const Camera byDefault;
  return cameras_.empty() ? byDefault : cameras_.back();
}

void ForwardCommandList::setViewport(const Rect& rect) {
  if (rect == viewport_) return;
  record(C::Viewport, rect);
  viewport_ = rect;
}

void ForwardCommandList::setFog(const Fog& fog) {
  fogs_.push_back(fog);
  record(C::Fog, IndexRecord{static_cast<uint32>(fogs_.size() - 1)});
}

const Fog& ForwardCommandList::getFog() const {
  static const Fog byDefault;
  return fogs_.empty() ? byDefault : fogs_.back();
}

void ForwardCommandList::setAmbientColor(const ColorF& color) {
  const Float4 l = linear(color);
  if (l == ambient_) return;
  ambient_ = l;
  record(C::Ambient, l);
}

ColorF ForwardCommandList::getAmbientColor() const {
  return ColorF(ambient_.x, ambient_.y, ambient_.z, ambient_.w).gamma(2.2);
}

void ForwardCommandList::setLight(uint32 index, const Light& light) {
  if (index >= lights_.size()) return;
  lights_[index] = light;
  const PackedLight packed = pack(light);
  // Appended rather than overwritten, because earlier Light commands still refer to the slot's
  // previous values by index.
  packedLights_.push_back(packed);
  record(C::Light, LightRecord{index, static_cast<uint32>(packedLights_.size() - 1)});
  currentLights_[index] = packed;
}

const Light& ForwardCommandList::getLight(uint32 index) const {
  static const Light off;
  return index < lights_.size() ? lights_[index] : off;
}

} // namespace tlv
