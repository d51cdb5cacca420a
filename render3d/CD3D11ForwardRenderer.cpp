#include "render3d/CD3D11ForwardRenderer.hpp"

#include <algorithm>
#include <cmath>

#include "core/Format.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "render3d/CFullScreenTriangle.hpp"
#include "render3d/CMeshD3D11.hpp"
#include "render3d/DrawAreas.hpp"
#include "render3d/MeshInputLayout.hpp"
#include "render3d/MeshStateReplay.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

using C = ForwardCommandType;

float f(double d) { return static_cast<float>(d); }

// Fog modes 0, 1, 2 and 4 have variants of their own; any other mode is the squared exponential (3).
uint32 fogVariantIndex(int32 fogMode) {
  return fogMode == 0 || fogMode == 1 || fogMode == 2 || fogMode == 4 ? static_cast<uint32>(fogMode) : 3;
}

// The lights vertex program 5 computes: those up to the last one with a colour.
uint32 lightsInUse(const CD3D11ForwardRenderer::VSConstants& constants) {
  uint32 n = 0;
  for (uint32 k = 0; k < 4; ++k) {
    const Float4& diffuse = constants.lights[k].v[1];
    if (diffuse.x != 0 || diffuse.y != 0 || diffuse.z != 0) n = k + 1;
  }
  return n;
}

bool meshProgram(ForwardPS mode) { return mode == ForwardPS::Untextured || mode == ForwardPS::Textured; }

} // namespace

CD3D11ForwardRenderer::CD3D11ForwardRenderer() {
  vsBuffer_.init(sizeof(VSConstants));
  psBuffer_.init(sizeof(PSConstants));
}

CD3D11ForwardRenderer::~CD3D11ForwardRenderer() = default;

bool CD3D11ForwardRenderer::init() { return init(EngineRender3DServices()); }

bool CD3D11ForwardRenderer::init(const Render3DServices& services) {
  services_ = services;
  if (!services_.complete()) return false;
  ITalvoShader& shaders = *services_.shaders;

  using enum gpu::Format;
  using gpu::Number;
  meshLayout_ = MeshInputLayout(shaders.getBuiltinVS(MeshVS));
  if (meshLayout_.isEmpty()) return false;
  const Array<InputElementDesc> line = {
      {"POSITION", 0, Number(R32G32B32_Float), 0, 0, 0, 0},
      {"COLOR", 0, Number(R8G8B8A8_Unorm), 0, 12, 0, 0},
  };
  lineLayout_ = InputLayoutFor(line, shaders.getBuiltinVS(LineVS));
  if (lineLayout_.isEmpty()) return false;
  if (!instances_.create(*services_.device) || !lines_.create(*services_.device)) return false;
  for (uint32 i = 0; i < fogVariants_.size(); ++i)
    fogVariants_[i] = PixelShader(tlv::Format(u"/", FogVariantResource + i));
  for (uint32 i = 0; i < lightVariants_.size(); ++i)
    lightVariants_[i] = VertexShader(tlv::Format(u"/", LightVariantResource + i));
  resetList();
  // The default camera's matrices for the scene as it is now, before any resize or camera.
  const Size scene = services_.targets->sceneSize();
  if (scene.width > 0 && scene.height > 0) list_.setTargetSize(scene);
  return true;
}

const PixelShader& CD3D11ForwardRenderer::fogVariant(ForwardPS mode, int32 fogMode) const {
  static const PixelShader empty;
  if (!meshProgram(mode)) return empty;
  return fogVariants_[5 * static_cast<uint32>(mode) + fogVariantIndex(fogMode)];
}

const VertexShader& CD3D11ForwardRenderer::lightVariant(uint32 lights) const {
  static const VertexShader empty;
  return lights < lightVariants_.size() ? lightVariants_[lights] : empty;
}

void CD3D11ForwardRenderer::resetList() {
  list_.reset(services_.targets ? services_.targets->sceneSize() : Size{640, 480});
}

void CD3D11ForwardRenderer::clear() {
  resetList();
  instances_.reset();
  lines_.reset();
}

// The replay of a frame's list, one step per command type; the state it keeps lives for the one
// replay.
class CD3D11ForwardRenderer::Replay {
public:
  explicit Replay(CD3D11ForwardRenderer& r)
      : r_(r), s_(r.services_), list_(r.list_), context_(*s_.context), states_(s_, list_),
        coverage_(s_.triangle ? s_.triangle->drawCoverage() : DrawCoverage::None),
        stencilRef_(s_.depthStencil->stencilRef()), marking_(marksDrawn(coverage_, r.list_)),
        fogMode_(static_cast<int32>(r.psConstants_.fogType)) {}

