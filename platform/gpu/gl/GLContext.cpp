// The OpenGL back end: the immediate context. Setters record; draws apply what changed.
#include <algorithm>
#include <cstring>

#include "platform/gpu/Formats.hpp"
#include "platform/gpu/gl/GLObjects.hpp"

namespace tlv::gpu::gl {

namespace {

// Translates a factor for both the colour and the alpha half of glBlendFuncSeparatei. A colour
// enum in the alpha half is legal GL and takes the alpha component there, so the two halves need
// no separate tables. A value without a case acts as One.
GLenum blendFactor(Blend b) {
  switch (b) {
  case Blend::Zero: return GL_ZERO;
  case Blend::One: return GL_ONE;
  case Blend::SrcColor: return GL_SRC_COLOR;
  case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
  case Blend::SrcAlpha: return GL_SRC_ALPHA;
  case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
  case Blend::DestAlpha: return GL_DST_ALPHA;
  case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
  case Blend::DestColor: return GL_DST_COLOR;
  case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
  case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
  // The constant comes from omSetBlendState and reaches GL through glBlendColor in applyBlend. As
  // an alpha factor this enum reads the constant's alpha.
  case Blend::BlendFactor: return GL_CONSTANT_COLOR;
  case Blend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
  // The Src1 factors read the pixel shader's second colour output for the same target (dual-source
  // blending).
  case Blend::Src1Color: return GL_SRC1_COLOR;
  case Blend::InvSrc1Color: return GL_ONE_MINUS_SRC1_COLOR;
  case Blend::Src1Alpha: return GL_SRC1_ALPHA;
  case Blend::InvSrc1Alpha: return GL_ONE_MINUS_SRC1_ALPHA;
  default: return GL_ONE;
  }
}

GLenum blendOp(BlendOp op) {
  switch (op) {
  case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
  case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
  case BlendOp::Min: return GL_MIN;
  case BlendOp::Max: return GL_MAX;
  default: return GL_FUNC_ADD;
  }
}

// GL's plain and WRAP names are easy to swap: GL_INCR stops at the maximum and GL_INCR_WRAP goes
// round. With 8 stencil bits, 255 stays 255 under IncrSat and becomes 0 under Incr; likewise 0
// stays 0 under DecrSat and becomes 255 under Decr.
GLenum stencilOp(StencilOp op) {
  switch (op) {
  case StencilOp::Zero: return GL_ZERO;
  case StencilOp::Replace: return GL_REPLACE;
  case StencilOp::IncrSat: return GL_INCR;
  case StencilOp::DecrSat: return GL_DECR;
  case StencilOp::Invert: return GL_INVERT;
  case StencilOp::Incr: return GL_INCR_WRAP;
  case StencilOp::Decr: return GL_DECR_WRAP;
  default: return GL_KEEP;
  }
}

// A topology without a case draws as a triangle list. Undefined does not get this far, because
// prepareDraw refuses the draw first.
GLenum primitive(Topology t) {
  switch (t) {
  case Topology::PointList: return GL_POINTS;
  case Topology::LineList: return GL_LINES;
  case Topology::LineStrip: return GL_LINE_STRIP;
  case Topology::TriangleStrip: return GL_TRIANGLE_STRIP;
  default: return GL_TRIANGLES;
  }
}

// Stand for a null state object: the apply functions read these descriptions instead, so a null
// state and a default-constructed description behave alike.
const BlendDesc kDefaultBlend{};
const RasterizerDesc kDefaultRasterizer{};
const DepthStencilDesc kDefaultDepthStencil{};

// Writes a run of slots and tells whether any of them changed, so that setting the same objects
// again marks nothing dirty. Null `values` empties the run. Slots past the capacity are dropped:
// with capacity 16, start 14 and count 4 touch slots 14 and 15.
template <class T>
bool assignSlots(Ref<T>* slots, uint32 capacity, uint32 start, uint32 count, const Ref<T>* values) {
  bool changed = false;
  for (uint32 i = 0; i < count && start + i < capacity; ++i) {
    const Ref<T>& v = values ? values[i] : Ref<T>();
    if (slots[start + i] != v) {
      slots[start + i] = v;
      changed = true;
    }
  }
  return changed;
}

// Null for a null resource or one of another kind, so callers can use the result as the kind test.
// The static cast relies on kind() naming the concrete class.
GLTexture* asTexture(Resource* r) {
  return r && r->kind() == ResourceKind::Texture2D ? static_cast<GLTexture*>(r) : nullptr;
}
GLBuffer* asBuffer(Resource* r) { return r && r->kind() == ResourceKind::Buffer ? static_cast<GLBuffer*>(r) : nullptr; }

bool isSrgb(Format f) { return f == Format::R8G8B8A8_Unorm_SRGB; }
// The format a view writes: its own, or its texture's.
Format viewFormat(const GLRenderTargetView& v) {
  return v.desc().format == Format::Unknown ? v.texture->desc().format : v.desc().format;
}

} // namespace

// Creates GL names at once, so the device's GL context must be current on this thread by now.
GLContext::GLContext(GLDevice& device, std::shared_ptr<Shared> shared) : device_(device), shared_(std::move(shared)) {
  makeNames();
}

GLContext::~GLContext() { dropNames(); }

// Makes the objects that live as long as the context and are not tied to any bound state. It has
// to run again for a new GL context, since names belong to the context that made them.
void GLContext::makeNames() {
  glCreateProgramPipelines(1, &pipeline_);
  glBindProgramPipeline(pipeline_);
  // A program made current with glUseProgram takes precedence over a bound pipeline, so it must
  // stay 0 for the pipeline's stages to be used.
  glUseProgram(0);
  // The core profile refuses to draw without a vertex array object. This one serves draws with no
  // input layout, such as those that build vertices from the vertex number.
  glCreateVertexArrays(1, &emptyVao_);
  glCreateSamplers(1, &defaultSampler_);
  glCreateFramebuffers(1, &clearFbo_);
  // A framebuffer used for depth and stencil alone has no colour image to write or read, and its
  // buffers are set to match.
  glNamedFramebufferDrawBuffer(clearFbo_, GL_NONE);
  glNamedFramebufferReadBuffer(clearFbo_, GL_NONE);
  glCreateFramebuffers(1, &colorClearFbo_);
  // The sampler for texture units whose sampler slot is empty: linear filtering between and within
  // levels, clamped at the edges. applyResources binds it.
  glSamplerParameteri(defaultSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glSamplerParameteri(defaultSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(defaultSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(defaultSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  GLint subpixelBits = 8;
  glGetIntegerv(GL_SUBPIXEL_BITS, &subpixelBits);
  // The width of one sub-pixel step, which applyViewports adds as an offset: 8 bits give 1/256 of
  // a pixel. The clamp keeps the shift in range whatever the driver reports.
  edgeNudge_ = 1.0f / static_cast<float>(1 << std::clamp(subpixelBits, 1, 16));
}

// References go first, while the device can still be called, then the names. On an unusable device
// the GL calls are left out and the numbers are simply abandoned.
void GLContext::dropNames() {
  releaseAll();
  if (!device_.usable()) return;
  glDeleteFramebuffers(1, &colorClearFbo_);
  glDeleteFramebuffers(1, &clearFbo_);
  glDeleteSamplers(1, &defaultSampler_);
  glDeleteVertexArrays(1, &emptyVao_);
  glBindProgramPipeline(0);
  glDeleteProgramPipelines(1, &pipeline_);
}

// Drops each reference the context holds and returns it to the unbound state. Works on an unusable
// device too, where it changes the records without calling GL.
void GLContext::releaseAll() {
  // Unbound before the references go: GL keeps a deleted object alive while it is still attached
  // to something that is bound.
  if (device_.usable()) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBindVertexArray(0);
  }
  layout_.reset();
  for (auto& b : vertexBuffers_) b.reset();
  indexBuffer_.reset();
  vs_.reset();
  ps_.reset();
  for (Stage& s : stages_) {
    for (auto& v : s.views) v.reset();
    for (auto& v : s.samplers) v.reset();
    for (auto& v : s.constantBuffers) v.reset();
  }
  for (auto& v : rtvs_) v.reset();
  dsv_.reset();
  blend_.reset();
  depthStencil_.reset();
  rasterizer_.reset();
  windowHolder_.reset();
  if (device_.usable())
    useWindow(false);
  else
    window_ = false;
  // Nothing that GL still has set can be relied on to match the emptied records, so the next draw
  // applies each group again.
  dirtyViewports_ = dirtyTargets_ = dirtyProgram_ = dirtyBlend_ = dirtyRasterizer_ = dirtyDepth_ = dirtyResources_ =
      dirtyInput_ = true;
}

// To be called after other code has changed GL state behind the records. GL_FRAMEBUFFER_SRGB must
// be enabled when it is called: the record is set to true here without a GL call, and srgbWrites
// skips a change it believes already made. Targets, viewports, program and input are not marked,
// so such code must leave them as they were.
void GLContext::invalidateGlobalState() {
  dirtyRasterizer_ = dirtyBlend_ = dirtyDepth_ = true;
  framebufferSrgb_ = true;
}

void GLContext::iaSetInputLayout(const Ref<InputLayout>& layout) {
  layout_ = layout;
  dirtyInput_ = true;
}

// A null array means null buffers, or zeros for the strides and offsets. A stride of 0 makes GL
// read the same element for each vertex. Slots past the limit are ignored, and slots outside the
// run keep what they had.
void GLContext::iaSetVertexBuffers(uint32 startSlot, uint32 count, const Ref<Buffer>* buffers, const uint32* strides,
                                   const uint32* offsets) {
  for (uint32 i = 0; i < count && startSlot + i < VertexBufferSlots; ++i) {
    vertexBuffers_[startSlot + i] = buffers ? buffers[i] : nullptr;
    strides_[startSlot + i] = strides ? strides[i] : 0;
    offsets_[startSlot + i] = offsets ? offsets[i] : 0;
  }
  dirtyInput_ = true;
}

void GLContext::iaSetIndexBuffer(const Ref<Buffer>& buffer, Format format, uint32 offset) {
  indexBuffer_ = buffer;
  indexFormat_ = format;
  indexOffset_ = offset;
  dirtyInput_ = true;
}

// Needs no dirty flag: the topology is an argument of the GL draw call, read afresh by each draw.
void GLContext::iaSetPrimitiveTopology(Topology topology) { topology_ = topology; }

// The resources are marked as well as the program, because the shader's own tables decide which
// slots go to which GL bindings.
void GLContext::vsSetShader(const Ref<VertexShader>& shader) {
  if (vs_ == shader) return;
  vs_ = shader;
  dirtyProgram_ = dirtyResources_ = true;
}

void GLContext::psSetShader(const Ref<PixelShader>& shader) {
  if (ps_ == shader) return;
  ps_ = shader;
  // The blend depends on the shader too: applyBlend masks off the targets beyond the shader's
  // output count.
  dirtyProgram_ = dirtyResources_ = dirtyBlend_ = true;
}

void GLContext::vsSetConstantBuffers(uint32 startSlot, uint32 count, const Ref<Buffer>* buffers) {
  // Index 0 of stages_ is the vertex stage and index 1 the pixel stage; applyResources and
  // clearPendingSeenByDraw use the same order. The |= keeps a mark set by an earlier call when
  // this one changes nothing.
  dirtyResources_ |= assignSlots(stages_[0].constantBuffers, ConstantBufferSlots, startSlot, count, buffers);
}
void GLContext::psSetConstantBuffers(uint32 startSlot, uint32 count, const Ref<Buffer>* buffers) {
  dirtyResources_ |= assignSlots(stages_[1].constantBuffers, ConstantBufferSlots, startSlot, count, buffers);
}
void GLContext::vsSetShaderResources(uint32 startSlot, uint32 count, const Ref<ShaderResourceView>* views) {
  dirtyResources_ |= assignSlots(stages_[0].views, ShaderResourceSlots, startSlot, count, views);
}
void GLContext::psSetShaderResources(uint32 startSlot, uint32 count, const Ref<ShaderResourceView>* views) {
  dirtyResources_ |= assignSlots(stages_[1].views, ShaderResourceSlots, startSlot, count, views);
}
void GLContext::vsSetSamplers(uint32 startSlot, uint32 count, const Ref<SamplerState>* samplers) {
  dirtyResources_ |= assignSlots(stages_[0].samplers, SamplerSlots, startSlot, count, samplers);
}
void GLContext::psSetSamplers(uint32 startSlot, uint32 count, const Ref<SamplerState>* samplers) {
  dirtyResources_ |= assignSlots(stages_[1].samplers, SamplerSlots, startSlot, count, samplers);
}

// Replaces the whole set, not a run: going from four targets to one also empties slots 1 to 3. The
// blend is marked with the targets because applyBlend sets up just the slots that are bound at the
// time.
void GLContext::omSetRenderTargets(uint32 count, const Ref<RenderTargetView>* views,
                                   const Ref<DepthStencilView>& depthStencil) {
  count = std::min(count, RenderTargetSlots);
  for (uint32 i = 0; i < RenderTargetSlots; ++i) rtvs_[i] = i < count && views ? views[i] : nullptr;
  rtvCount_ = count;
  dsv_ = depthStencil;
  dirtyTargets_ = dirtyBlend_ = true;
}

void GLContext::omSetBlendState(const Ref<BlendState>& state, const float* factor, uint32 sampleMask) {
  blend_ = state;
  // No factor given means 1 in all four components.
  for (int i = 0; i < 4; ++i) blendFactor_[i] = factor ? factor[i] : 1.0f;
  sampleMask_ = sampleMask;
  dirtyBlend_ = true;
}

void GLContext::omSetDepthStencilState(const Ref<DepthStencilState>& state, uint32 stencilRef) {
  depthStencil_ = state;
  stencilRef_ = stencilRef;
  dirtyDepth_ = true;
}

void GLContext::rsSetState(const Ref<RasterizerState>& state) {
  rasterizer_ = state;
  dirtyRasterizer_ = true;
}

// The count never shrinks here: after three viewports, setting one replaces the first and leaves
// the other two in force. A null array changes nothing.
void GLContext::rsSetViewports(uint32 count, const Viewport* viewports) {
  if (!viewports) return;
  count = std::min(count, ViewportSlots);
  std::copy(viewports, viewports + count, viewports_);
  viewportCount_ = std::max(viewportCount_, count);
  dirtyViewports_ = true;
}

// Scissors share the viewports' dirty flag, as applyViewports turns both into rows of the current
// target.
void GLContext::rsSetScissorRects(uint32 count, const ScissorRect* rects) {
  if (!rects) return;
  count = std::min(count, ViewportSlots);
  std::copy(rects, rects + count, scissors_);
  scissorCount_ = std::max(scissorCount_, count);
  dirtyViewports_ = true;
}

// Must run after the window choice is settled, since it depends on window_ and windowHeight_.
// useWindow marks it dirty for that reason.
void GLContext::applyViewports() {
  // The window's rows run bottom-up: a rectangle's top row is counted from the bottom there.
  const auto rowOf = [&](float top, float height) {
    // In a window 720 high, a rectangle with top 10 and height 100 starts at row 720 - 10 - 100 =
    // 610, counted from the bottom. In a texture it starts at row 10.
    return window_ ? static_cast<float>(windowHeight_) - top - height : top;
  };
  for (uint32 i = 0; i < viewportCount_; ++i) {
    const Viewport& v = viewports_[i];
    // GL takes the tie of a horizontal edge through a pixel centre by its own orientation. One
    // sub-pixel step up the screen gives the top-left rule: a centre on a top edge is covered,
    // one on a bottom edge is not.
    glViewportIndexedf(i, v.topLeftX, rowOf(v.topLeftY, v.height) + (window_ ? edgeNudge_ : -edgeNudge_), v.width,
                       v.height);
    glDepthRangeIndexed(i, v.minDepth, v.maxDepth);
  }
  for (uint32 i = 0; i < scissorCount_; ++i) {
    const ScissorRect& r = scissors_[i];
    // A reversed rectangle becomes an empty one, which lets no pixel through; GL raises an error
    // for a negative size.
    const GLsizei w = std::max(r.right - r.left, 0), h = std::max(r.bottom - r.top, 0);
    glScissorIndexed(i, r.left, static_cast<GLint>(rowOf(static_cast<float>(r.top), static_cast<float>(h))), w, h);
  }
  dirtyViewports_ = false;
}

// Returns a cached framebuffer for this set of views, building it on first use. The cache sits in
// the shared state, and its entries are found by view serials, not GL names, because GL may hand
// out a deleted name again. Callers may bind or clear the result but must not change its
// attachments or delete it.
GLuint GLContext::framebufferFor(const Ref<RenderTargetView>* views, uint32 count, const Ref<DepthStencilView>& dsv) {
  // Zero marks an empty slot, so a real view's serial must not be 0. Slots from count up stay 0
  // too; a set padded with null views therefore finds the same framebuffer as the shorter one, and
  // both write the same targets.
  Shared::FboKey key{};
  for (uint32 i = 0; i < count; ++i) key[i] = views[i] ? static_cast<GLRenderTargetView*>(views[i].get())->serial : 0;
  key[RenderTargetSlots] = dsv ? static_cast<GLDepthStencilView*>(dsv.get())->serial : 0;
  auto it = shared_->fbos.find(key);
  if (it != shared_->fbos.end()) return it->second;
  GLuint fbo = 0;
  glCreateFramebuffers(1, &fbo);
  GLenum buffers[RenderTargetSlots];
  bool attached = false;
  for (uint32 i = 0; i < count; ++i) {
    buffers[i] = GL_NONE;
    if (!views[i]) continue;
    auto* v = static_cast<GLRenderTargetView*>(views[i].get());
    // A GL texture view numbers its levels from its own first one, so level 0 is right when the
    // view has a name of its own; otherwise the level is picked on the texture itself.
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0 + i, v->bindName(),
                              v->viewName ? 0 : static_cast<GLint>(v->desc().mipSlice));
    buffers[i] = GL_COLOR_ATTACHMENT0 + i;
    attached = true;
  }
  if (dsv) {
    auto* v = static_cast<GLDepthStencilView*>(dsv.get());
    // A format with stencil bits must go to the combined attachment point, or the stencil test
    // would find no stencil buffer.
    const FormatInfo* info = FindFormat(v->texture->desc().format);
    glNamedFramebufferTexture(fbo, info && info->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              v->texture->name, static_cast<GLint>(v->desc().mipSlice));
    attached = true;
  }
  if (count > 0)
    glNamedFramebufferDrawBuffers(fbo, static_cast<GLsizei>(count), buffers);
  else
    glNamedFramebufferDrawBuffer(fbo, GL_NONE);
  // GL calls a framebuffer without attachments incomplete unless it is given a default size. 1 by
  // 1 is enough to let such a draw run.
  if (!attached) {
    glNamedFramebufferParameteri(fbo, GL_FRAMEBUFFER_DEFAULT_WIDTH, 1);
    glNamedFramebufferParameteri(fbo, GL_FRAMEBUFFER_DEFAULT_HEIGHT, 1);
  }
  shared_->fbos.emplace(key, fbo);
  return fbo;
}

// Framebuffer 0 is the window. Only draws depend on this binding: the clears and blits in this
// class name their framebuffer directly and leave it alone.
void GLContext::applyTargets() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, window_ ? 0 : framebufferFor(rtvs_, rtvCount_, dsv_));
  dirtyTargets_ = false;
}

// Decides whether the coming draw can go straight into the window instead of the offscreen
// texture. That needs a window-backed texture in slot 0, no other colour target and no tested
// depth-stencil target. Null means drawing offscreen. It decides and changes nothing; prepareDraw
// acts on it.
GLTexture* GLContext::windowTarget() const {
  if (!rtvs_[0]) return nullptr;
  // A depth-stencil target that the draw does not test is no part of it.
  const DepthStencilDesc& d = depthStencil_ ? depthStencil_->desc() : kDefaultDepthStencil;
  if (dsv_ && (d.depthEnable || d.stencilEnable)) return nullptr;
  for (uint32 i = 1; i < rtvCount_; ++i)
    if (rtvs_[i]) return nullptr;
  GLTexture& t = *static_cast<GLRenderTargetView*>(rtvs_[0].get())->texture;
  if (!t.windowBacked) return nullptr;
  // The window's rows are numbered from the bottom, so a shader that reads its pixel position
  // would see the picture's rows mirrored.
  if (ps_ && static_cast<GLPixelShader*>(ps_.get())->readsWindowPosition) return nullptr;
  return &t;
}

// Switches between the window and offscreen textures. Apart from the clip origin, it marks what
// depends on the choice: the framebuffer binding, the viewport and scissor rows, and the
// depth-stencil state, which is off in the window.
void GLContext::useWindow(bool window) {
  if (window_ == window) return;
  window_ = window;
  // The window's rows run bottom-up, so the same picture turns the other way round there.
  glClipControl(window ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  dirtyTargets_ = dirtyViewports_ = dirtyDepth_ = true;
}

// The record must match GL, as an equal request returns without a call. Code that switches
// GL_FRAMEBUFFER_SRGB directly has to set framebufferSrgb_ as well, as copyWindow does.
void GLContext::srgbWrites(bool on) {
  if (framebufferSrgb_ == on) return;
  framebufferSrgb_ = on;
  on ? glEnable(GL_FRAMEBUFFER_SRGB) : glDisable(GL_FRAMEBUFFER_SRGB);
}

// Makes `texture` the one whose content the window may hold. The previous holder first gets its
// content back if the window has the newest version, and then loses its claim that the window
// matches it. A holder that no longer exists needs neither.
void GLContext::takeWindow(const Ref<GLTexture>& texture) {
  const Ref<GLTexture> holder = windowHolder_.lock();
  if (holder == texture) return;
  // The window's back buffer holds one texture's content at a time.
  if (holder) {
    if (holder->inWindow) clearPending(*holder);
    holder->windowCopy = false;
  }
  windowHolder_ = texture;
}

// Copies level 0 between texture and window, whole and unscaled. The target rectangle runs from h
// to 0, which turns the rows over: texture row 0 lands in window row h - 1. The flags inWindow and
// windowCopy are left to the caller.
void GLContext::copyWindow(GLTexture& texture, bool toWindow) {
  const auto w = static_cast<GLint>(texture.desc().width), h = static_cast<GLint>(texture.desc().height);
  glNamedFramebufferTexture(colorClearFbo_, GL_COLOR_ATTACHMENT0, texture.name, 0);
  // Blits obey sRGB encoding and the scissor. Both go off so that the stored values are copied
  // unchanged and the whole picture is covered.
  glDisable(GL_FRAMEBUFFER_SRGB);
  glDisable(GL_SCISSOR_TEST);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (toWindow) {
    glNamedFramebufferReadBuffer(colorClearFbo_, GL_COLOR_ATTACHMENT0);
    glBlitNamedFramebuffer(colorClearFbo_, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    glBlitNamedFramebuffer(0, colorClearFbo_, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  // Detached, because GL keeps a deleted texture's storage while a framebuffer still holds it.
  glNamedFramebufferTexture(colorClearFbo_, GL_COLOR_ATTACHMENT0, 0, 0);
  glEnable(GL_FRAMEBUFFER_SRGB);
  // The switch was thrown directly, past srgbWrites, so its record is brought back in line here.
  framebufferSrgb_ = true;
  dirtyRasterizer_ = dirtyBlend_ = true;
}

void GLContext::applyProgram() {
  // Program 0 empties a stage. The pipeline stays bound from makeNames on, so changing its stages
  // is enough.
  glUseProgramStages(pipeline_, GL_VERTEX_SHADER_BIT, vs_ ? static_cast<GLVertexShader*>(vs_.get())->program : 0);
  glUseProgramStages(pipeline_, GL_FRAGMENT_SHADER_BIT, ps_ ? static_cast<GLPixelShader*>(ps_.get())->program : 0);
  dirtyProgram_ = false;
}

// Combines three inputs: the blend state, the bound targets and the pixel shader's output count. A
// change to any of them has to set dirtyBlend_.
void GLContext::applyBlend() {
  const BlendDesc& d = blend_ ? blend_->desc() : kDefaultBlend;
  // Targets the pixel shader writes no output to keep their content, as without a shader.
  const uint32 outputs = ps_ ? static_cast<GLPixelShader*>(ps_.get())->info.outputCount : 0;
  // Only the bound slots: binding other targets marks the blend for application again.
  uint32 bound = 0;
  // One past the highest occupied slot, so gaps are included: targets in slots 0 and 2 give 3.
  for (uint32 i = 0; i < rtvCount_; ++i)
    if (rtvs_[i]) bound = i + 1;
  for (uint32 i = 0; i < bound; ++i) {
    // Without independent blending, slot 0's description holds for all targets.
    const RenderTargetBlendDesc& rt = d.independentBlendEnable ? d.renderTarget[i] : d.renderTarget[0];
    if (rt.blendEnable) {
      glEnablei(GL_BLEND, i);
      glBlendFuncSeparatei(i, blendFactor(rt.srcBlend), blendFactor(rt.destBlend), blendFactor(rt.srcBlendAlpha),
                           blendFactor(rt.destBlendAlpha));
      glBlendEquationSeparatei(i, blendOp(rt.blendOp), blendOp(rt.blendOpAlpha));
    } else {
      glDisablei(GL_BLEND, i);
    }
    // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha: 7 writes the colour and keeps the
    // target's alpha. With two shader outputs, a target in slot 2 gets mask 0.
    const uint8 mask = i < outputs ? rt.renderTargetWriteMask : 0;
    glColorMaski(i, (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
  }
  glBlendColor(blendFactor_[0], blendFactor_[1], blendFactor_[2], blendFactor_[3]);
  if (d.alphaToCoverageEnable)
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  else
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  // All bits set restricts nothing, so the mask is switched off. GL's first mask word covers
  // samples 0 to 31.
  if (sampleMask_ != 0xFFFFFFFFu) {
    glEnable(GL_SAMPLE_MASK);
    glSampleMaski(0, sampleMask_);
  } else {
    glDisable(GL_SAMPLE_MASK);
  }
  dirtyBlend_ = false;
}

// Also the place where the scissor test returns to the state asked for; clears and copies switch
// it off and set dirtyRasterizer_ to bring it back.
void GLContext::applyRasterizer() {
  const RasterizerDesc& d = rasterizer_ ? rasterizer_->desc() : kDefaultRasterizer;
  glPolygonMode(GL_FRONT_AND_BACK, d.fillMode == FillMode::Wireframe ? GL_LINE : GL_FILL);
  if (d.cullMode == CullMode::None) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(d.cullMode == CullMode::Front ? GL_FRONT : GL_BACK);
  }
  // Facing is decided as the screen shows it: the clip origin accounts for the rows' direction.
  glFrontFace(d.frontCounterClockwise ? GL_CCW : GL_CW);
  if (d.scissorEnable)
    glEnable(GL_SCISSOR_TEST);
  else
    glDisable(GL_SCISSOR_TEST);
  if (d.depthBias != 0 || d.slopeScaledDepthBias != 0.0f) {
    // GL has one offset switch for each polygon mode. Both are set so that the bias holds for
    // wireframe too.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_POLYGON_OFFSET_LINE);
    // The slope-scaled bias comes first, as GL's factor, and the constant bias second, as its
    // units.
    glPolygonOffsetClamp(d.slopeScaledDepthBias, static_cast<float>(d.depthBias), d.depthBiasClamp);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
  }
  // The senses are opposite: without depth clipping, geometry beyond the near and far planes is
  // kept and its depth clamped.
  if (d.depthClipEnable)
    glDisable(GL_DEPTH_CLAMP);
  else
    glEnable(GL_DEPTH_CLAMP);
  if (d.antialiasedLineEnable && !d.multisampleEnable)
    glEnable(GL_LINE_SMOOTH);
  else
    glDisable(GL_LINE_SMOOTH);
  dirtyRasterizer_ = false;
}

void GLContext::applyDepthStencil() {
  const DepthStencilDesc& d = depthStencil_ ? depthStencil_->desc() : kDefaultDepthStencil;
  if (window_) {
    // A draw goes into the window only without a tested depth-stencil target; the window's own
    // depth and stencil buffers play no part.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  } else if (d.depthEnable) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunc(d.depthFunc));
    glDepthMask(d.depthWriteMask == DepthWrite::All ? GL_TRUE : GL_FALSE);
  } else {
    // GL writes no depth while the depth test is off. The mask is cleared too, so clears must set
    // it to true themselves, as they do.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  }
  if (d.stencilEnable && !window_) {
    glEnable(GL_STENCIL_TEST);
    // The two faces have their own functions and operations but share the reference value and both
    // masks.
    const std::pair<GLenum, const DepthStencilOpDesc*> faces[] = {{GL_FRONT, &d.frontFace}, {GL_BACK, &d.backFace}};
    for (const auto& [face, op] : faces) {
      glStencilFuncSeparate(face, CompareFunc(op->stencilFunc), static_cast<GLint>(stencilRef_), d.stencilReadMask);
      glStencilOpSeparate(face, stencilOp(op->stencilFailOp), stencilOp(op->stencilDepthFailOp),
                          stencilOp(op->stencilPassOp));
      glStencilMaskSeparate(face, d.stencilWriteMask);
    }
  } else {
    glDisable(GL_STENCIL_TEST);
  }
  dirtyDepth_ = false;
}

// Walks the tables in the shaders' containers instead of all slots, so a slot that neither shader
// uses is not bound. Each entry maps a slot of its stage to a GL binding or texture unit, which
// both stages share.
void GLContext::applyResources() {
  const ShaderContainer* infos[2] = {vs_ ? &static_cast<GLVertexShader*>(vs_.get())->info : nullptr,
                                     ps_ ? &static_cast<GLPixelShader*>(ps_.get())->info : nullptr};
  for (int s = 0; s < 2; ++s) {
    if (!infos[s]) continue;
    const Stage& stage = stages_[s];
    for (const ConstantBufferBinding& b : infos[s]->constantBuffers) {
      const auto* buf = static_cast<GLBuffer*>(stage.constantBuffers[b.slot].get());
      // An empty slot binds 0, so a buffer left by an earlier draw is not read in its place.
      glBindBufferBase(GL_UNIFORM_BUFFER, b.binding, buf ? buf->name : 0);
    }
    for (const TextureBinding& t : infos[s]->textures) {
      const auto* view = static_cast<GLShaderResourceView*>(stage.views[t.textureSlot].get());
      glBindTextureUnit(t.unit, view ? view->bindName() : 0);
      const auto* sampler = static_cast<GLSamplerState*>(stage.samplers[t.samplerSlot].get());
      // Multisample textures are fetched without filtering and take no sampler. For the others an
      // empty slot falls back to the default sampler; sampler 0 would let the texture's own
      // parameters decide.
      glBindSampler(t.unit, t.kind == TextureKind::Texture2DMS ? 0 : sampler ? sampler->name : defaultSampler_);
    }
  }
  dirtyResources_ = false;
}

// Vertex and index buffer bindings are stored in the vertex array object, and each layout has its
// own. A new layout therefore needs both bound again, even when the buffers stayed the same.
void GLContext::applyInput() {
  auto* layout = static_cast<GLInputLayout*>(layout_.get());
  const GLuint vao = layout ? layout->vao : emptyVao_;
  glBindVertexArray(vao);
  if (layout) {
    // One bit for each slot already bound: attributes in slots 0, 0 and 1 lead to two bindings.
    // Slot numbers must be below 32.
    uint32 done = 0;
    for (const VertexAttribute& a : layout->attributes) {
      if (done & (1u << a.slot)) continue;
      done |= 1u << a.slot;
      const auto* buf = static_cast<GLBuffer*>(vertexBuffers_[a.slot].get());
      glVertexArrayVertexBuffer(vao, a.slot, buf ? buf->name : 0, offsets_[a.slot],
                                static_cast<GLsizei>(strides_[a.slot]));
    }
  }
  const auto* ib = static_cast<GLBuffer*>(indexBuffer_.get());
  glVertexArrayElementBuffer(vao, ib ? ib->name : 0);
  dirtyInput_ = false;
}

// Brings the texture's own storage up to date: content living in the window is copied back, then a
// postponed colour clear and a postponed depth-stencil clear are carried out. Call it before GL
// reads the texture or writes part of it. With nothing outstanding it just turns sRGB encoding on.
void GLContext::clearPending(GLTexture& texture) {
  if (texture.inWindow) {
    copyWindow(texture, false);
    texture.inWindow = false;
    // After the copy both sides hold the same picture, so a later draw into the window can skip
    // copying it back.
    texture.windowCopy = true;
  }
  srgbWrites(true);
  if (texture.pendingColor) {
    // Postponed colour clears are recorded for whole textures of one level and one layer, which is
    // why level 0 is enough here.
    texture.pendingColor = false;
    glNamedFramebufferTexture(colorClearFbo_, GL_COLOR_ATTACHMENT0, texture.name, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearNamedFramebufferfv(colorClearFbo_, GL_COLOR, 0, texture.uniformColor);
    glNamedFramebufferTexture(colorClearFbo_, GL_COLOR_ATTACHMENT0, 0, 0);
    // The clear switched off the scissor and opened the colour mask; both belong to groups that
    // the next draw must apply again.
    dirtyRasterizer_ = dirtyBlend_ = true;
  }
  const uint32 flags = texture.pendingClear;
  if (flags == 0) return;
  texture.pendingClear = 0;
  const FormatInfo* info = FindFormat(texture.desc().format);
  const bool stencil = info && info->stencil;
  glNamedFramebufferTexture(clearFbo_, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, texture.name,
                            static_cast<GLint>(texture.pendingLevel));
  // Clears obey the scissor and the write masks, so a mask left by an earlier draw would leave
  // parts of the texture as they were.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  const GLint s = texture.pendingStencil;
  // One combined clear when both parts are due. Otherwise each part is cleared alone and the other
  // keeps its content. A stencil clear on a format without stencil is dropped.
  if ((flags & ClearFlag::Depth) && (flags & ClearFlag::Stencil) && stencil) {
    glClearNamedFramebufferfi(clearFbo_, GL_DEPTH_STENCIL, 0, texture.pendingDepth, s);
  } else {
    if (flags & ClearFlag::Depth) glClearNamedFramebufferfv(clearFbo_, GL_DEPTH, 0, &texture.pendingDepth);
    if ((flags & ClearFlag::Stencil) && stencil) glClearNamedFramebufferiv(clearFbo_, GL_STENCIL, 0, &s);
  }
  glNamedFramebufferTexture(clearFbo_, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, 0, 0);
  dirtyRasterizer_ = dirtyDepth_ = true;
}

// Settles postponed work in the textures this draw reads or tests. Colour targets are left to
// prepareDraw, which may be able to turn their pending clear into a clear of the window.
void GLContext::clearPendingSeenByDraw() {
  // A draw without depth and stencil tests neither reads nor writes the depth-stencil target.
  if (dsv_) {
    GLTexture& t = *static_cast<GLDepthStencilView*>(dsv_.get())->texture;
    const DepthStencilDesc& d = depthStencil_ ? depthStencil_->desc() : kDefaultDepthStencil;
    if (t.pendingClear && (d.depthEnable || d.stencilEnable)) clearPending(t);
  }
  const ShaderContainer* infos[2] = {vs_ ? &static_cast<GLVertexShader*>(vs_.get())->info : nullptr,
                                     ps_ ? &static_cast<GLPixelShader*>(ps_.get())->info : nullptr};
  for (int s = 0; s < 2; ++s) {
    if (!infos[s]) continue;
    // Only slots that the bound shaders name in their tables count; a view left over in another
    // slot keeps its clear postponed.
    for (const TextureBinding& b : infos[s]->textures) {
      const auto* view = static_cast<GLShaderResourceView*>(stages_[s].views[b.textureSlot].get());
      if (view && (view->texture->pendingClear || view->texture->pendingColor || view->texture->inWindow))
        clearPending(*view->texture);
    }
  }
}

// Brings GL in line with the records; false means the draw must be skipped. The order matters:
// postponed clears and window copies come first, as they disturb scissor, masks and sRGB encoding
// and set dirty flags, and the apply steps that follow put those right. Applying first would let
// the draw run with the clears' state.
bool GLContext::prepareDraw() {
  device_.checkThread();
  if (!device_.usable()) return false;
  // A draw needs a vertex shader and a topology. The pixel shader may be missing, as in a
  // depth-only pass.
  if (!vs_ || topology_ == Topology::Undefined) return false;
  clearPendingSeenByDraw();
  if (GLTexture* w = windowTarget()) {
    // Before anything goes into the window, so that a previous holder's picture is rescued in
    // time.
    takeWindow(static_cast<GLRenderTargetView*>(rtvs_[0].get())->texture);
    if (!w->inWindow) {
      // The window takes over the buffer's content: its pending clear, or a copy.
      if (w->pendingColor) {
        glDisable(GL_SCISSOR_TEST);
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        srgbWrites(isSrgb(w->desc().format));
        // The postponed clear goes to the window alone; the texture is not written. Its storage is
        // now out of date, which inWindow records.
        glClearNamedFramebufferfv(0, GL_COLOR, 0, w->uniformColor);
        dirtyRasterizer_ = dirtyBlend_ = true;
        w->pendingColor = false;
      } else if (!w->windowCopy) {
        clearPending(*w);
        copyWindow(*w, true);
      }
      w->inWindow = true;
    }
    // The draw will change the window, so the two stop being equal. From here on the window has
    // the newest picture, until clearPending copies it back.
    w->windowCopy = false;
    w->uniform = false;
    windowHeight_ = w->desc().height;
    useWindow(true);
    const auto* view = static_cast<GLRenderTargetView*>(rtvs_[0].get());
    // The window encodes on write exactly when the view's format is sRGB.
    srgbWrites(isSrgb(viewFormat(*view)));
  } else {
    for (uint32 i = 0; i < rtvCount_; ++i)
      if (rtvs_[i]) {
        GLTexture& t = *static_cast<GLRenderTargetView*>(rtvs_[i].get())->texture;
        // Offscreen, the draw writes to the texture itself. Its storage must first hold the
        // pending clear or the window's picture, or the draw would start from old content.
        if (t.pendingColor || t.inWindow) clearPending(t);
        t.windowCopy = false;
      }
    useWindow(false);
    srgbWrites(true);
  }
  if (dirtyViewports_) applyViewports();
  if (dirtyTargets_) applyTargets();
  if (dirtyProgram_) applyProgram();
  if (dirtyBlend_) applyBlend();
  if (dirtyRasterizer_) applyRasterizer();
  if (dirtyDepth_) applyDepthStencil();
  if (dirtyResources_) applyResources();
  if (dirtyInput_) applyInput();
  // `uniform` says that the whole texture has the one colour in uniformColor, which a draw can no
  // longer promise.
  for (uint32 i = 0; i < rtvCount_; ++i)
    if (rtvs_[i]) static_cast<GLRenderTargetView*>(rtvs_[i].get())->texture->uniform = false;
  return true;
}

// The software rasteriser fills two triangles that make an upright rectangle as one rectangle,
// far faster, but only in a window of 8-bit unsigned colour without depth, and only where its
// vertex splitter hands both triangles over together: it cuts a draw every 1023 indices or 4095
// vertices. A triangle list drawn there goes in pieces of whole pairs, each within one cut; the
// pixels are the same, and only the primitive's number would tell the pieces apart. 0: one draw.
uint32 GLContext::rectanglePiece(bool indexed, uint32 instances) const {
  // Both are multiples of 6, the vertices of two triangles: 170 and 682 pairs. A list of 3000
  // indices is drawn as 1020, 1020 and 960.
  constexpr uint32 IndexPiece = 1020, VertexPiece = 4092;
  static_assert(IndexPiece % 6 == 0 && IndexPiece < 1023 && VertexPiece % 6 == 0 && VertexPiece < 4095);
  // Depends on window_ and framebufferSrgb_ as the coming draw will have them, so it must be
  // called after prepareDraw.
  if (!window_ || framebufferSrgb_ || instances != 1 || topology_ != Topology::TriangleList) return 0;
  // The primitive number restarts with each GL draw, so a shader that reads it would see the
  // split.
  if (ps_ && static_cast<GLPixelShader*>(ps_.get())->readsPrimitiveId) return 0;
  if (!device_.host().softwareDevice()) return 0;
  return indexed ? IndexPiece : VertexPiece;
}

void GLContext::draw(uint32 vertexCount, uint32 startVertex) { drawInstanced(vertexCount, 1, startVertex, 0); }

void GLContext::drawIndexed(uint32 indexCount, uint32 startIndex, int32 baseVertex) {
  drawIndexedInstanced(indexCount, 1, startIndex, baseVertex, 0);
}

// Empty draws return before prepareDraw and so leave postponed clears postponed.
void GLContext::drawInstanced(uint32 vertexCountPerInstance, uint32 instanceCount, uint32 startVertex,
                              uint32 startInstance) {
  if (vertexCountPerInstance == 0 || instanceCount == 0 || !prepareDraw()) return;
  if (const uint32 piece = rectanglePiece(false, instanceCount)) {
    // The last piece takes what remains. startVertex moves along with it, so the vertex numbers
    // the shader sees run on as in a single draw.
    for (uint32 done = 0; done < vertexCountPerInstance; done += piece)
      glDrawArraysInstancedBaseInstance(GL_TRIANGLES, static_cast<GLint>(startVertex + done),
                                        static_cast<GLsizei>(std::min(piece, vertexCountPerInstance - done)), 1,
                                        startInstance);
    return;
  }
  glDrawArraysInstancedBaseInstance(primitive(topology_), static_cast<GLint>(startVertex),
                                    static_cast<GLsizei>(vertexCountPerInstance), static_cast<GLsizei>(instanceCount),
                                    startInstance);
}

void GLContext::drawIndexedInstanced(uint32 indexCountPerInstance, uint32 instanceCount, uint32 startIndex,
                                     int32 baseVertex, uint32 startInstance) {
  if (indexCountPerInstance == 0 || instanceCount == 0 || !indexBuffer_ || !prepareDraw()) return;
  // A format other than R32_Uint is read as 16-bit indices.
  const bool wide = indexFormat_ == Format::R32_Uint;
  // GL takes the start as a byte offset into the index buffer: 16-bit indices with buffer offset
  // 64 and startIndex 10 begin at byte 84.
  const uintptr_t offset = indexOffset_ + static_cast<uintptr_t>(startIndex) * (wide ? 4 : 2);
  if (const uint32 piece = rectanglePiece(true, instanceCount)) {
    for (uint32 done = 0; done < indexCountPerInstance; done += piece)
      glDrawElementsInstancedBaseVertexBaseInstance(
          GL_TRIANGLES, static_cast<GLsizei>(std::min(piece, indexCountPerInstance - done)),
          wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset + done * (wide ? 4 : 2)), 1,
          baseVertex, startInstance);
    return;
  }
  glDrawElementsInstancedBaseVertexBaseInstance(
      primitive(topology_), static_cast<GLsizei>(indexCountPerInstance), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
      reinterpret_cast<const void*>(offset), static_cast<GLsizei>(instanceCount), baseVertex, startInstance);
}

// Clears the whole view. Where possible it just notes the colour and returns; prepareDraw,
// clearPending and clearColorRects settle it later. A second clear before that replaces the
// colour, so the first costs no GL work.
void GLContext::clearRenderTargetView(const Ref<RenderTargetView>& view, const float color[4]) {
  device_.checkThread();
  if (!view || !device_.usable()) return;
  const auto* rtv = static_cast<GLRenderTargetView*>(view.get());
  GLTexture& texture = *rtv->texture;
  // A whole clear: whatever the window held of the texture is stale.
  texture.inWindow = texture.windowCopy = false;
  // Clearing one view covers the whole texture just when there is a single level and a single
  // layer.
  texture.uniform = texture.desc().mipLevels <= 1 && texture.desc().arraySize <= 1;
  std::copy(color, color + 4, texture.uniformColor);
  // The whole texture in its own format: carried out when something first draws into it or sees
  // it. A frame that only clears the back buffer clears the window alone.
  texture.pendingColor = texture.uniform && !rtv->viewName && texture.name;
  if (texture.pendingColor) return;
  const GLuint fbo = framebufferFor(&view, 1, nullptr);
  srgbWrites(true);
  glDisable(GL_SCISSOR_TEST);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearNamedFramebufferfv(fbo, GL_COLOR, 0, color);
  dirtyRasterizer_ = dirtyBlend_ = true;
}

void GLContext::clearDepthStencilView(const Ref<DepthStencilView>& view, uint32 clearFlags, float depth,
                                      uint8 stencil) {
  if (!view || !(clearFlags & (ClearFlag::Depth | ClearFlag::Stencil)) || !device_.usable()) return;
  auto* dsv = static_cast<GLDepthStencilView*>(view.get());
  GLTexture& texture = *dsv->texture;
  // Clears of one level add up: depth to 1.0 followed by stencil to 0 becomes one combined clear,
  // and a later value for the same part replaces the earlier. There is room for one level at a
  // time, so a clear of a second level goes on to the direct path.
  if (texture.desc().arraySize <= 1 && texture.name &&
      (texture.pendingClear == 0 || texture.pendingLevel == dsv->desc().mipSlice)) {
    // Carried out when something first sees the texture; a frame that never tests depth or
    // stencil pays nothing for it.
    texture.pendingClear |= clearFlags & (ClearFlag::Depth | ClearFlag::Stencil);
    texture.pendingLevel = dsv->desc().mipSlice;
    if (clearFlags & ClearFlag::Depth) texture.pendingDepth = depth;
    if (clearFlags & ClearFlag::Stencil) texture.pendingStencil = stencil;
    return;
  }
  // Settles the clear postponed for another level before this one is done directly.
  clearPending(texture);
  const GLuint fbo = framebufferFor(nullptr, 0, view);
  const FormatInfo* info =
      FindFormat(view->resource() ? static_cast<GLTexture*>(view->resource().get())->desc().format : Format::Unknown);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  const GLint s = stencil;
  if ((clearFlags & ClearFlag::Depth) && (clearFlags & ClearFlag::Stencil) && info && info->stencil) {
    glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, depth, s);
  } else {
    if (clearFlags & ClearFlag::Depth) glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &depth);
    if ((clearFlags & ClearFlag::Stencil) && info && info->stencil) glClearNamedFramebufferiv(fbo, GL_STENCIL, 0, &s);
  }
  dirtyRasterizer_ = dirtyDepth_ = true;
}

// Runs `clear` once for each rectangle with the scissor set to it. windowHeight is 0 for textures,
// whose rows run from the top. For the window it turns the rows over: height 720 and bottom 110
// give a lower edge of 610. Rectangles must not be reversed, as glScissor accepts no negative
// size.
template <class Clear>
void GLContext::scissored(const ScissorRect* rects, uint32 count, const Clear& clear, GLint windowHeight) {
  glEnable(GL_SCISSOR_TEST);
  for (uint32 i = 0; i < count; ++i) {
    const ScissorRect& r = rects[i];
    glScissor(r.left, windowHeight ? windowHeight - r.bottom : r.top, r.right - r.left, r.bottom - r.top);
    clear();
  }
  glDisable(GL_SCISSOR_TEST);
  // The viewports are marked as well, because glScissor overwrites the scissor rectangle of every
  // viewport index.
  dirtyRasterizer_ = dirtyViewports_ = true;
}

// Finds out by trial whether a clear inside a scissor stores the same bytes as a whole clear with
// the same format and values, and remembers the answer. The reference points into a small table
// that later calls reuse, so it should be read before the next call.
const GLContext::ScissoredClearCheck& GLContext::scissoredClear(Format format, bool depthStencil, const float values[4],
                                                                uint8 stencil) {
  // The counter keeps running past the table's size, so the number of filled entries is capped:
  // with n entries, new results overwrite the oldest in turn.
  const uint32 known = std::min<uint32>(scissoredCheckCount_, std::size(scissoredChecks_));
  for (uint32 i = 0; i < known; ++i) {
    const ScissoredClearCheck& c = scissoredChecks_[i];
    if (c.format == format && c.depthStencil == depthStencil && std::equal(values, values + 4, c.values) &&
        c.stencil == stencil)
      return c;
  }
  ScissoredClearCheck& c = scissoredChecks_[scissoredCheckCount_++ % std::size(scissoredChecks_)];
  // Entered as None before the test starts, so a format that cannot be tested is remembered as
  // well.
  c = {format, depthStencil, {values[0], values[1], values[2], values[3]}, stencil, ScissoredClear::None, {}};
  const GLFormat* gl = FindGLFormat(format);
  const FormatInfo* info = FindFormat(format);
  // The byte arrays below hold two texels of at most 16 bytes each.
  if (!gl || !info || info->bytesPerPixel > 16) return c;
  const size_t bpp = info->bytesPerPixel;
  GLuint texture = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &texture);
  // Two texels side by side: the scissored clear should change the right one and spare the left.
  glTextureStorage2D(texture, 1, gl->internalFormat, 2, 1);
  const GLuint fbo = depthStencil ? clearFbo_ : colorClearFbo_;
  const GLenum attachment = !depthStencil   ? GL_COLOR_ATTACHMENT0
                            : info->stencil ? GL_DEPTH_STENCIL_ATTACHMENT
                                            : GL_DEPTH_ATTACHMENT;
  glNamedFramebufferTexture(fbo, attachment, texture, 0);
  glDisable(GL_SCISSOR_TEST);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  // Follows the same choice of GL clear call as the real clears, so the trial takes the same path
  // through the driver.
  const auto clear = [&](const float* v, GLint s) {
    if (!depthStencil)
      glClearNamedFramebufferfv(fbo, GL_COLOR, 0, v);
    else if (info->stencil)
      glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, v[0], s);
    else
      glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, v);
  };
  const auto read = [&](uint8* bytes) { glGetTextureImage(texture, 0, gl->pixelFormat, gl->pixelType, 32, bytes); };
  // The other pixel holds values far from these, so that a clear leaking past the scissor shows.
  float other[4];
  // For example, 0.2 gives 1 and 0.8 gives 0, so each component differs by at least 0.5 from a
  // value within 0 to 1.
  for (int i = 0; i < 4; ++i) other[i] = values[i] > 0.5f ? 0.0f : 1.0f;
  const ScissorRect second{1, 0, 2, 1};
  uint8 whole[32] = {}, before[32] = {}, after[32] = {};
  // Fills both texels with the other values, clears the right one through the scissor, and
  // compares bytes. `encoded` chooses whether sRGB encoding is on for the scissored clear.
  const auto scissoredGives = [&](const float* v, bool encoded) {
    srgbWrites(true);
    clear(other, static_cast<uint8>(~stencil));
    read(before);
    srgbWrites(encoded);
    scissored(&second, 1, [&] { clear(v, stencil); });
    read(after);
    // The right texel must equal that of the whole clear, and the left one must be untouched.
    return std::memcmp(after + bpp, whole + bpp, bpp) == 0 && std::memcmp(after, before, bpp) == 0;
  };
  srgbWrites(true);
  clear(values, stencil);
  read(whole);
  if (scissoredGives(values, true)) {
    c.kind = ScissoredClear::Encoded;
  } else if (info->kind == FormatKind::Srgb && bpp == 4) {
    // The driver encodes its own way inside a scissor: the whole clear's bytes, written as they are.
    for (int i = 0; i < 4; ++i) c.stored[i] = static_cast<float>(whole[i]) / 255.0f;
    if (scissoredGives(c.stored, false)) c.kind = ScissoredClear::Stored;
  }
  // Encoding goes back on and the trial texture is detached before it is deleted. The scissored
  // calls have already marked the rasterizer and viewports; blend and depth are added for the
  // masks opened above.
  srgbWrites(true);
  glNamedFramebufferTexture(fbo, attachment, 0, 0);
  glDeleteTextures(1, &texture);
  dirtyBlend_ = dirtyDepth_ = true;
  return c;
}

// Clears rectangles of a colour view. False means nothing was cleared and the caller has to do it
// another way; true means all rectangles are done. `view` must not be null.
bool GLContext::clearColorRects(const Ref<RenderTargetView>& view, const float color[4], const ScissorRect* rects,
                                uint32 count) {
  device_.checkThread();
  if (!device_.usable()) return false;
  const auto* rtv = static_cast<GLRenderTargetView*>(view.get());
  GLTexture& texture = *rtv->texture;
  // The trial in scissoredClear uses a single-sampled texture, so its result says nothing about
  // multisampled ones.
  if (!texture.name || texture.desc().sampleDesc.count > 1) return false;
  const ScissoredClearCheck& check = scissoredClear(rtv->desc().format, false, color, 0);
  if (check.kind == ScissoredClear::None) return false;
  const bool encoded = check.kind == ScissoredClear::Encoded;
  // For Stored, the values are already encoded and must be written with encoding off, or they
  // would be encoded twice.
  const float* values = encoded ? color : check.stored;
  // The window, of the buffer's size, may hold its content (its swap keeps it): the rectangles
  // are cleared there. Else a whole clear still to come, or the window's content, is the
  // texture's content first.
  const bool inWindow = texture.inWindow && texture.windowBacked && windowHolder_.lock().get() == &texture;
  // The rectangles cover part of the texture, so a postponed whole clear must come first; done
  // later it would wipe them out.
  if (!inWindow) clearPending(texture);
  // The texture is no longer of one colour, and a window copy made earlier no longer matches it.
  texture.uniform = texture.windowCopy = false;
  const GLuint fbo = inWindow ? 0 : framebufferFor(&view, 1, nullptr);
  // The window encodes on write exactly where the view's format is sRGB.
  srgbWrites(encoded && (!inWindow || isSrgb(viewFormat(*rtv))));
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // A non-zero height tells scissored to count the rows from the window's bottom edge.
  scissored(
      rects, count, [&] { glClearNamedFramebufferfv(fbo, GL_COLOR, 0, values); },
      inWindow ? static_cast<GLint>(texture.desc().height) : 0);
  srgbWrites(true);
  dirtyBlend_ = true;
  return true;
}

// The depth-stencil counterpart of clearColorRects, with the same meaning of the result. `view`
// must not be null.
bool GLContext::clearDepthStencilRects(const Ref<DepthStencilView>& view, uint32 clearFlags, float depth, uint8 stencil,
                                       const ScissorRect* rects, uint32 count) {
  device_.checkThread();
  if (!device_.usable()) return false;
  auto* dsv = static_cast<GLDepthStencilView*>(view.get());
  GLTexture& texture = *dsv->texture;
  const FormatInfo* info = FindFormat(texture.desc().format);
  if (!info) return false;
  // Only whole texels: depth and stencil together where the format has both.
  const uint32 parts = ClearFlag::Depth | (info->stencil ? ClearFlag::Stencil : 0u);
  // Without the depth flag there are two outcomes. A stencil clear on a format without stencil has
  // nothing to do and succeeds; on a format with stencil it is refused.
  if (!(clearFlags & ClearFlag::Depth)) return !info->stencil && clearFlags == ClearFlag::Stencil;
  // On a combined format, depth alone is refused here, because the trial clear writes both parts
  // together.
  if ((clearFlags & parts) != parts) return false;
  const float values[4] = {depth, 0, 0, 0};
  if (!texture.name || texture.desc().sampleDesc.count > 1 ||
      scissoredClear(texture.desc().format, true, values, stencil).kind != ScissoredClear::Encoded)
    return false;
  clearPending(texture);
  const GLuint fbo = framebufferFor(nullptr, 0, view);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  const GLint s = stencil;
  scissored(rects, count, [&] {
    if (info->stencil)
      glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, depth, s);
    else
      glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &depth);
  });
  dirtyDepth_ = true;
  return true;
}

