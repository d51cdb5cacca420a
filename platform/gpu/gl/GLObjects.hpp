#pragma once
// Internal to the OpenGL back end: its objects, shared state and context hosts.
#include <epoxy/gl.h>

#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/gpu/Backend.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/ShaderContainer.hpp"
#include "platform/gpu/Validation.hpp"

namespace tlv::gpu::gl {

struct GLFormat {
  GLenum internalFormat;
  GLenum pixelFormat;
  GLenum pixelType;
  GLint attribSize;
  GLenum attribType;
  bool attribNormalized;
  bool attribInteger;
};
const GLFormat* FindGLFormat(Format format);

// Where a context lives: an EGL display without surfaces, or an SDL window.
class ContextHost {
public:
  virtual ~ContextHost() = default;
  virtual bool makeCurrent() = 0;
  virtual void releaseCurrent() = 0;
  // The window the context draws for; null: headless.
  virtual void* window() const { return nullptr; }
  bool hasWindow() const { return window() != nullptr; }
  // Whether the window cannot be seen (hidden or minimised).
  virtual bool occluded() const { return false; }
  // Shows the window's back buffer; false when the context was lost.
  virtual bool swap() = 0;
  virtual void drawableSize(int& width, int& height) const = 0;
  virtual bool softwareDevice() const { return false; }
  // Whether the window's alpha reaches the screen (a visual with an alpha channel).
  virtual bool windowShowsAlpha() const { return true; }
  // Whether a swap waits for the display's refresh (a swap interval took); else the swap chain
  // paces every frame itself.
  virtual bool swapWaitsForDisplay() const { return false; }

  // The thread the context is current on; set by the hosts.
  std::atomic<std::thread::id> owner{};
  // True once the context went with the window's display (none for a host without one); any
  // thread.
  bool (*lost)() = nullptr;
};

// State every object of one device shares; outlives the device while objects remain.
struct Shared {
  using FboKey = std::array<uint64, RenderTargetSlots + 1>;
  struct FboKeyHash {
    size_t operator()(const FboKey& k) const noexcept {
      uint64 h = 1469598103934665603ull;
      for (uint64 v : k) h = (h ^ v) * 1099511628211ull;
      return static_cast<size_t>(h);
    }
  };

  bool alive = true;        // false once the device (and its context) is gone
  bool (*lost)() = nullptr; // the context's host's (ContextHost::lost)
  uint64 nextSerial = 1;
  std::unordered_map<FboKey, GLuint, FboKeyHash> fbos;

  uint64 serial() { return nextSerial++; }
  // GL calls may be made: the context lives. Once it went with the window's display nothing
  // touches it again; objects abandon their names.
  bool usable() const { return alive && !(lost && lost()); }
  // Deletes the framebuffers that attach the view.
  void forgetView(uint64 viewSerial);
  // Deletes every framebuffer, before the GL context that made them goes.
  void dropFramebuffers();
};

class GLTexture final : public Texture2D {
public:
  GLTexture(std::shared_ptr<Shared> shared, const Texture2DDesc& desc) : shared_(std::move(shared)), desc_(desc) {}
  ~GLTexture() override;
  const Texture2DDesc& desc() const override { return desc_; }

