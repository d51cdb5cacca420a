// The OpenGL back end: device, resource creation and the back end object.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/TextConversion.hpp"
#include "platform/gpu/Formats.hpp"
#include "platform/gpu/gl/GLBackend.hpp"
#include "platform/gpu/gl/GLObjects.hpp"
#include "services/Logger.hpp"

namespace tlv::gpu {

namespace gl {

// Maps an API format to the three GL formats and the vertex attribute form that go with it, or
// returns null when the table has no entry. The table is a function static, so the returned
// pointer stays valid. Typeless, depth and readable members of one depth family share an internal
// format, which is what lets makeDepthStencilView compare formats by storage. Entries with
// attribute size 0 have no vertex attribute form. B8G8R8A8_Unorm uses GL_BGRA as its size, a
// special value GL accepts for normalized bytes in that channel order.
const GLFormat* FindGLFormat(Format format) {
  static const std::unordered_map<Format, GLFormat> table = {
      {Format::R32G32B32A32_Float, {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4, GL_FLOAT, false, false}},
      {Format::R32G32B32_Float, {GL_RGB32F, GL_RGB, GL_FLOAT, 3, GL_FLOAT, false, false}},
      {Format::R16G16B16A16_Float, {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 4, GL_HALF_FLOAT, false, false}},
      {Format::R32G32_Float, {GL_RG32F, GL_RG, GL_FLOAT, 2, GL_FLOAT, false, false}},
      {Format::R32G8X24_Typeless,
       {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 0, 0, false, false}},
      {Format::D32_Float_S8X24_Uint,
       {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 0, 0, false, false}},
      {Format::R32_Float_X8X24_Typeless,
       {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 0, 0, false, false}},
      {Format::R8G8B8A8_Typeless, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, true, false}},
      {Format::R8G8B8A8_Unorm, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, true, false}},
      {Format::R8G8B8A8_Unorm_SRGB, {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 0, false, false}},
      {Format::R8G8B8A8_Uint, {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, false, true}},
      {Format::R16G16_Float, {GL_RG16F, GL_RG, GL_HALF_FLOAT, 2, GL_HALF_FLOAT, false, false}},
      {Format::R32_Typeless, {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 0, 0, false, false}},
      {Format::D32_Float, {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 0, 0, false, false}},
      {Format::R32_Float, {GL_R32F, GL_RED, GL_FLOAT, 1, GL_FLOAT, false, false}},
      {Format::R32_Uint, {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 1, GL_UNSIGNED_INT, false, true}},
      {Format::R32_Sint, {GL_R32I, GL_RED_INTEGER, GL_INT, 1, GL_INT, false, true}},
      {Format::R24G8_Typeless, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, 0, false, false}},
      {Format::D24_Unorm_S8_Uint, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, 0, false, false}},
      {Format::R24_Unorm_X8_Typeless,
       {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, 0, false, false}},
      {Format::R16_Float, {GL_R16F, GL_RED, GL_HALF_FLOAT, 1, GL_HALF_FLOAT, false, false}},
      {Format::D16_Unorm, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0, 0, false, false}},
      {Format::A8_Unorm, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0, 0, false, false}},
      {Format::B8G8R8A8_Unorm, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA, GL_UNSIGNED_BYTE, true, false}},
  };
  auto it = table.find(format);
  return it == table.end() ? nullptr : &it->second;
}

// Framebuffers are cached under keys made of view serials. When a view goes, every framebuffer
// whose key holds its serial must go too, or a later lookup could reach an attachment that no
// longer exists. The iterator comes from erase on a hit, since the erased one is no longer valid.
void Shared::forgetView(uint64 viewSerial) {
  for (auto it = fbos.begin(); it != fbos.end();) {
    bool uses = false;
    for (uint64 s : it->first) uses = uses || s == viewSerial;
    if (uses) {
      glDeleteFramebuffers(1, &it->second);
      it = fbos.erase(it);
    } else {
      ++it;
    }
  }
}

// The map is emptied in both cases, but GL is called only while the context is usable, because
// names of a lost context cannot be deleted.
void Shared::dropFramebuffers() {
  if (usable())
    for (auto& [key, fbo] : fbos) glDeleteFramebuffers(1, &fbo);
  fbos.clear();
}

// A staging texture never gets a GL name, so a name of 0 skips the call. Textures may outlive the
// device, hence the question to the shared state first.
GLTexture::~GLTexture() {
  if (shared_->usable() && name) glDeleteTextures(1, &name);
}

// Follows the same rule as the texture: staging buffers have no name, and nothing is called on an
// unusable context. A buffer still mapped is unmapped before its name goes.
GLBuffer::~GLBuffer() {
  if (shared_->usable() && name) {
    if (mapped) glUnmapNamedBuffer(name);
    glDeleteBuffers(1, &name);
  }
}