// Gives the CPU a pointer to a resource. Staging buffers and mappable textures hand out their CPU
// memory; dynamic buffers map the GL buffer itself. On failure `mapped` is left zeroed, and a
// resource already mapped is refused until unmap.
Result GLContext::map(Resource* resource, uint32 subresource, MapType type, uint32 /*flags*/,
                      MappedSubresource* mapped) {
  device_.checkThread();
  if (!mapped) return Result::InvalidArg;
  *mapped = {};
  if (!device_.usable()) return Result::DeviceRemoved;
  if (GLBuffer* buf = asBuffer(resource)) {
    if (buf->mapped || subresource != 0) return Result::InvalidArg;
    if (buf->desc().usage == Usage::Staging) {
      mapped->data = buf->cpu.data();
    } else if (buf->desc().usage == Usage::Dynamic) {
      GLbitfield access = GL_MAP_WRITE_BIT;
      if (type == MapType::WriteDiscard)
        access |= GL_MAP_INVALIDATE_BUFFER_BIT;
      else if (type == MapType::WriteNoOverwrite)
        access |= GL_MAP_UNSYNCHRONIZED_BIT;
      else
        return Result::InvalidArg;
      mapped->data = glMapNamedBufferRange(buf->name, 0, buf->desc().byteWidth, access);
      if (!mapped->data) return Result::Fail;
    } else {
      return Result::InvalidArg;
    }
    mapped->rowPitch = mapped->depthPitch = buf->desc().byteWidth;
    buf->mapped = true;
    return Result::Ok;
  }
  GLTexture* tex = asTexture(resource);
  // A texture without CPU memory cannot be mapped. A subresource number is a mip level here, so it
  // must be below mipLevels.
  if (!tex || tex->cpu.empty() || subresource >= tex->desc().mipLevels || tex->mapped) return Result::InvalidArg;
  const bool reading = type == MapType::Read || type == MapType::ReadWrite;
  if (reading && !(tex->desc().cpuAccessFlags & CpuAccess::Read)) return Result::InvalidArg;
  if (!reading && !(tex->desc().cpuAccessFlags & CpuAccess::Write)) return Result::InvalidArg;
  // A dynamic texture is uploaded a whole level at a time by unmap, and is mapped with
  // WriteDiscard alone.
  if (tex->desc().usage == Usage::Dynamic && type != MapType::WriteDiscard) return Result::InvalidArg;
  mapped->data = tex->cpu.data() + tex->levelOffset[subresource];
  mapped->rowPitch = tex->levelPitch[subresource];
  // The size of one level in bytes: its row pitch times its height, which is at least 1 row for
  // the smallest levels.
  mapped->depthPitch = mapped->rowPitch * std::max(tex->desc().height >> subresource, 1u);
  tex->mapped = true;
  return Result::Ok;
}