  std::shared_ptr<Shared> shared_;
  Texture2DDesc desc_;
  GLuint name = 0; // none for staging textures
  GLenum target = GL_TEXTURE_2D;
  std::vector<uint8> cpu; // staging and dynamic textures: every level, rows packed
  std::vector<size_t> levelOffset;
  std::vector<uint32> levelPitch;
  bool mapped = false;
  // Set by a clear of the whole texture, reset by anything that writes it otherwise: the
  // swap chain then gives the window the colour by a clear instead of a copy.
  bool uniform = false;
  float uniformColor[4] = {};
  // A depth or stencil clear still to be carried out (ClearFlag bits), at level pendingLevel: it
  // happens before anything can see the texture (a draw that tests depth or stencil with it
  // bound, a read as a shader resource, a copy or an update).
  uint32 pendingClear = 0;
  uint32 pendingLevel = 0;
  float pendingDepth = 0;
  uint8 pendingStencil = 0;
  // A whole clear to uniformColor still to be carried out, before anything draws into the
  // texture or sees it; the swap chain shows such a buffer by a clear of the window alone.
  bool pendingColor = false;
  // The swap chain's buffer, while draws may go straight into the window's back buffer.
  bool windowBacked = false;
  // The window's back buffer holds the newest content, and the texture does not.
  bool inWindow = false;
  // The window's back buffer holds the same content as the texture.
  bool windowCopy = false;
};

class GLBuffer final : public Buffer {
public:
  GLBuffer(std::shared_ptr<Shared> shared, const BufferDesc& desc) : shared_(std::move(shared)), desc_(desc) {}
  ~GLBuffer() override;
  const BufferDesc& desc() const override { return desc_; }

  std::shared_ptr<Shared> shared_;
  BufferDesc desc_;
  GLuint name = 0;        // none for staging buffers
  std::vector<uint8> cpu; // staging buffers
  bool mapped = false;
};

template <class Base, class Desc>
class GLView final : public Base {
public:
  GLView(std::shared_ptr<Shared> shared, Ref<GLTexture> texture, const Desc& desc)
      : shared_(std::move(shared)), texture(std::move(texture)), desc_(desc), serial(shared_->serial()) {}
  ~GLView() override {
    if (shared_->usable()) {
      shared_->forgetView(serial);
      if (viewName) glDeleteTextures(1, &viewName);
    }
  }
  Ref<Resource> resource() const override { return texture; }
  const Desc& desc() const override { return desc_; }

  std::shared_ptr<Shared> shared_;
  Ref<GLTexture> texture;
  Desc desc_;
  uint64 serial;
  GLuint viewName = 0; // a texture view when the view's format reinterprets the texture's
  GLuint bindName() const { return viewName ? viewName : texture->name; }
};

using GLRenderTargetView = GLView<RenderTargetView, RenderTargetViewDesc>;
using GLDepthStencilView = GLView<DepthStencilView, DepthStencilViewDesc>;
using GLShaderResourceView = GLView<ShaderResourceView, ShaderResourceViewDesc>;

template <class Base>
class GLShader final : public Base {
public:
  GLShader(std::shared_ptr<Shared> shared, GLuint program, ShaderContainer info)
      : shared_(std::move(shared)), program(program), info(std::move(info)) {}
  ~GLShader() override {
    if (shared_->usable()) glDeleteProgram(program);
  }
  std::shared_ptr<Shared> shared_;
  GLuint program;
  ShaderContainer info;
  // Reads window positions or screen-space derivatives, which a flipped target would mirror.
  bool readsWindowPosition = false;
  // Reads the primitive's number, which starts again at each draw.
  bool readsPrimitiveId = false;
};
using GLVertexShader = GLShader<VertexShader>;
using GLPixelShader = GLShader<PixelShader>;

class GLInputLayout final : public InputLayout {
public:
  GLInputLayout(std::shared_ptr<Shared> shared, GLuint vao, std::vector<VertexAttribute> attributes)
      : shared_(std::move(shared)), vao(vao), attributes(std::move(attributes)) {}
  ~GLInputLayout() override {
    if (shared_->usable()) glDeleteVertexArrays(1, &vao);
  }
  std::shared_ptr<Shared> shared_;
  GLuint vao;
  std::vector<VertexAttribute> attributes;
};

// Blend, rasterizer and depth-stencil states are applied from their descriptions at draw time.
using GLBlendState = DescribedState<BlendState, BlendDesc>;
using GLRasterizerState = DescribedState<RasterizerState, RasterizerDesc>;
using GLDepthStencilState = DescribedState<DepthStencilState, DepthStencilDesc>;

class GLSamplerState final : public SamplerState {
public:
  GLSamplerState(std::shared_ptr<Shared> shared, GLuint name, const SamplerDesc& desc)
      : shared_(std::move(shared)), name(name), desc_(desc) {}
  ~GLSamplerState() override {
    if (shared_->usable()) glDeleteSamplers(1, &name);
  }
  const SamplerDesc& desc() const override { return desc_; }
  std::shared_ptr<Shared> shared_;
  GLuint name;
  SamplerDesc desc_;
};

class GLAdapter final : public Adapter {
public:
  GLAdapter(AdapterDesc desc, void* eglDevice, bool software, bool hasOutput)
      : desc_(std::move(desc)), eglDevice(eglDevice), software(software), hasOutput(hasOutput) {}
  Result getDesc(AdapterDesc* desc) const override;
  Result enumOutputs(uint32 index, Ref<Output>* output) override;