namespace {

// Values without a case of their own end as clamp to edge.
GLenum addressMode(AddressMode a) {
  switch (a) {
  case AddressMode::Wrap: return GL_REPEAT;
  case AddressMode::Mirror: return GL_MIRRORED_REPEAT;
  case AddressMode::Border: return GL_CLAMP_TO_BORDER;
  case AddressMode::MirrorOnce: return GL_MIRROR_CLAMP_TO_EDGE;
  default: return GL_CLAMP_TO_EDGE;
  }
}

// Reads the link status when program is true and the compile status otherwise. The log is fetched
// only on failure, is cut to fit the 2048-byte buffer, and goes to the caller only if log is not
// null.
bool checkCompile(GLuint object, bool program, String* log) {
  GLint ok = 0;
  if (program)
    glGetProgramiv(object, GL_LINK_STATUS, &ok);
  else
    glGetShaderiv(object, GL_COMPILE_STATUS, &ok);
  if (ok) return true;
  char text[2048] = {};
  GLsizei length = 0;
  if (program)
    glGetProgramInfoLog(object, sizeof text - 1, &length, text);
  else
    glGetShaderInfoLog(object, sizeof text - 1, &length, text);
  if (log) *log = FromUTF8(std::string_view(text, static_cast<size_t>(length)));
  return false;
}

} // namespace

// Uses the numeric value of the comparison as an index: 4 gives GL_LEQUAL and 8 gives GL_ALWAYS.
// Both 0 and 1 give GL_NEVER, and a value above 8 falls back to GL_ALWAYS instead of reading past
// the table.
GLenum CompareFunc(Comparison comparison) {
  static constexpr GLenum map[] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  const uint32 i = Number(comparison);
  return i <= 8 ? map[i] : GL_ALWAYS;
}