// Ends a mapping; without one it does nothing. The mapped flag is cleared even when the device is
// unusable, so just the GL work is skipped.
void GLContext::unmap(Resource* resource, uint32 subresource) {
  if (GLBuffer* buf = asBuffer(resource)) {
    if (!buf->mapped) return;
    if (buf->name && device_.usable()) glUnmapNamedBuffer(buf->name);
    buf->mapped = false;
    return;
  }
  GLTexture* tex = asTexture(resource);
  if (!tex || !tex->mapped) return;
  tex->mapped = false;
  // What was written to a dynamic texture's CPU memory reaches GL here. A staging texture stays in
  // CPU memory and is uploaded by copyLevel when it is copied.
  if (tex->desc().usage == Usage::Dynamic && tex->name && device_.usable()) {
    const GLFormat* fmt = FindGLFormat(tex->desc().format);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTextureSubImage2D(tex->name, static_cast<GLint>(subresource), 0, 0,
                        static_cast<GLsizei>(std::max(tex->desc().width >> subresource, 1u)),
                        static_cast<GLsizei>(std::max(tex->desc().height >> subresource, 1u)), fmt->pixelFormat,
                        fmt->pixelType, tex->cpu.data() + tex->levelOffset[subresource]);
  }
}

// Writes caller data into a resource of Default usage. `data` points at the first byte of the box,
// not of the resource. Requests that do not fit are ignored without an error.
void GLContext::updateSubresource(Resource* resource, uint32 subresource, const Box* box, const void* data,
                                  uint32 rowPitch, uint32 /*depthPitch*/) {
  if (!data || !device_.usable()) return;
  if (GLTexture* written = asTexture(resource)) written->uniform = false;
  if (GLBuffer* buf = asBuffer(resource)) {
    if (buf->desc().usage != Usage::Default) return;
    // For buffers the box counts bytes: left 16 and right 48 replace 32 bytes from offset 16.
    const uint32 left = box ? box->left : 0;
    const uint32 right = box ? box->right : buf->desc().byteWidth;
    if (right <= left || right > buf->desc().byteWidth) return;
    glNamedBufferSubData(buf->name, left, right - left, data);
    return;
  }
  GLTexture* tex = asTexture(resource);
  if (tex) {
    // The upload may cover part of the texture, so the postponed clear has to land first or it
    // would later erase the new texels.
    clearPending(*tex);
    tex->windowCopy = false;
  }
  if (!tex || tex->desc().usage != Usage::Default || !tex->name || subresource >= tex->desc().mipLevels ||
      tex->desc().sampleDesc.count > 1)
    return;
  // Each level halves the size and stops at 1: at width 256 and height 64, level 7 is 2 by 1.
  const uint32 w = std::max(tex->desc().width >> subresource, 1u), h = std::max(tex->desc().height >> subresource, 1u);
  Box b{0, 0, 0, w, h, 1};
  if (box) b = *box;
  if (b.right > w || b.bottom > h || b.right <= b.left || b.bottom <= b.top) return;
  const GLFormat* fmt = FindGLFormat(tex->desc().format);
  const uint32 bpp = BytesPerPixel(tex->desc().format);
  // GL counts the row length in texels, not bytes: a pitch of 256 with 4 bytes per texel is 64.
  // The pitch should be a multiple of the texel size. It is set back to 0 afterwards so that later
  // uploads are not affected.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPitch / bpp));
  glTextureSubImage2D(tex->name, static_cast<GLint>(subresource), static_cast<GLint>(b.left), static_cast<GLint>(b.top),
                      static_cast<GLsizei>(b.right - b.left), static_cast<GLsizei>(b.bottom - b.top), fmt->pixelFormat,
                      fmt->pixelType, data);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

namespace {

// Depth 24 / stencil 8 words: GL packs the depth in the high 24 bits, D3D's memory layout in the
// low 24 bits with the stencil in the high byte.
void depthStencilToCpu(uint8* words, uint32 count) {
  for (uint32 i = 0; i < count; ++i) {
    uint32 w;
    std::memcpy(&w, words + i * 4, 4);
    // A rotation by 8 bits: 0xABCDEF12, depth ABCDEF and stencil 12, becomes 0x12ABCDEF.
    w = w >> 8 | w << 24;
    std::memcpy(words + i * 4, &w, 4);
  }
}

// The inverse of depthStencilToCpu: 0x12ABCDEF becomes 0xABCDEF12 again.
void depthStencilToGL(uint8* words, uint32 count) {
  for (uint32 i = 0; i < count; ++i) {
    uint32 w;
    std::memcpy(&w, words + i * 4, 4);
    w = w << 8 | w >> 24;
    std::memcpy(words + i * 4, &w, 4);
  }
}

} // namespace

// Copies one rectangle of one level, choosing the way by where each side lives: a GL name, CPU
// memory or both. GL to GL comes first when both have names. The callers must have checked that
// the box fits both levels and that the texel sizes agree, since one texel size and one pixel
// format, the source's, serve for both sides.
void GLContext::copyLevel(GLTexture& dst, uint32 dstLevel, uint32 x, uint32 y, GLTexture& src, uint32 srcLevel,
                          const Box& box) {
  // The source must hold its real content before it is read, and the destination before part of it
  // is overwritten.
  clearPending(src);
  clearPending(dst);
  dst.windowCopy = false;
  const uint32 w = box.right - box.left, h = box.bottom - box.top;
  const GLFormat* fmt = FindGLFormat(src.desc().format);
  const uint32 bpp = BytesPerPixel(src.desc().format);
  if (src.name && dst.name) {
    // Copies the stored bits without conversion, so formats of equal texel size may differ.
    glCopyImageSubData(src.name, src.target, static_cast<GLint>(srcLevel), static_cast<GLint>(box.left),
                       static_cast<GLint>(box.top), 0, dst.name, dst.target, static_cast<GLint>(dstLevel),
                       static_cast<GLint>(x), static_cast<GLint>(y), 0, static_cast<GLsizei>(w),
                       static_cast<GLsizei>(h), 1);
  } else if (src.name && !dst.cpu.empty()) {
    // Read back into CPU memory: the copy completes before it returns.
    const uint32 pitch = dst.levelPitch[dstLevel];
    // With a pitch of 256 and 4 bytes per texel, x = 3 and y = 2 start 524 bytes into the level.
    uint8* out = dst.cpu.data() + dst.levelOffset[dstLevel] + static_cast<size_t>(y) * pitch + x * bpp;
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / bpp));
    // The bytes left behind `out`; GL refuses a read that would go past them.
    const size_t room = dst.cpu.size() - static_cast<size_t>(out - dst.cpu.data());
    glGetTextureSubImage(src.name, static_cast<GLint>(srcLevel), static_cast<GLint>(box.left),
                         static_cast<GLint>(box.top), 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 1,
                         fmt->pixelFormat, fmt->pixelType, static_cast<GLsizei>(room), out);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (fmt->pixelType == GL_UNSIGNED_INT_24_8)
      for (uint32 row = 0; row < h; ++row) depthStencilToCpu(out + static_cast<size_t>(row) * pitch, w);
  } else if (!src.cpu.empty() && dst.name) {
    uint32 pitch = src.levelPitch[srcLevel];
    const uint8* in =
        src.cpu.data() + src.levelOffset[srcLevel] + static_cast<size_t>(box.top) * pitch + box.left * bpp;
    std::vector<uint8> packed;
    if (fmt->pixelType == GL_UNSIGNED_INT_24_8) {
      // The words are converted in a temporary copy, because the source's CPU memory must keep its
      // own layout. The copy has no gaps, hence the new pitch of w * 4.
      packed.resize(static_cast<size_t>(w) * h * 4);
      for (uint32 row = 0; row < h; ++row) {
        std::memcpy(packed.data() + static_cast<size_t>(row) * w * 4, in + static_cast<size_t>(row) * pitch, w * 4);
        depthStencilToGL(packed.data() + static_cast<size_t>(row) * w * 4, w);
      }
      in = packed.data();
      pitch = w * 4;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / bpp));
    glTextureSubImage2D(dst.name, static_cast<GLint>(dstLevel), static_cast<GLint>(x), static_cast<GLint>(y),
                        static_cast<GLsizei>(w), static_cast<GLsizei>(h), fmt->pixelFormat, fmt->pixelType, in);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  } else if (!src.cpu.empty() && !dst.cpu.empty()) {
    // Rows are copied one at a time because the two sides may have different pitches.
    for (uint32 row = 0; row < h; ++row)
      std::memcpy(dst.cpu.data() + dst.levelOffset[dstLevel] + static_cast<size_t>(y + row) * dst.levelPitch[dstLevel] +
                      x * bpp,
                  src.cpu.data() + src.levelOffset[srcLevel] +
                      static_cast<size_t>(box.top + row) * src.levelPitch[srcLevel] + box.left * bpp,
                  static_cast<size_t>(w) * bpp);
  }
  if (dst.desc().usage == Usage::Dynamic && dst.name && !dst.cpu.empty() && src.name) {
    // Keep the CPU copy of a dynamic texture in step.
    glGetTextureSubImage(dst.name, static_cast<GLint>(dstLevel), static_cast<GLint>(x), static_cast<GLint>(y), 0,
                         static_cast<GLsizei>(w), static_cast<GLsizei>(h), 1, fmt->pixelFormat, fmt->pixelType,
                         static_cast<GLsizei>(dst.cpu.size()), dst.cpu.data() + dst.levelOffset[dstLevel]);
  }
}