  // Binds the buffers and the target, then runs the commands; the number of draws.
  int32 run() {
    begin();
    for (const ForwardCommand& c : list_.commands()) replay(c);
    if (marking_) s_.depthStencil->setStencilRef(stencilRef_);
    s_.targets->forwardDrawsMarked(marking_);
    if (coverage_ == DrawCoverage::None) s_.targets->markDrawnEverywhere();
    return draws_;
  }

private:
  // Every draw marks the pixels it passes in the 3D stencil (DrawnMark), so that the 3D image's
  // pass can skip the rest, which hold its clear: where the pass would use the marks, and not in
  // a frame whose states test or write the stencil themselves.
  static constexpr uint32 kMarkDrawn = 0x13813801;
  static bool marksDrawn(DrawCoverage coverage, const ForwardCommandList& list) {
    if (coverage != DrawCoverage::Marks) return false;
    for (const ForwardCommand& c : list.commands())
      if (c.type == C::DepthStencil && c.as<DepthStencilState>().stencilEnable() != 0) return false;
    return true;
  }

  void setDepthStencil(const DepthStencilState& state) {
    if (!marking_) {
      s_.depthStencil->set(state);
      return;
    }
    s_.depthStencil->set(DepthStencilState{state.depth, kMarkDrawn});
    s_.depthStencil->setStencilRef(D3D11RenderTarget::DrawnMark);
  }
  void setStencilRef(uint8 reference) {
    stencilRef_ = reference;
    if (!marking_) s_.depthStencil->setStencilRef(reference);
  }

  void begin() {
    s_.shaders->setConstantBuffer(ShaderStage::VS, 0, r_.vsBuffer_);
    s_.shaders->setConstantBuffer(ShaderStage::PS, 0, r_.psBuffer_);
    s_.targets->bindForwardTarget();
    r_.instances_.bind(context_);
    context_.iaSetPrimitiveTopology(gpu::Topology::TriangleList);
  }

  void replay(const ForwardCommand& c) {
    switch (c.type) {
    case C::Begin: break;
    case C::InstanceBatch: instancePosition_ = static_cast<uint32>(r_.instances_.upload(context_)); break;
    case C::LineBatch: uploadLines(); break;
    case C::Camera: useCamera(c.as<IndexRecord>().index); break;
    case C::Ambient:
      r_.vsConstants_.ambient = c.as<Float4>();
      uploadVS();
      break;
    case C::Light: setLight(c.as<LightRecord>()); break;
    case C::Fog: useFog(c.as<IndexRecord>().index); break;
    case C::InputLayout: bindLayout(c.as<ForwardLayout>()); break;
    case C::Mesh: bindMesh(c.as<ObjectRecord>().id); break;
    case C::Draw: draw(c.as<InstancedDrawRecord>()); break;
    case C::Lines: drawLines(c.as<DrawRecord>().indexCount); break;
    case C::BuiltinVS: useBuiltinVS(c.as<ForwardVS>()); break;
    case C::BuiltinPS: useBuiltinPS(c.as<ForwardPS>()); break;
    case C::CustomVS:
      meshVS_ = false;
      s_.shaders->setVS(c.as<ObjectRecord>().id);
      break;
    case C::CustomPS:
      pixel_ = ForwardPS::Custom;
      s_.shaders->setPS(c.as<ObjectRecord>().id);
      break;
    case C::Viewport: setViewport(c.as<Rect>()); break;
    case C::DepthStencil: setDepthStencil(c.as<DepthStencilState>()); break;
    case C::StencilRef: setStencilRef(c.as<uint8>()); break;
    default: states_.replay(c); break;
    }
  }

  void uploadVS() { r_.vsBuffer_.update(&r_.vsConstants_, sizeof r_.vsConstants_); }
  void uploadPS() { r_.psBuffer_.update(&r_.psConstants_, sizeof r_.psConstants_); }
  void uploadViewProjection() {
    r_.vsConstants_.viewProjection = camera_.viewProjectionMatrix(aspect_);
    uploadVS();
  }

  void uploadLines() {
    const auto [base, start] = r_.lines_.upload(context_);
    lineBaseVertex_ = base;
    lineIndexPosition_ = static_cast<uint32>(start);
  }

  void useCamera(uint32 index) {
    if (index < list_.cameras().size()) camera_ = list_.cameras()[index];
    uploadViewProjection();
    r_.psConstants_.cameraPosition = {f(camera_.eye.x), f(camera_.eye.y), f(camera_.eye.z)};
    uploadPS();
  }

  void setLight(const LightRecord& light) {
    if (light.slot < 4 && light.packed < list_.packedLights().size())
      r_.vsConstants_.lights[light.slot] = list_.packedLights()[light.packed];
    uploadVS();
    if (meshVS_) bindMeshVS();
  }

  void useFog(uint32 index) {
    if (index >= list_.fogs().size()) return;
    const Fog& fog = list_.fogs()[index];
    PSConstants& c = r_.psConstants_;
    c.fogType = static_cast<uint32>(fog.mode);
    c.fogParam = {f(fog.params[0]), f(fog.params[1]), f(fog.params[2]), f(fog.params[3])};
    c.fogColor = {f(std::pow(fog.color.r, 2.2)), f(std::pow(fog.color.g, 2.2)), f(std::pow(fog.color.b, 2.2)),
                  f(fog.color.a)};
    uploadPS();
    fogMode_ = fog.mode;
    if (meshProgram(pixel_)) bindMeshPS();
  }