namespace {

// The current GL context offers 4.5.
bool CurrentContextServes() {
  // Both start at 0, so a context that does not know these queries counts as too old.
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Version 4.5 becomes 45 and 4.6 becomes 46, so one comparison covers both parts; 3.3 becomes 33
  // and is refused.
  return major * 10 + minor >= 45;
}

// Conventions every draw relies on, set on each new GL context of a device.
void ApplyConventions() {
  if (const char* debug = std::getenv("TLV_GPU_DEBUG"); debug && debug[0] == '1') {
    // GL's own messages on stderr, for whoever is chasing a driver complaint.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    // With synchronous output the callback runs inside the GL call that caused the message, so a
    // breakpoint here shows the culprit on the stack. Notifications are dropped.
    glDebugMessageCallback(
        [](GLenum, GLenum, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*) {
          if (severity != GL_DEBUG_SEVERITY_NOTIFICATION) std::fprintf(stderr, "GL: %s\n", message);
        },
        nullptr);
  }
  // Clip space depth runs from 0 to 1 instead of GL's default -1 to 1, and the window origin is at
  // the upper left, so row 0 of a render target is its top row.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // Encoding on write applies only to attachments with an sRGB format; plain Unorm targets are
  // written unchanged.
  glEnable(GL_FRAMEBUFFER_SRGB);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  // Rows are packed without padding. Under GL's default alignment of 4, a row of five one-byte
  // texels would be taken as 8 bytes instead of 5.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

} // namespace

// Expects the host's context to be current with the conventions already applied, as createDevice
// arranges. The immediate context is made last because it receives both this device and the shared
// state.
GLDevice::GLDevice(std::unique_ptr<ContextHost> host, Ref<GLAdapter> adapter, FeatureLevel level)
    : host_(std::move(host)), adapter_(std::move(adapter)), level_(level), shared_(std::make_shared<Shared>()) {
  shared_->lost = host_->lost;
  context_ = std::make_unique<GLContext>(*this, shared_);
}

GLDevice::~GLDevice() {
  // A lost context is abandoned with every name in it.
  makeCurrent();
  // The order matters: the immediate context and the cached framebuffers give up their names while
  // the GL context still exists. Then alive is cleared, and only after that does the host go.
  // Resources the caller still holds share this state and ask usable() before deleting anything.
  context_->releaseAll();
  context_.reset();
  shared_->dropFramebuffers();
  shared_->alive = false;
  host_.reset();
}

// Swaps the device's GL context for one that draws to the window. GL names do not carry over, so
// the move is refused with InvalidCall while any resource or other holder of the shared state is
// alive. On failure the device returns to a headless context, or to a host whose calls all fail,
// and the result is Unsupported either way.
Result GLDevice::moveOntoWindow(void* window) {
  checkThread();
  // The device and its immediate context hold the shared state; every object holds it too.
  if (shared_.use_count() > 2) return Result::InvalidCall;
  // Read before the old host is destroyed, so that the replacement is asked for the same kind of
  // driver.
  const bool software = host_->softwareDevice();
  // These names belong to the old context and have to be given up while it still exists.
  context_->dropNames();
  shared_->dropFramebuffers();
  // The old context goes first: releasing it after the new one is current could undo that.
  host_.reset();
  Result result = Result::Ok;
  host_ = CreateWindowHost(window, software, nullptr);
  // Tests the context that the new window host has made current. One below 4.5 is treated like no
  // window host at all and leads to the headless fallback.
  if (host_ && !CurrentContextServes()) host_.reset();
  if (!host_) {
    result = Result::Unsupported;
    // Even when this succeeds, the result stays Unsupported: the device works again, but not on
    // the window.
    host_ = CreateEglHost(adapter_->eglDevice, software, nullptr);
    if (!host_) {
      // Nothing to draw with: a host whose calls all fail, so the device can still be released.
      host_ = CreateLostHost();
      return result;
    }
  }
  // The new context starts from GL's defaults, so the shared state, the conventions and the
  // immediate context's own names are set up again, in the same order as for a new device.
  shared_->lost = host_->lost;
  ApplyConventions();
  context_->makeNames();
  return result;
}

Result GLDevice::getAdapter(Ref<Adapter>* adapter) {
  if (!adapter) return Result::InvalidArg;
  *adapter = adapter_;
  return Result::Ok;
}

// Creates the storage for a texture by usage: Staging has only CPU memory, Dynamic has CPU memory
// and a GL texture, and the rest have only a GL texture. Used by makeTexture2D and for the swap
// chain's buffer; out must not be null and is written only on success.
Result GLDevice::makeTexture(const Texture2DDesc& desc, const SubresourceData* initialData, Ref<GLTexture>* out) {
  checkThread();
  if (!usable()) return Result::DeviceRemoved;
  const GLFormat* fmt = FindGLFormat(desc.format);
  const uint32 bpp = BytesPerPixel(desc.format);
  if (!fmt) return Result::InvalidArg;
  if (desc.sampleDesc.count > 1) {
    uint32 levels = 0;
    // The query gives 1 level for a supported sample count and 0 otherwise. Quality 0 therefore
    // passes on a supported count, while an unsupported count fails with any quality, since 0 >= 0
    // holds.
    checkMultisampleQualityLevels(desc.format, desc.sampleDesc.count, &levels);
    if (desc.sampleDesc.quality >= levels) return Result::InvalidArg;
  }
  auto tex = std::make_shared<GLTexture>(shared_, desc);
  if (desc.usage == Usage::Staging || desc.usage == Usage::Dynamic) {
    // Lays the mip levels one after another without padding. A 4x4 texture of 4 bytes a texel with
    // three levels gets offsets 0, 64 and 80, pitches 16, 8 and 4, and 84 bytes in total. Each
    // side stops shrinking at 1.
    size_t total = 0;
    for (uint32 level = 0; level < desc.mipLevels; ++level) {
      const uint32 w = std::max(desc.width >> level, 1u), h = std::max(desc.height >> level, 1u);
      tex->levelOffset.push_back(total);
      tex->levelPitch.push_back(w * bpp);
      total += static_cast<size_t>(w) * bpp * h;
    }
    tex->cpu.assign(total, 0);
  }
  if (desc.usage != Usage::Staging) {
    tex->target = desc.sampleDesc.count > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    glCreateTextures(tex->target, 1, &tex->name);
    // Both branches allocate immutable storage, which glTextureView demands of the texture it is
    // given; the views made later depend on it.
    if (desc.sampleDesc.count > 1)
      glTextureStorage2DMultisample(tex->name, static_cast<GLsizei>(desc.sampleDesc.count), fmt->internalFormat,
                                    static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height), GL_TRUE);
    else
      glTextureStorage2D(tex->name, static_cast<GLsizei>(desc.mipLevels), fmt->internalFormat,
                         static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height));
    // Leaving here drops the last reference to tex, and its destructor deletes the name.
    if (glGetError() != GL_NO_ERROR) return Result::OutOfMemory;
    // Alpha-only texels are stored in the red channel of a GL_R8 texture. The swizzle makes a
    // shader see them as (0, 0, 0, value).
    if (desc.format == Format::A8_Unorm) {
      const GLint swizzle[] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
      glTextureParameteriv(tex->name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    // Sampling a combined depth and stencil texture returns one of the two parts; this selects
    // depth.
    if (IsDepthFormat(desc.format) && desc.sampleDesc.count == 1)
      glTextureParameteri(tex->name, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
  }
  // initialData must have one entry for each mip level, each with its own row pitch.
  if (initialData) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (uint32 level = 0; level < desc.mipLevels; ++level) {
      const uint32 w = std::max(desc.width >> level, 1u), h = std::max(desc.height >> level, 1u);
      const auto* src = static_cast<const uint8*>(initialData[level].sysMem);
      const uint32 pitch = initialData[level].sysMemPitch;
      // Copies row by row because the caller's pitch may be wider than the packed pitch of the CPU
      // copy.
      if (!tex->cpu.empty())
        for (uint32 row = 0; row < h; ++row)
          std::memcpy(tex->cpu.data() + tex->levelOffset[level] + static_cast<size_t>(row) * tex->levelPitch[level],
                      src + static_cast<size_t>(row) * pitch, static_cast<size_t>(w) * bpp);
      if (tex->name) {
        // GL counts the row length in pixels, not bytes: a pitch of 1024 at 4 bytes a texel
        // becomes 256.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / bpp));
        glTextureSubImage2D(tex->name, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w),
                            static_cast<GLsizei>(h), fmt->pixelFormat, fmt->pixelType, src);
      }
    }
    // Unpack state belongs to the whole context, so a row length left behind would skew later
    // uploads that count on packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  *out = std::move(tex);
  return Result::Ok;
}

// A null texture pointer still runs the full creation, so the result tells whether it would work,
// and the texture is then released.
Result GLDevice::makeTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData, Ref<Texture2D>* texture) {
  Ref<GLTexture> tex;
  Result r = makeTexture(desc, initialData, &tex);
  if (Succeeded(r) && texture) *texture = std::move(tex);
  return r;
}