// Copies a whole resource onto another of the same kind and shape. A mismatch in kind, size,
// levels, texel size or sample count is ignored without an error, as is copying onto itself.
void GLContext::copyResource(Resource* destination, Resource* source) {
  device_.checkThread();
  if (!destination || !source || destination == source || !device_.usable()) return;
  if (GLTexture* written = asTexture(destination)) written->uniform = false;
  if (GLBuffer* d = asBuffer(destination)) {
    GLBuffer* s = asBuffer(source);
    if (!s || s->desc().byteWidth != d->desc().byteWidth) return;
    const GLsizeiptr n = d->desc().byteWidth;
    // A buffer without a GL name keeps its bytes in `cpu`, so the four branches cover each pairing
    // of GL and CPU storage.
    if (s->name && d->name)
      glCopyNamedBufferSubData(s->name, d->name, 0, 0, n);
    else if (s->name)
      glGetNamedBufferSubData(s->name, 0, n, d->cpu.data());
    else if (d->name)
      glNamedBufferSubData(d->name, 0, n, s->cpu.data());
    else
      std::memcpy(d->cpu.data(), s->cpu.data(), static_cast<size_t>(n));
    return;
  }
  GLTexture* d = asTexture(destination);
  GLTexture* s = asTexture(source);
  if (!d || !s) return;
  const Texture2DDesc& dd = d->desc();
  const Texture2DDesc& sd = s->desc();
  if (dd.width != sd.width || dd.height != sd.height || dd.mipLevels != sd.mipLevels ||
      BytesPerPixel(dd.format) != BytesPerPixel(sd.format) || dd.sampleDesc.count != sd.sampleDesc.count ||
      dd.usage == Usage::Immutable)
    return;
  for (uint32 level = 0; level < dd.mipLevels; ++level) {
    const Box box{0, 0, 0, std::max(dd.width >> level, 1u), std::max(dd.height >> level, 1u), 1};
    copyLevel(*d, level, 0, 0, *s, level, box);
  }
}