  AdapterDesc desc_;
  void* eglDevice; // EGLDeviceEXT, or null for the default display
  bool software;
  bool hasOutput;
};

class GLDevice;

class GLContext final : public Context {
public:
  GLContext(GLDevice& device, std::shared_ptr<Shared> shared);
  ~GLContext() override;
  // The context's own GL objects, made on the current GL context; dropped (with every binding)
  // before that context goes, made again on the next.
  void makeNames();
  void dropNames();

  void iaSetInputLayout(const Ref<InputLayout>& layout) override;
  void iaSetVertexBuffers(uint32 startSlot, uint32 count, const Ref<Buffer>* buffers, const uint32* strides,
                          const uint32* offsets) override;
  void iaSetIndexBuffer(const Ref<Buffer>& buffer, Format format, uint32 offset) override;
  void iaSetPrimitiveTopology(Topology topology) override;
  void vsSetShader(const Ref<VertexShader>& shader) override;
  void psSetShader(const Ref<PixelShader>& shader) override;
  void vsSetConstantBuffers(uint32 startSlot, uint32 count, const Ref<Buffer>* buffers) override;
  void psSetConstantBuffers(uint32 startSlot, uint32 count, const Ref<Buffer>* buffers) override;
  void vsSetShaderResources(uint32 startSlot, uint32 count, const Ref<ShaderResourceView>* views) override;
  void psSetShaderResources(uint32 startSlot, uint32 count, const Ref<ShaderResourceView>* views) override;
  void vsSetSamplers(uint32 startSlot, uint32 count, const Ref<SamplerState>* samplers) override;
  void psSetSamplers(uint32 startSlot, uint32 count, const Ref<SamplerState>* samplers) override;
  void omSetRenderTargets(uint32 count, const Ref<RenderTargetView>* views,
                          const Ref<DepthStencilView>& depthStencil) override;
  void omSetBlendState(const Ref<BlendState>& state, const float* factor, uint32 sampleMask) override;
  void omSetDepthStencilState(const Ref<DepthStencilState>& state, uint32 stencilRef) override;
  void rsSetState(const Ref<RasterizerState>& state) override;
  void rsSetViewports(uint32 count, const Viewport* viewports) override;
  void rsSetScissorRects(uint32 count, const ScissorRect* rects) override;
  void clearRenderTargetView(const Ref<RenderTargetView>& view, const float color[4]) override;
  void clearDepthStencilView(const Ref<DepthStencilView>& view, uint32 clearFlags, float depth, uint8 stencil) override;
  bool clearColorRects(const Ref<RenderTargetView>& view, const float color[4], const ScissorRect* rects,
                       uint32 count) override;
  bool clearDepthStencilRects(const Ref<DepthStencilView>& view, uint32 clearFlags, float depth, uint8 stencil,
                              const ScissorRect* rects, uint32 count) override;
  void draw(uint32 vertexCount, uint32 startVertex) override;
  void drawIndexed(uint32 indexCount, uint32 startIndex, int32 baseVertex) override;
  void drawInstanced(uint32 vertexCountPerInstance, uint32 instanceCount, uint32 startVertex,
                     uint32 startInstance) override;
  void drawIndexedInstanced(uint32 indexCountPerInstance, uint32 instanceCount, uint32 startIndex, int32 baseVertex,
                            uint32 startInstance) override;
  Result map(Resource* resource, uint32 subresource, MapType type, uint32 flags, MappedSubresource* mapped) override;
  void unmap(Resource* resource, uint32 subresource) override;
  void updateSubresource(Resource* resource, uint32 subresource, const Box* box, const void* data, uint32 rowPitch,
                         uint32 depthPitch) override;
  void copyResource(Resource* destination, Resource* source) override;
  void copySubresourceRegion(Resource* destination, uint32 destinationSubresource, uint32 x, uint32 y, uint32 z,
                             Resource* source, uint32 sourceSubresource, const Box* sourceBox) override;
  void flush() override;