// Staging buffers live in CPU memory only, cleared to zero when no data is given. Other usages get
// immutable GL storage. Initial data must cover byteWidth bytes.
Result GLDevice::makeBuffer(const BufferDesc& desc, const SubresourceData* initialData, Ref<Buffer>* buffer) {
  checkThread();
  if (!usable()) return Result::DeviceRemoved;
  auto buf = std::make_shared<GLBuffer>(shared_, desc);
  const void* data = initialData ? initialData->sysMem : nullptr;
  if (desc.usage == Usage::Staging) {
    buf->cpu.assign(desc.byteWidth, 0);
    if (data) std::memcpy(buf->cpu.data(), data, desc.byteWidth);
  } else {
    glCreateBuffers(1, &buf->name);
    GLbitfield flags = 0;
    // The storage flags fix what may be done later: Dynamic can be mapped for writing and updated
    // by GL calls, Default can only be updated, and any other usage gets no flags, so the CPU
    // cannot change its contents after creation.
    if (desc.usage == Usage::Dynamic) flags = GL_MAP_WRITE_BIT | GL_DYNAMIC_STORAGE_BIT;
    if (desc.usage == Usage::Default) flags = GL_DYNAMIC_STORAGE_BIT;
    glNamedBufferStorage(buf->name, desc.byteWidth, data, flags);
    if (glGetError() != GL_NO_ERROR) return Result::OutOfMemory;
  }
  if (buffer) *buffer = std::move(buf);
  return Result::Ok;
}

// A view in the texture's own format needs no GL object of its own. A different format, such as
// R8G8B8A8_Unorm_SRGB over R8G8B8A8_Unorm, gets a second GL name that reinterprets the same
// storage.
Result GLDevice::makeRenderTargetView(const Ref<Texture2D>& texture, const RenderTargetViewDesc& d,
                                      Ref<RenderTargetView>* view) {
  if (!usable()) return Result::DeviceRemoved;
  auto tex = std::dynamic_pointer_cast<GLTexture>(texture);
  if (!tex) return Result::InvalidArg;
  auto v = std::make_shared<GLRenderTargetView>(shared_, tex, d);
  if (d.format != tex->desc().format) {
    const GLFormat* fmt = FindGLFormat(d.format);
    if (!fmt) return Result::InvalidArg;
    // glTextureView needs a name that has no target yet, so it must come from glGenTextures;
    // glCreateTextures would already have fixed one.
    glGenTextures(1, &v->viewName);
    glTextureView(v->viewName, tex->target, tex->name, fmt->internalFormat, 0, tex->desc().mipLevels, 0, 1);
    if (glGetError() != GL_NO_ERROR) return Result::InvalidArg;
  }
  if (view) *view = std::move(v);
  return Result::Ok;
}

// Makes no GL view. Formats are accepted when they share an internal format: D24_Unorm_S8_Uint
// fits an R24G8_Typeless texture because both are GL_DEPTH24_STENCIL8, while D16_Unorm on the same
// texture is refused.
Result GLDevice::makeDepthStencilView(const Ref<Texture2D>& texture, const DepthStencilViewDesc& d,
                                      Ref<DepthStencilView>* view) {
  auto tex = std::dynamic_pointer_cast<GLTexture>(texture);
  if (!tex) return Result::InvalidArg;
  if (FindGLFormat(d.format)->internalFormat != FindGLFormat(tex->desc().format)->internalFormat)
    return Result::InvalidArg;
  if (view) *view = std::make_shared<GLDepthStencilView>(shared_, tex, d);
  return Result::Ok;
}