// Copies part of a resource to a position in another. For buffers, x and the box's left and right
// are bytes; for textures they are texels of the chosen levels. A region that does not fit is
// dropped whole, not trimmed.
void GLContext::copySubresourceRegion(Resource* destination, uint32 destinationSubresource, uint32 x, uint32 y,
                                      uint32 /*z*/, Resource* source, uint32 sourceSubresource, const Box* sourceBox) {
  if (!destination || !source || !device_.usable()) return;
  if (GLTexture* written = asTexture(destination)) written->uniform = false;
  if (GLBuffer* d = asBuffer(destination)) {
    GLBuffer* s = asBuffer(source);
    if (!s) return;
    const uint32 left = sourceBox ? sourceBox->left : 0;
    const uint32 right = sourceBox ? sourceBox->right : s->desc().byteWidth;
    // The range must lie inside the source and, moved to x, inside the destination: 32 bytes to x
    // = 240 do not fit a 256-byte buffer, since 272 is too many.
    if (right <= left || right > s->desc().byteWidth || x + (right - left) > d->desc().byteWidth) return;
    if (s->name && d->name)
      glCopyNamedBufferSubData(s->name, d->name, left, x, right - left);
    else if (!s->name && !d->name)
      std::memcpy(d->cpu.data() + x, s->cpu.data() + left, right - left);
    else if (s->name)
      glGetNamedBufferSubData(s->name, left, right - left, d->cpu.data() + x);
    else
      glNamedBufferSubData(d->name, x, right - left, s->cpu.data() + left);
    return;
  }
  GLTexture* d = asTexture(destination);
  GLTexture* s = asTexture(source);
  if (!d || !s || destinationSubresource >= d->desc().mipLevels || sourceSubresource >= s->desc().mipLevels) return;
  if (BytesPerPixel(d->desc().format) != BytesPerPixel(s->desc().format) || d->desc().usage == Usage::Immutable) return;
  const uint32 sw = std::max(s->desc().width >> sourceSubresource, 1u);
  const uint32 sh = std::max(s->desc().height >> sourceSubresource, 1u);
  const uint32 dw = std::max(d->desc().width >> destinationSubresource, 1u);
  const uint32 dh = std::max(d->desc().height >> destinationSubresource, 1u);
  Box box{0, 0, 0, sw, sh, 1};
  if (sourceBox) box = *sourceBox;
  if (box.right > sw || box.bottom > sh || box.right <= box.left || box.bottom <= box.top) return;
  // Copying 8 texels to x = 60 of a level 64 wide would end at 68, so it is refused.
  if (x + (box.right - box.left) > dw || y + (box.bottom - box.top) > dh) return;
  copyLevel(*d, destinationSubresource, x, y, *s, sourceSubresource, box);
}

void GLContext::flush() {
  if (device_.usable()) glFlush();
}

} // namespace tlv::gpu::gl