  // Called by the swap chain after it used the window's framebuffer.
  void invalidateGlobalState();
  // Carries out the texture's pending colour, depth or stencil clear, and brings back content
  // left in the window's back buffer (before the texture is read or written otherwise).
  void clearPending(GLTexture& texture);
  // Copies between a window-backed texture and the window's back buffer, rows flipped.
  void copyWindow(GLTexture& texture, bool toWindow);
  // Makes the texture (or none) the one whose content the window's back buffer may hold: the
  // texture that held it before takes its content back.
  void takeWindow(const Ref<GLTexture>& texture);
  // Drops every binding (device shutdown).
  void releaseAll();

private:
  struct Stage {
    Ref<ShaderResourceView> views[ShaderResourceSlots];
    Ref<SamplerState> samplers[SamplerSlots];
    Ref<Buffer> constantBuffers[ConstantBufferSlots];
  };

  bool prepareDraw();
  uint32 rectanglePiece(bool indexed, uint32 instances) const;
  void clearPendingSeenByDraw();
  void applyTargets();
  void applyProgram();
  void applyBlend();
  void applyRasterizer();
  void applyDepthStencil();
  void applyResources();
  void applyInput();
  void applyViewports();
  // The back buffer the draw can go into straight, in the window; null when it goes to an FBO.
  GLTexture* windowTarget() const;
  void useWindow(bool window);
  // GL_FRAMEBUFFER_SRGB, set only when it changes.
  void srgbWrites(bool on);
  GLuint framebufferFor(const Ref<RenderTargetView>* views, uint32 count, const Ref<DepthStencilView>& dsv);
  // How a scissored clear of `format` to these values (colour, or depth and stencil) stores the
  // bytes a whole clear stores, tried once per format and value on a 2 x 1 texture: as it is, or
  // (a driver may draw it, encoding sRGB its own way) for sRGB the whole clear's bytes written
  // without encoding; None where neither does.
  enum class ScissoredClear : uint8 { None, Encoded, Stored };
  struct ScissoredClearCheck {
    Format format = Format::Unknown;
    bool depthStencil = false;
    float values[4] = {};
    uint8 stencil = 0;
    ScissoredClear kind = ScissoredClear::None;
    float stored[4] = {}; // Stored: the whole clear's bytes as unorm values
  };
  const ScissoredClearCheck& scissoredClear(Format format, bool depthStencil, const float values[4], uint8 stencil);
  // `clear` once for each rectangle, the scissor test set to it: rows from the top (an FBO's),
  // or, given the window's height, from the bottom.
  template <class Clear>
  void scissored(const ScissorRect* rects, uint32 count, const Clear& clear, GLint windowHeight = 0);
  void copyLevel(GLTexture& dst, uint32 dstLevel, uint32 x, uint32 y, GLTexture& src, uint32 srcLevel, const Box& box);

  GLDevice& device_;
  std::shared_ptr<Shared> shared_;
  GLuint pipeline_ = 0;
  GLuint emptyVao_ = 0;
  GLuint defaultSampler_ = 0;
  GLuint clearFbo_ = 0;             // attaches a texture whose pending clear is carried out
  GLuint colorClearFbo_ = 0;        // the same for a pending colour clear
  float edgeNudge_ = 1.0f / 256.0f; // one sub-pixel step of the rasteriser
  ScissoredClearCheck scissoredChecks_[16];
  uint32 scissoredCheckCount_ = 0;