  void bindLayout(ForwardLayout layout) {
    if (layout == ForwardLayout::Mesh) s_.layouts->bind(r_.meshLayout_);
    if (layout == ForwardLayout::Line) s_.layouts->bind(r_.lineLayout_);
  }

  void bindMesh(uint32 id) {
    s_.meshes->bindBuffers(id);
    boundMesh_ = id;
    meshBound_ = true;
  }

  void draw(const InstancedDrawRecord& d) {
    context_.drawIndexedInstanced(d.indexCount, d.instanceCount, d.startIndex, 0, instancePosition_);
    if (coverage_ != DrawCoverage::None) markArea(d.instanceCount);
    instancePosition_ += d.instanceCount;
    frameInstance_ += d.instanceCount;
    ++draws_;
  }

  // The window area of each instance of a mesh draw of the lit program; the whole image for any
  // other draw.
  void markArea(uint32 instances) {
    D3D11RenderTarget& t = *s_.targets;
    if (!meshVS_ || !meshBound_) {
      t.markDrawnEverywhere();
      return;
    }
    MarkInstanceAreas(t, s_.meshes->boundingBox(boundMesh_), r_.instances_, frameInstance_, instances,
                      r_.vsConstants_.viewProjection, t.viewport());
  }

  void drawLines(uint32 indexCount) {
    if (coverage_ != DrawCoverage::None) s_.targets->markDrawnEverywhere();
    r_.lines_.bind(context_);
    context_.iaSetPrimitiveTopology(gpu::Topology::LineList);
    context_.drawIndexed(indexCount, lineIndexPosition_, lineBaseVertex_);
    lineIndexPosition_ += indexCount;
    context_.iaSetPrimitiveTopology(gpu::Topology::TriangleList);
    r_.instances_.bind(context_);
    // The next draw of the same mesh records no mesh command: its buffers come back here.
    if (meshBound_) s_.meshes->bindBuffers(boundMesh_);
    ++draws_;
  }

  // The lit mesh program as the variant for the lights in use; the others as they are.
  void useBuiltinVS(ForwardVS mode) {
    meshVS_ = mode == ForwardVS::Lit;
    if (meshVS_)
      bindMeshVS();
    else if (mode == ForwardVS::Particle)
      s_.shaders->setBuiltinVS(ParticleVS);
    else if (mode == ForwardVS::Line)
      s_.shaders->setBuiltinVS(LineVS);
  }

  void bindMeshVS() {
    const VertexShader& variant = r_.lightVariant(lightsInUse(r_.vsConstants_));
    if (!variant.isEmpty())
      s_.shaders->setVS(variant.id());
    else
      s_.shaders->setBuiltinVS(MeshVS);
  }

  // The mesh programs as the variant for the fog mode in force; an undetermined mode binds nothing.
  void useBuiltinPS(ForwardPS mode) {
    if (meshProgram(mode)) {
      pixel_ = mode;
      bindMeshPS();
    } else if (mode == ForwardPS::Line) {
      pixel_ = mode;
      s_.shaders->setBuiltinPS(LinePS);
    }
  }

  void bindMeshPS() {
    const PixelShader& variant = r_.fogVariant(pixel_, fogMode_);
    if (!variant.isEmpty())
      s_.shaders->setPS(variant.id());
    else
      s_.shaders->setBuiltinPS(pixel_ == ForwardPS::Textured ? TexturedPS : UntexturedPS);
  }

  void setViewport(const Rect& v) {
    const double w = static_cast<uint32>(v.w), h = static_cast<uint32>(v.h);
    s_.targets->setViewport({static_cast<double>(v.x), static_cast<double>(v.y)}, {w, h});
    aspect_ = h != 0 ? w / h : 1.0;
    uploadViewProjection();
  }

  CD3D11ForwardRenderer& r_;
  const Render3DServices& s_;
  const ForwardCommandList& list_;
  gpu::Context& context_;
  MeshStateReplay<ForwardCommandType> states_;
  Camera camera_;
  double aspect_ = 1.0;
  uint32 instancePosition_ = 0;
  int32 lineBaseVertex_ = 0;
  uint32 lineIndexPosition_ = 0;
  uint32 boundMesh_ = 0;
  bool meshBound_ = false;
  // What the 3D image's pass uses of the draws' coverage; the stencil reference the frame's
  // commands set last, and whether the draws mark the stencil.
  DrawCoverage coverage_;
  uint8 stencilRef_;
  bool marking_;
  // The frame's instances the draws so far took.
  uint32 frameInstance_ = 0;
  // The built-in pixel program in force: a mesh program binds its fog variant when the fog changes.
  ForwardPS pixel_ = ForwardPS::Undetermined;
  int32 fogMode_;
  // Whether the lit mesh program is in force: it binds the variant for the lights when they change.
  bool meshVS_ = false;
  int32 draws_ = 0;
};

void CD3D11ForwardRenderer::flush() {
  const int32 draws = services_.complete() ? Replay(*this).run() : 0;
  clear();
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->addForwardDrawCalls(draws);
}

} // namespace tlv