// Builds a description of the whole texture when desc is null, checks it, and creates a GL view
// only where the texture's own name would not show the same thing. Buffers fail the cast and are
// refused, as are staging textures, which have no GL name.
Result GLDevice::createShaderResourceView(const Ref<Resource>& resource, const ShaderResourceViewDesc* desc,
                                          Ref<ShaderResourceView>* view) {
  if (!usable()) return Result::DeviceRemoved;
  auto tex = std::dynamic_pointer_cast<GLTexture>(resource);
  if (!tex || !(tex->desc().bindFlags & BindFlag::ShaderResource) || !tex->name) return Result::InvalidArg;
  const bool ms = tex->desc().sampleDesc.count > 1;
  ShaderResourceViewDesc d;
  d.format = tex->desc().format;
  d.viewDimension = ms ? SrvDimension::Texture2DMS : SrvDimension::Texture2D;
  d.mipLevels = tex->desc().mipLevels;
  if (desc) d = *desc;
  if ((d.viewDimension == SrvDimension::Texture2DMS) != ms) return Result::InvalidArg;
  const uint32 levels = tex->desc().mipLevels;
  // The all-ones value asks for every level from mostDetailedMip down: with 10 levels and a start
  // at 3 it becomes 7. A start at or past the end gives 0, which the next check refuses for
  // single-sampled textures.
  if (d.mipLevels == 0xFFFFFFFFu) d.mipLevels = levels - std::min(d.mostDetailedMip, levels);
  if (!ms && (d.mipLevels == 0 || d.mostDetailedMip + d.mipLevels > levels)) return Result::InvalidArg;
  const FormatInfo* info = FindFormat(d.format);
  if (!info || info->kind == FormatKind::Depth) return Result::InvalidArg;
  auto v = std::make_shared<GLShaderResourceView>(shared_, tex, d);
  const bool depthTexture = IsDepthFormat(tex->desc().format);
  const bool sameLevels = ms || (d.mostDetailedMip == 0 && d.mipLevels == levels);
  // Colour textures need a GL view when the format or the level range differs. Depth textures do
  // not get one here; their own name is used.
  if (!depthTexture && (d.format != tex->desc().format || !sameLevels)) {
    const GLFormat* fmt = FindGLFormat(d.format);
    // Reinterpreting storage requires texels of equal size; GL checks the finer compatibility
    // rules itself and reports through glGetError.
    if (!fmt || BytesPerPixel(d.format) != BytesPerPixel(tex->desc().format)) return Result::InvalidArg;
    glGenTextures(1, &v->viewName);
    // Multisample textures have a single level, so the level range in the description is not used
    // for them.
    glTextureView(v->viewName, tex->target, tex->name, fmt->internalFormat, ms ? 0 : d.mostDetailedMip,
                  ms ? 1 : d.mipLevels, 0, 1);
    if (glGetError() != GL_NO_ERROR) return Result::InvalidArg;
    // Swizzle is a parameter of each texture name, so the view needs its own setting.
    if (d.format == Format::A8_Unorm) {
      const GLint swizzle[] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
      glTextureParameteriv(v->viewName, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
  }
  if (view) *view = std::move(v);
  return Result::Ok;
}

// Turns a shader container into a linked program: the container carries GLSL source, which is
// compiled and linked here. The outputs are written only on success, after which the caller is
// responsible for the program. Compiler and linker messages go to the debug log.
Result GLDevice::createShader(const void* bytecode, size_t size, ShaderStage stage, GLuint* program,
                              ShaderContainer* info) {
  checkThread();
  if (!usable()) return Result::DeviceRemoved;
  auto parsed = ParseShaderContainer(bytecode, size);
  if (!parsed || parsed->stage != stage) return Result::InvalidArg;
  const GLenum type = stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
  GLuint shader = glCreateShader(type);
  const char* source = parsed->source.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  String log;
  if (!checkCompile(shader, false, &log)) {
    glDeleteShader(shader);
    Logger::Write(LogLevel::Debug, u"GLSL: ", log);
    return Result::InvalidArg;
  }
  GLuint prog = glCreateProgram();
  // Has to be set before linking. A separable program holds one stage, so vertex and pixel shaders
  // can be built apart and combined later.
  glProgramParameteri(prog, GL_PROGRAM_SEPARABLE, GL_TRUE);
  glAttachShader(prog, shader);
  glLinkProgram(prog);
  // The linked program no longer needs the shader object. Deleting it while attached would only
  // mark it, so it is detached first.
  glDetachShader(prog, shader);
  glDeleteShader(shader);
  if (!checkCompile(prog, true, &log)) {
    glDeleteProgram(prog);
    Logger::Write(LogLevel::Debug, u"GLSL: ", log);
    return Result::InvalidArg;
  }
  *program = prog;
  *info = std::move(*parsed);
  return Result::Ok;
}

Result GLDevice::createVertexShader(const void* bytecode, size_t size, Ref<VertexShader>* shader) {
  GLuint program = 0;
  ShaderContainer info;
  if (Result r = createShader(bytecode, size, ShaderStage::Vertex, &program, &info); Failed(r)) return r;
  auto s = std::make_shared<GLVertexShader>(shared_, program, std::move(info));
  if (shader) *shader = std::move(s);
  return Result::Ok;
}

Result GLDevice::createPixelShader(const void* bytecode, size_t size, Ref<PixelShader>* shader) {
  GLuint program = 0;
  ShaderContainer info;
  if (Result r = createShader(bytecode, size, ShaderStage::Pixel, &program, &info); Failed(r)) return r;
  auto s = std::make_shared<GLPixelShader>(shared_, program, std::move(info));
  // A plain text search for built-ins whose result depends on where a pixel lies in the window or
  // on which way y runs. Any occurrence counts, so dFdyFine matches through dFdy, and a mention in
  // a GLSL comment matches too.
  for (const char* word : {"gl_FragCoord", "dFdy", "gl_SamplePosition", "interpolateAtOffset"})
    if (s->info.source.find(word) != std::string::npos) s->readsWindowPosition = true;
  s->readsPrimitiveId = s->info.source.find("gl_PrimitiveID") != std::string::npos;
  if (shader) *shader = std::move(s);
  return Result::Ok;
}

// Records the attribute formats in a vertex array object without naming any buffer; each attribute
// refers to a slot, and the buffers are attached to slots separately.
Result GLDevice::makeInputLayout(uint32, std::vector<VertexAttribute> attributes, Ref<InputLayout>* layout) {
  if (!usable()) return Result::DeviceRemoved;
  GLuint vao = 0;
  glCreateVertexArrays(1, &vao);
  for (const VertexAttribute& a : attributes) {
    const GLFormat* f = FindGLFormat(a.format);
    glEnableVertexArrayAttrib(vao, a.location);
    if (f->attribInteger)
      glVertexArrayAttribIFormat(vao, a.location, f->attribSize, f->attribType, a.offset);
    else
      glVertexArrayAttribFormat(vao, a.location, f->attribSize, f->attribType, f->attribNormalized, a.offset);
    glVertexArrayAttribBinding(vao, a.location, a.slot);
    // The divisor belongs to the slot, not to the attribute. Attributes that share a slot must
    // agree on it, since the last one written stands.
    glVertexArrayBindingDivisor(vao, a.slot, a.divisor);
  }
  // With nobody to own the vertex array, it is deleted at once.
  if (layout)
    *layout = std::make_shared<GLInputLayout>(shared_, vao, std::move(attributes));
  else
    glDeleteVertexArrays(1, &vao);
  return Result::Ok;
}

// Blend, rasterizer and depth-stencil states only wrap their description. They create no GL
// object, so they need neither a usable context nor the shared state.
Result GLDevice::makeBlendState(const BlendDesc& desc, Ref<BlendState>* state) {
  if (state) *state = std::make_shared<GLBlendState>(desc);
  return Result::Ok;
}

Result GLDevice::makeRasterizerState(const RasterizerDesc& desc, Ref<RasterizerState>* state) {
  if (state) *state = std::make_shared<GLRasterizerState>(desc);
  return Result::Ok;
}

Result GLDevice::makeDepthStencilState(const DepthStencilDesc& desc, Ref<DepthStencilState>* state) {
  if (state) *state = std::make_shared<GLDepthStencilState>(desc);
  return Result::Ok;
}

Result GLDevice::makeSamplerState(const SamplerDesc& desc, Ref<SamplerState>* state) {
  if (!usable()) return Result::DeviceRemoved;
  GLuint name = 0;
  glCreateSamplers(1, &name);
  const uint32 f = Number(desc.filter);
  // Masks off the higher bits, among them the comparison bits tested below, so an anisotropic
  // comparison filter is still recognised as anisotropic.
  const bool anisotropic = (f & 0x7F) == Number(Filter::Anisotropic);
  const bool minLinear = anisotropic || (f & FilterBit::MinLinear);
  const bool magLinear = anisotropic || (f & FilterBit::MagLinear);
  const bool mipLinear = anisotropic || (f & FilterBit::MipLinear);
  // A level of detail clamped to at most 0 magnifies everywhere, from level 0: the magnification
  // filter for minification too, without mipmaps, gives the same texels and spares the rasteriser
  // the level of detail.
  const bool magnifiesOnly = !anisotropic && desc.maxLOD <= 0.0f && desc.minLOD <= desc.maxLOD;
  // Linear minification with point mip selection gives GL_LINEAR_MIPMAP_NEAREST. If the same
  // sampler has minLOD and maxLOD 0 and linear magnification, it gets plain GL_LINEAR.
  const GLenum minFilter = magnifiesOnly ? (magLinear ? GL_LINEAR : GL_NEAREST)
                           : minLinear   ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                         : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
  glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(name, GL_TEXTURE_WRAP_S, static_cast<GLint>(addressMode(desc.addressU)));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_T, static_cast<GLint>(addressMode(desc.addressV)));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_R, static_cast<GLint>(addressMode(desc.addressW)));
  glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, desc.mipLODBias);
  glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, desc.minLOD);
  glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, desc.maxLOD);
  glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, desc.borderColor);
  // Without the extension, the sampler stays trilinear, as an anisotropic filter sets all three
  // linear flags.
  if (anisotropic && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
    glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(desc.maxAnisotropy));
  // Looks at both bits of the field, so only an exact match with the comparison setting turns on
  // depth comparison.
  if ((f & 0x180) == FilterBit::Comparison) {
    glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(CompareFunc(desc.comparisonFunc)));
  }
  auto s = std::make_shared<GLSamplerState>(shared_, name, desc);
  if (state) *state = std::move(s);
  return Result::Ok;
}