  Ref<InputLayout> layout_;
  Ref<Buffer> vertexBuffers_[VertexBufferSlots];
  uint32 strides_[VertexBufferSlots] = {};
  uint32 offsets_[VertexBufferSlots] = {};
  Ref<Buffer> indexBuffer_;
  Format indexFormat_ = Format::R16_Uint;
  uint32 indexOffset_ = 0;
  Topology topology_ = Topology::Undefined;
  Ref<VertexShader> vs_;
  Ref<PixelShader> ps_;
  Stage stages_[2];
  Ref<RenderTargetView> rtvs_[RenderTargetSlots];
  uint32 rtvCount_ = 0;
  Ref<DepthStencilView> dsv_;
  Ref<BlendState> blend_;
  float blendFactor_[4] = {1, 1, 1, 1};
  uint32 sampleMask_ = 0xFFFFFFFF;
  Ref<DepthStencilState> depthStencil_;
  uint32 stencilRef_ = 0;
  Ref<RasterizerState> rasterizer_;
  Viewport viewports_[ViewportSlots] = {};
  uint32 viewportCount_ = 0;
  ScissorRect scissors_[ViewportSlots] = {};
  uint32 scissorCount_ = 0;
  bool window_ = false;     // draws go to the window's back buffer, rows bottom-up
  uint32 windowHeight_ = 0; // the height of the texture standing for it
  bool framebufferSrgb_ = true;
  std::weak_ptr<GLTexture> windowHolder_;

  bool dirtyViewports_ = true;
  bool dirtyTargets_ = true, dirtyProgram_ = true, dirtyBlend_ = true, dirtyRasterizer_ = true, dirtyDepth_ = true,
       dirtyResources_ = true, dirtyInput_ = true;
};

class GLDevice final : public Device {
public:
  GLDevice(std::unique_ptr<ContextHost> host, Ref<GLAdapter> adapter, FeatureLevel level);
  ~GLDevice() override;

  Result createShaderResourceView(const Ref<Resource>& resource, const ShaderResourceViewDesc* desc,
                                  Ref<ShaderResourceView>* view) override;
  Result createVertexShader(const void* bytecode, size_t size, Ref<VertexShader>* shader) override;
  Result createPixelShader(const void* bytecode, size_t size, Ref<PixelShader>* shader) override;
  Result checkMultisampleQualityLevels(Format format, uint32 sampleCount, uint32* levels) override;
  FeatureLevel featureLevel() const override { return level_; }
  Context& immediateContext() override { return *context_; }
  Result getAdapter(Ref<Adapter>* adapter) override;
  bool makeCurrent() override {
    const bool ok = host_->makeCurrent();
    if (ok) host_->owner = std::this_thread::get_id();
    return ok;
  }
  void releaseCurrent() override {
    host_->releaseCurrent();
    host_->owner = std::thread::id();
  }

  ContextHost& host() { return *host_; }
  // Debug builds check that GL calls come from the thread holding the context (a lost context
  // is held by none).
  void checkThread() const {
    assert((!usable() || host_->owner.load() == std::this_thread::get_id()) && "GPU call off the context's thread");
  }
  // Whether GL calls may be made (Shared::usable); every call is left out once not.
  bool usable() const { return shared_->usable(); }
  GLContext& context() { return *context_; }
  const std::shared_ptr<Shared>& shared() const { return shared_; }
  Result makeTexture(const Texture2DDesc& desc, const SubresourceData* initialData, Ref<GLTexture>* texture);
  // Moves the device onto the window's GL context; refused (InvalidCall) while any object of
  // the device's making lives, since the two contexts share none. Unsupported when the window's
  // context cannot be made; the device then stays on a headless one.
  Result moveOntoWindow(void* window);

private:
  Result makeTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData, Ref<Texture2D>* texture) override;
  Result makeBuffer(const BufferDesc& desc, const SubresourceData* initialData, Ref<Buffer>* buffer) override;
  Result makeRenderTargetView(const Ref<Texture2D>& texture, const RenderTargetViewDesc& desc,
                              Ref<RenderTargetView>* view) override;
  Result makeDepthStencilView(const Ref<Texture2D>& texture, const DepthStencilViewDesc& desc,
                              Ref<DepthStencilView>* view) override;
  Result makeInputLayout(uint32 elementCount, std::vector<VertexAttribute> attributes,
                         Ref<InputLayout>* layout) override;
  Result makeBlendState(const BlendDesc& desc, Ref<BlendState>* state) override;
  Result makeRasterizerState(const RasterizerDesc& desc, Ref<RasterizerState>* state) override;
  Result makeDepthStencilState(const DepthStencilDesc& desc, Ref<DepthStencilState>* state) override;
  Result makeSamplerState(const SamplerDesc& desc, Ref<SamplerState>* state) override;
  Result createShader(const void* bytecode, size_t size, ShaderStage stage, GLuint* program, ShaderContainer* info);

