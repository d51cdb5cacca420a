#include "render3d/CD3D11ForwardRenderer.hpp"

#include <bit>
#include <cmath>
#include <span>

#include "core/Format.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "render3d/CMeshD3D11.hpp"
#include "render3d/MeshInputLayout.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

namespace C = ForwardCommand;

float asFloat(uint32 word) { return std::bit_cast<float>(word); }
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

} // namespace

CD3D11ForwardRenderer::CD3D11ForwardRenderer() {
  vsBuffer_.init(sizeof(VSConstants));
  psBuffer_.init(sizeof(PSConstants));
}

CD3D11ForwardRenderer::~CD3D11ForwardRenderer() = default;

bool CD3D11ForwardRenderer::init() {
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  ITalvoShader* shaders = TalvoEngine::GetShader();
  if (!graphics || !graphics->getDevice() || !shaders) return false;
  device_ = graphics->getDevice()->getDevice();
  context_ = graphics->getDevice()->getContext();
  if (!device_ || !context_) return false;

  using enum gpu::Format;
  using gpu::Number;
  meshLayout_ = MeshInputLayout(shaders->getBuiltinVS(MeshVS));
  if (meshLayout_.isEmpty()) return false;
  const Array<InputElementDesc> line = {
      {"POSITION", 0, Number(R32G32B32_Float), 0, 0, 0, 0},
      {"COLOR", 0, Number(R8G8B8A8_Unorm), 0, 12, 0, 0},
  };
  lineLayout_ = InputLayoutFor(line, shaders->getBuiltinVS(LineVS));
  if (lineLayout_.isEmpty()) return false;
  if (!instances_.create(*device_) || !lines_.create(*device_)) return false;
  for (uint32 i = 0; i < fogVariants_.size(); ++i) fogVariants_[i] = PixelShader(tlv::Format(u"/", 64830 + i));
  for (uint32 i = 0; i < lightVariants_.size(); ++i) lightVariants_[i] = VertexShader(tlv::Format(u"/", 64846 + i));
  resetList();
  return true;
}

const PixelShader& CD3D11ForwardRenderer::fogVariant(uint32 mode, int32 fogMode) const {
  static const PixelShader empty;
  return mode <= 1 ? fogVariants_[5 * mode + fogVariantIndex(fogMode)] : empty;
}

const VertexShader& CD3D11ForwardRenderer::lightVariant(uint32 lights) const {
  static const VertexShader empty;
  return lights < lightVariants_.size() ? lightVariants_[lights] : empty;
}

void CD3D11ForwardRenderer::resetList() {
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  const D3D11RenderTarget* targets = graphics ? graphics->getRenderTarget() : nullptr;
  list_.reset(targets ? targets->sceneSize() : Size{640, 480});
}

void CD3D11ForwardRenderer::clear() {
  resetList();
  instances_.reset();
  lines_.reset();
}