// Answers 1 when the format supports exactly this sample count and 0 when it does not; the latter
// is still Ok. InvalidArg is kept for a null pointer, an unknown format or a count of 0. Formats
// that are neither render targets nor depth report 0 for more than one sample.
Result GLDevice::checkMultisampleQualityLevels(Format format, uint32 sampleCount, uint32* levels) {
  if (!levels) return Result::InvalidArg;
  *levels = 0;
  const GLFormat* fmt = FindGLFormat(format);
  const FormatInfo* info = FindFormat(format);
  if (!fmt || !info || sampleCount < 1) return Result::InvalidArg;
  if (sampleCount == 1) {
    *levels = 1;
    return Result::Ok;
  }
  if (!info->renderTarget && info->kind != FormatKind::Depth) return Result::Ok;
  GLint count = 0;
  // GL is asked first how many counts it supports and then for the list. If that list is 8, 4, 2,
  // a request for 4 gives 1 level and a request for 3 gives 0.
  glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, fmt->internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &count);
  std::vector<GLint> samples(static_cast<size_t>(std::max(count, 0)));
  if (count > 0)
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, fmt->internalFormat, GL_SAMPLES, count, samples.data());
  for (GLint s : samples)
    if (static_cast<uint32>(s) == sampleCount) *levels = 1;
  return Result::Ok;
}