  std::unique_ptr<ContextHost> host_;
  Ref<GLAdapter> adapter_;
  FeatureLevel level_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<GLContext> context_;
};

// When a paced frame ends: frames end on a grid one period apart, as a display's refreshes come.
// A frame done before the grid point after the previous end waits for it; a later one ends at
// once and starts the grid again from there. A sleep that overshoots its grid point so takes
// nothing from the frames after it.
std::chrono::steady_clock::time_point PacedFrameEnd(std::chrono::steady_clock::time_point previousEnd,
                                                    std::chrono::steady_clock::time_point now,
                                                    std::chrono::steady_clock::duration period);

class GLSwapChain final : public SwapChain {
public:
  GLSwapChain(Ref<GLDevice> device, const SwapChainDesc& desc, Ref<GLTexture> buffer);
  ~GLSwapChain() override;
  Result getBuffer(uint32 index, Ref<Texture2D>* buffer) override;
  Result present(uint32 syncInterval, uint32 flags) override;
  Result resizeBuffers(uint32 bufferCount, uint32 width, uint32 height, Format format, uint32 flags) override;
  Result resizeTarget(uint32 width, uint32 height) override;
  Result setFullscreenState(bool fullscreen) override;
  const SwapChainDesc& desc() const override { return desc_; }
  void setPacing(bool enabled) override { pacing_ = enabled; }
  bool canShowOpaque() const override { return true; }
  void setOpaque(bool opaque) override { opaque_ = opaque; }
  bool drawsIntoWindow() const override { return buffer_->windowBacked; }
  void setReadBack(bool on) override;

private:
  void pace();
  // Whether draws into the buffer can go straight into the window (asked once, at creation).
  bool windowTakesDraws();
  // Lets draws go into the window while the buffer has the window's size and is not to be read back.
  void followWindow();
  // Alpha one in the window, where the window has alpha bits at all.
  void makeWindowOpaque();

  Ref<GLDevice> device_;
  SwapChainDesc desc_;
  Ref<GLTexture> buffer_;
  GLuint readFbo_ = 0;
  bool pacing_ = true;
  bool opaque_ = false;
  bool direct_ = false;
  bool readBack_ = false;
  GLint windowAlphaBits_ = -1;                        // asked once
  std::chrono::steady_clock::time_point presented_{}; // the end of the previous present, on the grid
};

// The GL compare function of a comparison.
GLenum CompareFunc(Comparison comparison);

// Context hosts (GLHosts.cpp). LibraryLoads: EGL answers at all.
bool LibraryLoads();
std::unique_ptr<ContextHost> CreateEglHost(void* eglDevice, bool software, String* error);
// The context of an SDL window made for OpenGL, on an X connection of its own.
std::unique_ptr<ContextHost> CreateWindowHost(void* sdlWindow, bool software, String* error);
// A host with no context, for a device that lost its own.
std::unique_ptr<ContextHost> CreateLostHost();
// Whether windows can be shown: the window layer has a display open.
bool DisplayAvailable();
std::vector<Ref<GLAdapter>> EnumerateEglAdapters();

} // namespace tlv::gpu::gl