void CD3D11ForwardRenderer::flush() {
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  ITalvoShader* shaders = TalvoEngine::GetShader();
  ITalvoTexture* textures = TalvoEngine::GetTexture();
  ITalvoInputLayout* layouts = TalvoEngine::GetInputLayout();
  ITalvoMesh* meshes = TalvoEngine::GetMesh();
  D3D11RenderTarget* targets = graphics ? graphics->getRenderTarget() : nullptr;
  int32 drawCount = 0;
  if (context_ && graphics && shaders && textures && layouts && meshes && targets) {
    gpu::Context& context = *context_;
    shaders->setConstantBuffer(ShaderStage::VS, 0, vsBuffer_);
    shaders->setConstantBuffer(ShaderStage::PS, 0, psBuffer_);
    targets->bindForwardTarget();
    instances_.bind(context);
    context.iaSetPrimitiveTopology(gpu::Topology::TriangleList);

    Camera camera;
    double aspect = 1.0;
    uint32 instancePosition = 0;
    int32 lineBaseVertex = 0;
    uint32 lineIndexPosition = 0;
    uint32 boundMesh = 0;
    bool meshBound = false;
    size_t constantRecord = 0;
    // The built-in pixel mode in force (0 or 1 bind a fog variant), none after a custom program.
    uint32 builtinPS = 3;
    int32 fogMode = static_cast<int32>(psConstants_.fogType);
    const auto bindMeshPS = [&] {
      const PixelShader& variant = fogVariant(builtinPS, fogMode);
      if (!variant.isEmpty())
        shaders->setPS(variant.id());
      else
        shaders->setBuiltinPS(UntexturedPS + builtinPS);
    };
    // Whether the built-in lit mesh program is in force, which binds its variant for the lights.
    bool meshVS = false;
    const auto bindMeshVS = [&] {
      const VertexShader& variant = lightVariant(lightsInUse(vsConstants_));
      if (!variant.isEmpty())
        shaders->setVS(variant.id());
      else
        shaders->setBuiltinVS(MeshVS);
    };
    const auto uploadVS = [&] { vsBuffer_.update(&vsConstants_, sizeof vsConstants_); };
    const auto uploadPS = [&] { psBuffer_.update(&psConstants_, sizeof psConstants_); };
    const auto setViewProjection = [&] {
      vsConstants_.viewProjection = camera.viewProjectionMatrix(aspect);
      uploadVS();
    };

    for (const Render3DCommand& c : list_.commands()) {
      switch (c.type) {
      case C::Begin: break;
      case C::InstanceBatch: instancePosition = static_cast<uint32>(instances_.upload(context)); break;
      case C::LineBatch: {
        const auto [base, start] = lines_.upload(context);
        lineBaseVertex = base;
        lineIndexPosition = static_cast<uint32>(start);
        break;
      }
      case C::Camera:
        if (c.p0 < list_.cameras().size()) camera = list_.cameras()[c.p0];
        setViewProjection();
        psConstants_.cameraPosition = {f(camera.eye.x), f(camera.eye.y), f(camera.eye.z)};
        uploadPS();
        break;
      case C::Ambient:
        vsConstants_.ambient = {asFloat(c.p0), asFloat(c.p1), asFloat(c.p2), asFloat(c.p3)};
        uploadVS();
        break;
      case C::Light:
        if (c.p0 < 4 && c.p1 < list_.packedLights().size()) vsConstants_.lights[c.p0] = list_.packedLights()[c.p1];
        uploadVS();
        if (meshVS) bindMeshVS();
        break;
      case C::Fog: {
        if (c.p0 >= list_.fogs().size()) break;
        const Fog& fog = list_.fogs()[c.p0];
        psConstants_.fogType = static_cast<uint32>(fog.mode);
        psConstants_.fogParam = {f(fog.params[0]), f(fog.params[1]), f(fog.params[2]), f(fog.params[3])};
        psConstants_.fogColor = {f(std::pow(fog.color.r, 2.2)), f(std::pow(fog.color.g, 2.2)),
                                 f(std::pow(fog.color.b, 2.2)), f(fog.color.a)};
        uploadPS();
        fogMode = fog.mode;
        if (builtinPS <= 1) bindMeshPS();
        break;
      }
      case C::InputLayout:
        if (c.p0 == 1) layouts->bind(meshLayout_);
        if (c.p0 == 2) layouts->bind(lineLayout_);
        break;
      case C::Mesh:
        meshes->bindBuffers(c.p0);
        boundMesh = c.p0;
        meshBound = true;
        break;
      case C::Draw:
        context.drawIndexedInstanced(c.p1, c.p2, c.p0, 0, instancePosition);
        instancePosition += c.p2;
        ++drawCount;
        break;
      case C::Lines:
        lines_.bind(context);
        context.iaSetPrimitiveTopology(gpu::Topology::LineList);
        context.drawIndexed(c.p0, lineIndexPosition, lineBaseVertex);
        lineIndexPosition += c.p0;
        context.iaSetPrimitiveTopology(gpu::Topology::TriangleList);
        instances_.bind(context);
        // The next draw of the same mesh records no mesh command: its buffers come back here.
        if (meshBound) meshes->bindBuffers(boundMesh);
        ++drawCount;
        break;
      case C::Blend: graphics->getBlendState()->set(BlendState(c.p0)); break;
      case C::Rasterizer: graphics->getRasterizerState()->set(RasterizerState(c.p0, static_cast<int32>(c.p1))); break;
      case C::DepthStencil: graphics->getDepthStencilState()->set(DepthStencilState(c.p0, c.p1)); break;
      case C::StencilRef: graphics->getDepthStencilState()->setStencilRef(static_cast<uint8>(c.p0 & 0xFF)); break;
      case C::Scissor:
        graphics->getRasterizerState()->setScissorRect(Rect{static_cast<int32>(c.p0), static_cast<int32>(c.p1),
                                                            static_cast<int32>(c.p2), static_cast<int32>(c.p3)});
        break;
      case C::VSSampler: graphics->getSamplerState()->setVS(c.p2, SamplerState(c.p0, c.p1)); break;
      case C::PSSampler: graphics->getSamplerState()->setPS(c.p2, SamplerState(c.p0, c.p1)); break;
      case C::VSTexture: textures->setVS(c.p1, c.p0); break;
      case C::PSTexture: textures->setPS(c.p1, c.p0); break;
      case C::BuiltinVS:
        meshVS = c.p0 == 0;
        if (meshVS)
          bindMeshVS();
        else if (c.p0 <= 2)
          shaders->setBuiltinVS(MeshVS + c.p0);
        break;
      case C::BuiltinPS:
        if (c.p0 <= 1) {
          builtinPS = c.p0;
          bindMeshPS();
        } else if (c.p0 == 2) {
          builtinPS = 2;
          shaders->setBuiltinPS(LinePS);
        }
        break;
      case C::CustomVS:
        meshVS = false;
        shaders->setVS(c.p0);
        break;
      case C::CustomPS:
        builtinPS = 3;
        shaders->setPS(c.p0);
        break;
      case C::Constants: {
        if (constantRecord >= list_.constantBuffers().size()) break;
        ConstantBufferBase buffer = list_.constantBuffers()[constantRecord++];
        shaders->setConstantBuffer(c.p0 == 0 ? ShaderStage::VS : ShaderStage::PS, c.p1, buffer);
        if (uint64{c.p2} + c.p3 <= list_.constantData().size())
          buffer.update(list_.constantData().data() + c.p2, c.p3 * 16);
        break;
      }
      case C::Viewport: {
        const double w = c.p2, h = c.p3;
        targets->setViewport(
            {static_cast<double>(static_cast<int32>(c.p0)), static_cast<double>(static_cast<int32>(c.p1))}, {w, h});
        aspect = h != 0 ? w / h : 1.0;
        setViewProjection();
        break;
      }
      default: break;
      }
    }
  }
  clear();
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->addForwardDrawCalls(drawCount);
}

} // namespace tlv