// The back end object.
namespace {

// Lets a software rasterizer pass for hardware in createDevice. The environment gives the starting
// value, and SetSoftwareCountsAsHardware can replace it.
bool g_softwareAsHardware = [] {
  const char* v = std::getenv("TLV_GPU_SOFTWARE_AS_HARDWARE");
  return v && v[0] == '1';
}();

// A software rasterizer allocates its vertex and bin memory anew for every draw and frees it
// at the end of the frame: tens of megabytes a frame for tens of thousands of instances. With
// glibc's moving thresholds the freed top of the heap goes back to the kernel each frame and
// every page of it faults in again on the next. Fixed thresholds keep up to 512 MiB of freed
// heap for reuse and serve blocks under 32 MiB from the heap.
void KeepFreedHeapForReuse() {
  // The initialiser of a function static runs once in the process, even when several threads
  // create devices together.
  static const bool once = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return true;
  }();
  (void)once;
}

// Hands out adapters, devices and swap chains. The mutex guards only the adapter list and its
// flag; device and swap chain creation do not take it.
class GLBackendImpl final : public Backend {
public:
  Result enumAdapters(uint32 index, Ref<Adapter>* adapter) override {
    if (!adapter) return Result::InvalidArg;
    std::lock_guard lock(mutex_);
    // The adapters are listed on first use and then kept, so an index means the same adapter on
    // each call. The flag, rather than an empty list, records this, so a system without adapters
    // is not searched again.
    if (!enumerated_) {
      adapters_ = EnumerateEglAdapters();
      enumerated_ = true;
    }
    if (index >= adapters_.size()) return Result::NotFound;
    *adapter = adapters_[index];
    return Result::Ok;
  }

  // Validates the request, picks a feature level, opens a headless context, and then builds the
  // device on it. An explicit adapter goes with driver type Unknown, and a missing adapter needs a
  // concrete type; other pairings are InvalidArg.
  Result createDevice(const Ref<Adapter>& adapterIn, DriverType driverType, uint32 /*flags*/,
                      const FeatureLevel* levels, uint32 levelCount, Ref<Device>* device,
                      FeatureLevel* level) override {
    auto adapter = std::dynamic_pointer_cast<GLAdapter>(adapterIn);
    if (adapterIn && !adapter) return Result::InvalidArg;
    if (adapter && driverType != DriverType::Unknown) return Result::InvalidArg;
    if (!adapter && driverType == DriverType::Unknown) return Result::InvalidArg;
    const bool software = driverType == DriverType::Warp || driverType == DriverType::Software;
    if (!software && driverType != DriverType::Hardware && driverType != DriverType::Unknown)
      return Result::Unsupported;

    static constexpr FeatureLevel defaults[] = {FeatureLevel::Level11_0, FeatureLevel::Level10_1,
                                                FeatureLevel::Level10_0};
    if (!levels || levelCount == 0) {
      levels = defaults;
      levelCount = 3;
    }
    FeatureLevel chosen{};
    bool any = false;
    // Takes the first supported level in the caller's order, not the highest. Levels outside the
    // three are skipped, and a list with none of them is refused.
    for (uint32 i = 0; i < levelCount && !any; ++i)
      if (levels[i] == FeatureLevel::Level11_0 || levels[i] == FeatureLevel::Level10_1 ||
          levels[i] == FeatureLevel::Level10_0) {
        chosen = levels[i];
        any = true;
      }
    if (!any) return Result::InvalidArg;

    // Headless until a swap chain names a window.
    std::unique_ptr<ContextHost> host = CreateEglHost(adapter ? adapter->eglDevice : nullptr, software, nullptr);
    if (!host || !CurrentContextServes()) return Result::Unsupported;
    // A request that did not ask for software must not silently end on a software rasterizer,
    // unless the override allows it.
    if (!software && host->softwareDevice() && !g_softwareAsHardware) return Result::Unsupported;
    if (host->softwareDevice()) KeepFreedHeapForReuse();

    AdapterDesc desc;
    if (adapter) {
      desc = adapter->desc_;
    } else {
      // Without an adapter, the description comes from the driver's renderer string, with a fixed
      // name if GL returns null.
      const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
      desc.description = FromUTF8(renderer ? renderer : "OpenGL");
    }
    // The adapter drives a display when the process has one to show windows on.
    auto used = std::make_shared<GLAdapter>(desc, adapter ? adapter->eglDevice : nullptr, host->softwareDevice(),
                                            DisplayAvailable());
    // Runs before the device is built, because its constructor already creates the immediate
    // context on this GL context.
    ApplyConventions();

    auto dev = std::make_shared<GLDevice>(std::move(host), std::move(used), chosen);
    if (level) *level = chosen;
    if (device) *device = std::move(dev);
    return Result::Ok;
  }

  // Attaches the device to the window if needed, settles the size, and creates the texture that
  // serves as back buffer. Swap chain buffers are single-sampled and limited to three 8-bit
  // formats.
  Result createSwapChain(const Ref<Device>& deviceIn, const SwapChainDesc& descIn, Ref<SwapChain>* swapChain) override {
    auto device = std::dynamic_pointer_cast<GLDevice>(deviceIn);
    if (!device || !swapChain) return Result::InvalidArg;
    SwapChainDesc desc = descIn;
    if (desc.bufferCount < 1 || desc.sampleDesc.count != 1) return Result::InvalidArg;
    if (desc.format != Format::R8G8B8A8_Unorm && desc.format != Format::B8G8R8A8_Unorm &&
        desc.format != Format::R8G8B8A8_Unorm_SRGB)
      return Result::InvalidArg;
    // A device can take on one window. The same window passes straight through, a second one is
    // refused, and a null window leaves the device as it is. As the move fails while resources
    // exist, the first windowed swap chain has to come before them.
    if (desc.outputWindow && device->host().window() != desc.outputWindow) {
      if (device->host().hasWindow()) return Result::InvalidArg;
      if (Result r = device->moveOntoWindow(desc.outputWindow); Failed(r)) return r;
    }
    // Only a side given as 0 is filled in from the drawable, with a minimum of 8. A request of
    // 0x600 on a 1280x720 window becomes 1280x600.
    if (desc.width == 0 || desc.height == 0) {
      int w = 0, h = 0;
      device->host().drawableSize(w, h);
      desc.width = desc.width ? desc.width : static_cast<uint32>(std::max(w, 8));
      desc.height = desc.height ? desc.height : static_cast<uint32>(std::max(h, 8));
    }
    Texture2DDesc td;
    td.width = desc.width;
    td.height = desc.height;
    td.format = desc.format;
    td.bindFlags = BindFlag::RenderTarget | BindFlag::ShaderResource;
    Ref<GLTexture> buffer;
    if (Result r = ValidateTexture2DDesc(td, nullptr); Failed(r)) return r;
    if (Result r = device->makeTexture(td, nullptr, &buffer); Failed(r)) return r;
    *swapChain = std::make_shared<GLSwapChain>(device, desc, buffer);
    return Result::Ok;
  }

  // Accepts the request and does nothing with it.
  Result makeWindowAssociation(void*, uint32) override { return Result::Ok; }

private:
  std::mutex mutex_;
  bool enumerated_ = false;
  std::vector<Ref<GLAdapter>> adapters_;
};

} // namespace

std::unique_ptr<Backend> CreateBackend() {
  // Runs before the GL library is tried; if the library does not load, the caller gets null
  // instead of a back end.
  PrepareDriver();
  if (!LibraryLoads()) return nullptr;
  return std::make_unique<GLBackendImpl>();
}

} // namespace gl

// Affects devices created afterwards; existing ones have already passed the check.
void SetSoftwareCountsAsHardware(bool enabled) { gl::g_softwareAsHardware = enabled; }

} // namespace tlv::gpu
