/*
 * A GPU backend that runs without a GPU: it logs calls by name with their objects and integer
 * values, and carries out clears, copies, maps and updates on plain byte vectors. Draws are logged
 * and change no texel. A test sets adapters, injected results and row alignment on the backend,
 * creates a device from it, then drives the context and reads the log or the texels. Devices hold
 * a reference to their backend and swap chains one to their device, so the referenced object must
 * outlive the holder. In record-only mode clears skip the texel work and mark textures unreadable
 * instead.
 */
#include "platform/gpu/fake/FakeBackend.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gpu/Formats.hpp"
#include "platform/gpu/Validation.hpp"

namespace tlv::gpu {

namespace {

class FakeOutput final : public Output {
public:
  String name() const override { return u"fake output"; }
};

// The index is the adapter's place in the backend's list, by which createDevice reports which one
// was asked for. Adapters made for a device without an explicit one carry -1.
class FakeAdapter final : public Adapter {
public:
  FakeAdapter(AdapterDesc desc, bool hasOutput, int32 index)
      : desc_(std::move(desc)), hasOutput_(hasOutput), index(index) {}
  Result getDesc(AdapterDesc* desc) const override {
    if (!desc) return Result::InvalidArg;
    *desc = desc_;
    return Result::Ok;
  }
  Result enumOutputs(uint32 i, Ref<Output>* output) override {
    if (!output) return Result::InvalidArg;
    // There is at most one output, so enumeration ends after index 0, or at once without one.
    if (!hasOutput_ || i > 0) return Result::NotFound;
    *output = std::make_shared<FakeOutput>();
    return Result::Ok;
  }
  AdapterDesc desc_;
  bool hasOutput_;
  int32 index;
};

// Keeps each mip level in its own zero-filled vector with its own row pitch, so code that assumes
// tightly packed rows shows up when a larger alignment is set.
class FakeTexture final : public Texture2D {
public:
  FakeTexture(const Texture2DDesc& desc, uint32 alignment) : desc_(desc) {
    const uint32 bpp = BytesPerPixel(desc.format);
    for (uint32 level = 0; level < desc.mipLevels; ++level) {
      const uint32 w = std::max(desc.width >> level, 1u), h = std::max(desc.height >> level, 1u);
      // Rounds the row up to the alignment, which must not be 0: 5 texels of 4 bytes at an
      // alignment of 16 give (20 + 15) / 16 * 16 = 32 bytes.
      const uint32 pitch = (w * bpp + alignment - 1) / alignment * alignment;
      pitches.push_back(pitch);
      levels.emplace_back(static_cast<size_t>(pitch) * h, 0);
    }
  }
  const Texture2DDesc& desc() const override { return desc_; }
  uint32 width(uint32 level) const { return std::max(desc_.width >> level, 1u); }
  uint32 height(uint32 level) const { return std::max(desc_.height >> level, 1u); }

  Texture2DDesc desc_;
  std::vector<std::vector<uint8>> levels;
  std::vector<uint32> pitches;
  // One flag for the whole texture: while one level is mapped, no other can be.
  bool mapped = false;
  bool readable = true; // false after a record-only clear
};

// Starts zero-filled at byteWidth bytes and keeps that size, so pointers handed out by map stay
// good while the buffer lives.
class FakeBuffer final : public Buffer {
public:
  explicit FakeBuffer(const BufferDesc& desc) : desc_(desc), bytes(desc.byteWidth, 0) {}
  const BufferDesc& desc() const override { return desc_; }
  BufferDesc desc_;
  std::vector<uint8> bytes;
  bool mapped = false;
};

// Holds a strong reference to its resource. A view of a swap chain's buffer therefore counts as a
// use of that buffer when resizeBuffers checks for holders.
template <class Base, class Desc>
class FakeView final : public Base {
public:
  FakeView(Ref<Resource> resource, const Desc& desc) : resource_(std::move(resource)), desc_(desc) {}
  Ref<Resource> resource() const override { return resource_; }
  const Desc& desc() const override { return desc_; }
  Ref<Resource> resource_;
  Desc desc_;
};

class FakeVertexShader final : public VertexShader {};
class FakePixelShader final : public PixelShader {};
class FakeInputLayout final : public InputLayout {};

// The cast rests on the reported kind alone, so the resource must be one made by this backend.
// Null gives null, which lets callers test the result once.
FakeTexture* asTexture(Resource* r) {
  return r && r->kind() == ResourceKind::Texture2D ? static_cast<FakeTexture*>(r) : nullptr;
}
// The same rule as asTexture: null or a resource of another kind gives null.
FakeBuffer* asBuffer(Resource* r) {
  return r && r->kind() == ResourceKind::Buffer ? static_cast<FakeBuffer*>(r) : nullptr;
}

// Clamped, then rounded to nearest: 0.5 becomes 127.5 and so 128.
uint8 unorm8(float v) { return static_cast<uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
// The sRGB encoding curve, linear near zero and a power above it: 0.5 becomes about 0.735 and is
// stored as 188. It is for colour channels; alpha goes through unorm8.
uint8 srgb8(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  const float s = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
  return unorm8(s);
}
// Moves the exponent from a bias of 127 to one of 15 and drops the low 13 mantissa bits without
// rounding. 1.0 has the exponent 127 - 127 + 15 = 15 and gives 0x3C00. Values too small for a
// normal half become a zero of the same sign, and exponents of 31 and more become infinity.
uint16 half(float v) {
  uint32 bits;
  std::memcpy(&bits, &v, 4);
  const uint32 sign = (bits >> 16) & 0x8000;
  const int32 exponent = static_cast<int32>((bits >> 23) & 0xFF) - 127 + 15;
  const uint32 mantissa = bits & 0x7FFFFF;
  if (exponent <= 0) return static_cast<uint16>(sign);
  if (exponent >= 31) return static_cast<uint16>(sign | 0x7C00);
  return static_cast<uint16>(sign | static_cast<uint32>(exponent) << 10 | mantissa >> 13);
}

// One texel of `format` holding the clear colour.
std::vector<uint8> colorTexel(Format format, const float c[4]) {
  std::vector<uint8> t;
  // The colour's floats are already in the format's layout, so the first n are copied as bytes.
  auto putFloats = [&](int n) {
    t.resize(static_cast<size_t>(n) * 4);
    std::memcpy(t.data(), c, t.size());
  };
  // Low byte first, as a little-endian half lies in memory.
  auto putHalves = [&](int n) {
    for (int i = 0; i < n; ++i) {
      const uint16 h = half(c[i]);
      t.push_back(static_cast<uint8>(h));
      t.push_back(static_cast<uint8>(h >> 8));
    }
  };
  switch (format) {
  case Format::R8G8B8A8_Unorm_SRGB: t = {srgb8(c[0]), srgb8(c[1]), srgb8(c[2]), unorm8(c[3])}; break;
  // Blue comes first in memory: opaque red {1, 0, 0, 1} is stored as 00 00 FF FF.
  case Format::B8G8R8A8_Unorm: t = {unorm8(c[2]), unorm8(c[1]), unorm8(c[0]), unorm8(c[3])}; break;
  case Format::A8_Unorm: t = {unorm8(c[3])}; break;
  case Format::R32G32B32A32_Float: putFloats(4); break;
  case Format::R32G32_Float: putFloats(2); break;
  case Format::R32_Float: putFloats(1); break;
  case Format::R16G16B16A16_Float: putHalves(4); break;
  case Format::R16G16_Float: putHalves(2); break;
  case Format::R16_Float: putHalves(1); break;
  default: t = {unorm8(c[0]), unorm8(c[1]), unorm8(c[2]), unorm8(c[3])}; break;
  }
  // Fits the result to the format's texel size. A format of fewer bytes that took the default case
  // keeps the leading channels, and a longer one is padded with zeros.
  t.resize(BytesPerPixel(format), 0);
  return t;
}

// Every texel of a rectangle of the level set to `texel`: its first row texel by texel, the
// others copied from it.
void fill(FakeTexture& tex, uint32 level, const ScissorRect& r, const uint8* texel, size_t size) {
  // The rectangle must lie inside the level and have a width above 0, since nothing is clipped
  // here; `size` must be the texture's bytes per texel.
  uint8* base =
      tex.levels[level].data() + static_cast<size_t>(r.top) * tex.pitches[level] + static_cast<size_t>(r.left) * size;
  const size_t pitch = tex.pitches[level], row = static_cast<size_t>(r.right - r.left) * size;
  for (size_t x = 0; x < row; x += size) std::memcpy(base + x, texel, size);
  // Starts at 1 because row 0 is the source. Just the rectangle's bytes are copied, so the padding
  // at a row's end is untouched.
  for (int32 y = 1; y < r.bottom - r.top; ++y) std::memcpy(base + static_cast<size_t>(y) * pitch, base, row);
}

// Each texel of a rectangle of the level through `texel`, for clears that keep part of every texel.
template <class Texel>
void update(FakeTexture& tex, uint32 level, const ScissorRect& r, const Texel& texel) {
  const uint32 bpp = BytesPerPixel(tex.desc().format);
  uint8* base = tex.levels[level].data();
  const size_t pitch = tex.pitches[level];
  // Right and bottom are exclusive, so a rectangle of 0 to 4 covers four texels and an empty one
  // does nothing.
  for (int32 y = r.top; y < r.bottom; ++y)
    for (int32 x = r.left; x < r.right; ++x)
      texel(base + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bpp);
}

ScissorRect wholeLevel(const FakeTexture& tex, uint32 level) {
  return {0, 0, static_cast<int32>(tex.width(level)), static_cast<int32>(tex.height(level))};
}

// The depth-stencil clear of rectangles of a level.
void clearDepthStencil(FakeTexture& tex, uint32 level, uint32 clearFlags, float depth, uint8 stencil,
                       const ScissorRect* rects, uint32 count) {
  const Format format = tex.desc().format;
  // With both parts cleared no old bits survive, so the packed format can use the faster fill
  // instead of reading each texel.
  const bool both = (clearFlags & ClearFlag::Depth) && (clearFlags & ClearFlag::Stencil);
  for (uint32 i = 0; i < count; ++i) {
    const ScissorRect& r = rects[i];
    if (format == Format::D24_Unorm_S8_Uint || format == Format::R24G8_Typeless) {
      // Depth takes the low 24 bits and stencil the top 8. A depth of 0.5 rounds to 0x800000,
      // which with stencil 1 makes 0x01800000.
      const uint32 d = static_cast<uint32>(std::lround(std::clamp(depth, 0.0f, 1.0f) * 16777215.0f));
      const uint32 s = static_cast<uint32>(stencil) << 24;
      if (both) {
        const uint32 v = d | s;
        fill(tex, level, r, reinterpret_cast<const uint8*>(&v), 4);
        continue;
      }
      update(tex, level, r, [&](uint8* p) {
        uint32 v;
        std::memcpy(&v, p, 4);
        // Each mask keeps the part that is not being cleared, so a stencil-only clear preserves
        // depth and the reverse.
        if (clearFlags & ClearFlag::Depth) v = (v & 0xFF000000u) | d;
        if (clearFlags & ClearFlag::Stencil) v = (v & 0x00FFFFFFu) | s;
        std::memcpy(p, &v, 4);
      });
    } else if (format == Format::D16_Unorm) {
      // This format has no stencil, so a stencil flag has no effect on it.
      if (clearFlags & ClearFlag::Depth) {
        const auto v = static_cast<uint16>(std::lround(std::clamp(depth, 0.0f, 1.0f) * 65535.0f));
        fill(tex, level, r, reinterpret_cast<const uint8*>(&v), 2);
      }
    } else {
      // The remaining formats hold depth as a float in the first four bytes. An 8-byte texel has
      // its stencil in byte 4, and the three bytes after it are left alone.
      const bool withStencil = BytesPerPixel(format) == 8;
      update(tex, level, r, [&](uint8* p) {
        if (clearFlags & ClearFlag::Depth) std::memcpy(p, &depth, 4);
        if ((clearFlags & ClearFlag::Stencil) && withStencil) p[4] = stencil;
      });
    }
  }
}

} // namespace

size_t FakeCallLog::count(std::string_view name) const {
  return static_cast<size_t>(
      std::count_if(calls_.begin(), calls_.end(), [&](const FakeCall& c) { return c.name == name; }));
}

std::vector<std::string> FakeCallLog::names() const {
  std::vector<std::string> out;
  for (const auto& c : calls_) out.push_back(c.name);
  return out;
}

// ---- backend ----

FakeBackend::FakeBackend() = default;
FakeBackend::~FakeBackend() = default;

// Puts every setting back to its default and forgets the adapters, attempts and calls. Devices
// that already exist live on with the record-only choice they copied when they were made.
void FakeBackend::reset() {
  adapters.clear();
  deviceResult = nullptr;
  qualityLevels = nullptr;
  swapChainResult = Result::Ok;
  rowAlignment = 1;
  recordOnly = false;
  attempts.clear();
  calls.clearCalls();
  lastDevice = nullptr;
  made_.clear();
}

// Returns null when the current backend is not a fake, which lets a test skip itself. Each call
// resets the fake, so take the pointer first and configure it afterwards; a second call would wipe
// the setup.
FakeBackend* FakeBackend::InUse() {
  auto* fake = dynamic_cast<FakeBackend*>(CurrentBackend());
  if (fake) fake->reset();
  return fake;
}

Result FakeBackend::enumAdapters(uint32 index, Ref<Adapter>* adapter) {
  calls.record({"EnumAdapters", {}, {index}});
  if (!adapter) return Result::InvalidArg;
  if (index >= adapters.size()) return Result::NotFound;
  // Adapters are built on first use and kept, so the same index returns the same object and
  // callers can compare pointers. They are rebuilt when the number of specs changes, so a spec's
  // contents should be settled before the first enumeration.
  if (made_.size() != adapters.size()) {
    made_.clear();
    for (size_t i = 0; i < adapters.size(); ++i) {
      const AdapterSpec& s = adapters[i];
      AdapterDesc d;
      d.description = s.description;
      d.vendorId = s.vendorId;
      d.dedicatedVideoMemory = s.dedicatedVideoMemory;
      d.dedicatedSystemMemory = s.dedicatedSystemMemory;
      d.sharedSystemMemory = s.sharedSystemMemory;
      // Counted from 1, so that no adapter has an identifier of 0.
      d.luid = i + 1;
      made_.push_back(std::make_shared<FakeAdapter>(std::move(d), s.hasOutput, static_cast<int32>(i)));
    }
  }
  *adapter = made_[index];
  return Result::Ok;
}

Result FakeBackend::createDevice(const Ref<Adapter>& adapter, DriverType driverType, uint32 flags,
                                 const FeatureLevel* levels, uint32 levelCount, Ref<Device>* device,
                                 FeatureLevel* level) {
  // A null adapter, or one of another backend, gives null here and is noted as -1.
  const auto* fa = dynamic_cast<const FakeAdapter*>(adapter.get());
  const Attempt attempt{fa ? fa->index : -1, driverType, flags};
  // Noted before any check, so that refused and failed attempts also show, in the order in which a
  // caller fell back from one to the next.
  attempts.push_back(attempt);
  calls.record({"CreateDevice", {adapter.get()}, {attempt.adapter, static_cast<int64>(driverType), flags}});
  // An explicit adapter goes with the Unknown driver type, and no adapter with a concrete one;
  // both mismatches are refused.
  if ((adapter != nullptr) != (driverType == DriverType::Unknown)) return Result::InvalidArg;
  // The hook sees the attempt and decides its outcome, so a test can fail the hardware driver,
  // say, and let the software one succeed.
  const Result r = deviceResult ? deviceResult(attempt) : Result::Ok;
  if (Failed(r)) return r;
  // Takes the caller's first level as granted, without looking at the rest of the list.
  const FeatureLevel chosen = levels && levelCount > 0 ? levels[0] : FeatureLevel::Level11_0;
  Ref<Adapter> used = adapter;
  // Gives the device an adapter to report from getAdapter even when none was passed; the software
  // one has no output.
  if (!used) {
    AdapterDesc d;
    d.description = driverType == DriverType::Warp ? u"Fake Software Adapter" : u"Fake Default Adapter";
    used = std::make_shared<FakeAdapter>(std::move(d), driverType != DriverType::Warp, -1);
  }
  auto dev = std::make_shared<FakeDevice>(*this, used, chosen);
  // A plain pointer that owns nothing. If the caller passed no place for the device, it is
  // destroyed on return and its destructor sets this back to null.
  lastDevice = dev.get();
  if (level) *level = chosen;
  if (device) *device = std::move(dev);
  return Result::Ok;
}

Result FakeBackend::createSwapChain(const Ref<Device>& device, const SwapChainDesc& desc, Ref<SwapChain>* swapChain) {
  calls.record({"CreateSwapChain", {device.get(), desc.outputWindow}, {desc.width, desc.height, Number(desc.format)}});
  auto* fd = dynamic_cast<FakeDevice*>(device.get());
  // The arguments are checked before the injected result, so a bad call gives InvalidArg even
  // while a failure is set.
  if (!fd || !swapChain) return Result::InvalidArg;
  if (Failed(swapChainResult)) return swapChainResult;
  *swapChain = std::make_shared<FakeSwapChain>(*fd, desc);
  return Result::Ok;
}

Result FakeBackend::makeWindowAssociation(void* window, uint32 flags) {
  calls.record({"MakeWindowAssociation", {window}, {flags}});
  return Result::Ok;
}

// ---- device ----

FakeDevice::FakeDevice(FakeBackend& backend, Ref<Adapter> adapter, FeatureLevel level)
    : backend_(backend), adapter_(std::move(adapter)), level_(level), context_(*this) {
  // Either the backend's setting or the environment turns record-only on, and of the variable's
  // values just "1" counts. The choice is made here once, so a later change on the backend does
  // not reach this device.
  const char* env = std::getenv("TLV_GPU_FAKE_RECORD_ONLY");
  recordOnly_ = backend.recordOnly || (env && std::string_view(env) == "1");
}

FakeDevice::~FakeDevice() {
  // A newer device may have taken the pointer since, and that one must stay.
  if (backend_.lastDevice == this) backend_.lastDevice = nullptr;
}

// The result a test has set for a call name, or Ok without one. The creation methods record first
// and ask afterwards, so a call made to fail is still in the log.
Result FakeDevice::failure(const std::string& name) const {
  auto it = failures_.find(name);
  return it == failures_.end() ? Result::Ok : it->second;
}

// Expects a description whose mip count is already resolved: with mipLevels at 0 the texture would
// have no level at all.
Result FakeDevice::makeTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData,
                                 Ref<Texture2D>* texture) {
  record({"CreateTexture2D", {}, {desc.width, desc.height, Number(desc.format), Number(desc.usage)}});
  if (Result r = failure("CreateTexture2D"); Failed(r)) return r;
  // Goes through the same query that callers use, so an overridden quality hook applies here as
  // well. The query adds its own entry to the log after CreateTexture2D. If it fails, levels stays
  // 0 and every quality is refused.
  if (desc.sampleDesc.count > 1) {
    uint32 levels = 0;
    checkMultisampleQualityLevels(desc.format, desc.sampleDesc.count, &levels);
    if (desc.sampleDesc.quality >= levels) return Result::InvalidArg;
  }
  // Holds the alignment at 1 or more, because the pitch calculation divides by it.
  auto tex = std::make_shared<FakeTexture>(desc, std::max(backend_.rowAlignment, 1u));
  if (initialData) {
    const uint32 bpp = BytesPerPixel(desc.format);
    // Row by row, because the caller's pitch and the texture's can differ; just the texels of a
    // row are copied, not the source's padding.
    for (uint32 level = 0; level < desc.mipLevels; ++level)
      for (uint32 y = 0; y < tex->height(level); ++y)
        std::memcpy(tex->levels[level].data() + static_cast<size_t>(y) * tex->pitches[level],
                    static_cast<const uint8*>(initialData[level].sysMem) +
                        static_cast<size_t>(y) * initialData[level].sysMemPitch,
                    static_cast<size_t>(tex->width(level)) * bpp);
  }
  if (texture) *texture = std::move(tex);
  return Result::Ok;
}

Result FakeDevice::makeBuffer(const BufferDesc& desc, const SubresourceData* initialData, Ref<Buffer>* buffer) {
  record({"CreateBuffer", {}, {desc.byteWidth, static_cast<int64>(desc.usage), desc.bindFlags}});
  if (Result r = failure("CreateBuffer"); Failed(r)) return r;
  auto buf = std::make_shared<FakeBuffer>(desc);
  // Reads byteWidth bytes, so the source must be at least that long. Without it the buffer stays
  // zeroed.
  if (initialData) std::memcpy(buf->bytes.data(), initialData->sysMem, desc.byteWidth);
  if (buffer) *buffer = std::move(buf);
  return Result::Ok;
}

Result FakeDevice::makeRenderTargetView(const Ref<Texture2D>& texture, const RenderTargetViewDesc& d,
                                        Ref<RenderTargetView>* view) {
  record({"CreateRenderTargetView", {texture.get()}, {}});
  if (Result r = failure("CreateRenderTargetView"); Failed(r)) return r;
  // A null texture ends here too, after the call has been recorded.
  if (!asTexture(texture.get())) return Result::InvalidArg;
  if (view) *view = std::make_shared<FakeView<RenderTargetView, RenderTargetViewDesc>>(texture, d);
  return Result::Ok;
}

Result FakeDevice::makeDepthStencilView(const Ref<Texture2D>& texture, const DepthStencilViewDesc& d,
                                        Ref<DepthStencilView>* view) {
  record({"CreateDepthStencilView", {texture.get()}, {}});
  if (Result r = failure("CreateDepthStencilView"); Failed(r)) return r;
  if (!asTexture(texture.get())) return Result::InvalidArg;
  if (view) *view = std::make_shared<FakeView<DepthStencilView, DepthStencilViewDesc>>(texture, d);
  return Result::Ok;
}

Result FakeDevice::createShaderResourceView(const Ref<Resource>& resource, const ShaderResourceViewDesc* desc,
                                            Ref<ShaderResourceView>* view) {
  record({"CreateShaderResourceView", {resource.get()}, {}});
  if (Result r = failure("CreateShaderResourceView"); Failed(r)) return r;
  auto* tex = asTexture(resource.get());
  // A buffer or null gives no texture, so this fake makes shader views of textures alone, and of
  // those just the ones created for shader reads.
  if (!tex || !(tex->desc().bindFlags & BindFlag::ShaderResource)) return Result::InvalidArg;
  ShaderResourceViewDesc d;
  d.format = tex->desc().format;
  d.viewDimension = tex->desc().sampleDesc.count > 1 ? SrvDimension::Texture2DMS : SrvDimension::Texture2D;
  d.mipLevels = tex->desc().mipLevels;
  // A given desc replaces the defaults as a whole, its mip count included.
  if (desc) d = *desc;
  if ((d.viewDimension == SrvDimension::Texture2DMS) != (tex->desc().sampleDesc.count > 1)) return Result::InvalidArg;
  const FormatInfo* info = FindFormat(d.format);
  // A typed depth format is refused, so a view of a depth texture has to name a format through
  // which a shader can read it.
  if (!info || info->kind == FormatKind::Depth) return Result::InvalidArg;
  if (view) *view = std::make_shared<FakeView<ShaderResourceView, ShaderResourceViewDesc>>(resource, d);
  return Result::Ok;
}

Result FakeDevice::createVertexShader(const void* bytecode, size_t size, Ref<VertexShader>* shader) {
  record({"CreateVertexShader", {}, {static_cast<int64>(size)}});
  if (Result r = failure("CreateVertexShader"); Failed(r)) return r;
  // Parsing serves as the check: the bytecode must be a well-formed container of the right stage,
  // and the parsed content is then dropped because nothing is executed. An injected failure comes
  // first, whatever the bytecode.
  auto parsed = ParseShaderContainer(bytecode, size);
  if (!parsed || parsed->stage != ShaderStage::Vertex) return Result::InvalidArg;
  if (shader) *shader = std::make_shared<FakeVertexShader>();
  return Result::Ok;
}

Result FakeDevice::createPixelShader(const void* bytecode, size_t size, Ref<PixelShader>* shader) {
  record({"CreatePixelShader", {}, {static_cast<int64>(size)}});
  if (Result r = failure("CreatePixelShader"); Failed(r)) return r;
  auto parsed = ParseShaderContainer(bytecode, size);
  if (!parsed || parsed->stage != ShaderStage::Pixel) return Result::InvalidArg;
  if (shader) *shader = std::make_shared<FakePixelShader>();
  return Result::Ok;
}

// The attributes are ignored since no vertex is ever fetched; the log keeps the count passed in.
Result FakeDevice::makeInputLayout(uint32 count, std::vector<VertexAttribute>, Ref<InputLayout>* layout) {
  record({"CreateInputLayout", {}, {count}});
  if (Result r = failure("CreateInputLayout"); Failed(r)) return r;
  if (layout) *layout = std::make_shared<FakeInputLayout>();
  return Result::Ok;
}

Result FakeDevice::makeBlendState(const BlendDesc& desc, Ref<BlendState>* state) {
  record({"CreateBlendState", {}, {}});
  if (Result r = failure("CreateBlendState"); Failed(r)) return r;
  // The state object carries its description, so a test can ask a bound state what it was made
  // from. The three state methods below work the same way.
  if (state) *state = std::make_shared<DescribedState<BlendState, BlendDesc>>(desc);
  return Result::Ok;
}

Result FakeDevice::makeRasterizerState(const RasterizerDesc& desc, Ref<RasterizerState>* state) {
  record({"CreateRasterizerState", {}, {}});
  if (Result r = failure("CreateRasterizerState"); Failed(r)) return r;
  if (state) *state = std::make_shared<DescribedState<RasterizerState, RasterizerDesc>>(desc);
  return Result::Ok;
}

Result FakeDevice::makeDepthStencilState(const DepthStencilDesc& desc, Ref<DepthStencilState>* state) {
  record({"CreateDepthStencilState", {}, {}});
  if (Result r = failure("CreateDepthStencilState"); Failed(r)) return r;
  if (state) *state = std::make_shared<DescribedState<DepthStencilState, DepthStencilDesc>>(desc);
  return Result::Ok;
}

Result FakeDevice::makeSamplerState(const SamplerDesc& desc, Ref<SamplerState>* state) {
  record({"CreateSamplerState", {}, {}});
  if (Result r = failure("CreateSamplerState"); Failed(r)) return r;
  if (state) *state = std::make_shared<DescribedState<SamplerState, SamplerDesc>>(desc);
  return Result::Ok;
}

Result FakeDevice::checkMultisampleQualityLevels(Format format, uint32 sampleCount, uint32* levels) {
  record({"CheckMultisampleQualityLevels", {}, {Number(format), sampleCount}});
  if (!levels) return Result::InvalidArg;
  *levels = 0;
  // The result was set to 0 first, so a caller that ignores the error still reads no support.
  if (Result r = failure("CheckMultisampleQualityLevels"); Failed(r)) return r;
  if (!FindFormat(format) || sampleCount < 1) return Result::InvalidArg;
  // Without a hook, 1, 2, 4 and 8 samples have one quality level, so quality 0 is the one that
  // makeTexture2D accepts, and other counts have none.
  if (backend_.qualityLevels)
    *levels = backend_.qualityLevels(format, sampleCount);
  else
    *levels = sampleCount == 1 || sampleCount == 2 || sampleCount == 4 || sampleCount == 8 ? 1 : 0;
  return Result::Ok;
}

Result FakeDevice::getAdapter(Ref<Adapter>* adapter) {
  record({"GetAdapter", {}, {}});
  if (Result r = failure("GetAdapter"); Failed(r)) return r;
  if (!adapter) return Result::InvalidArg;
  *adapter = adapter_;
  return Result::Ok;
}

bool FakeDevice::makeCurrent() {
  record({"MakeCurrent", {}, {}});
  // Tracks the state without any real context behind it, so it always succeeds.
  current_ = true;
  return true;
}

void FakeDevice::releaseCurrent() {
  record({"ReleaseCurrent", {}, {}});
  current_ = false;
}

// Points into the texture's own storage instead of copying it, so the result is good while the
// texture lives and shows later writes. It is empty for a foreign texture, a level out of range,
// or contents that a record-only clear left unknown.
FakeTexels ReadFakeTexture(const Texture2D* texture, uint32 level) {
  auto* tex = dynamic_cast<const FakeTexture*>(texture);
  if (!tex || level >= tex->levels.size() || !tex->readable) return {};
  return {tex->levels[level].data(), tex->pitches[level], tex->width(level), tex->height(level)};
}

// ---- context ----

Ref<SamplerState> FakeContext::sampler(ShaderStage stage, uint32 slot) const {
  // Index 0 of each table is the vertex stage and 1 the pixel stage. A slot past the end reads as
  // null, as an empty one does.
  return slot < SamplerSlots ? samplers_[stage == ShaderStage::Vertex ? 0 : 1][slot] : nullptr;
}
Ref<ShaderResourceView> FakeContext::shaderResource(ShaderStage stage, uint32 slot) const {
  return slot < ShaderResourceSlots ? views_[stage == ShaderStage::Vertex ? 0 : 1][slot] : nullptr;
}

// Removing first keeps a resource in the list at most once, so one call with false clears it
// however often it was set. The pointer is just compared, not kept alive.
void FakeContext::setBusy(const Resource* resource, bool busy) {
  busy_.erase(std::remove(busy_.begin(), busy_.end(), resource), busy_.end());
  if (busy) busy_.push_back(resource);
}

void FakeContext::iaSetInputLayout(const Ref<InputLayout>& layout) {
  record({"IASetInputLayout", {layout.get()}, {}});
  layout_ = layout;
}

// Logged as the start slot and count, then a stride and offset for each buffer: two buffers give
// six values. A missing array counts as nulls or zeros, and the buffers are not kept by the
// context.
void FakeContext::iaSetVertexBuffers(uint32 startSlot, uint32 count, const Ref<Buffer>* buffers, const uint32* strides,
                                     const uint32* offsets) {
  FakeCall c{"IASetVertexBuffers", {}, {startSlot, count}};
  for (uint32 i = 0; i < count; ++i) {
    c.objects.push_back(buffers ? buffers[i].get() : nullptr);
    c.values.push_back(strides ? strides[i] : 0);
    c.values.push_back(offsets ? offsets[i] : 0);
  }
  record(std::move(c));
}

void FakeContext::iaSetIndexBuffer(const Ref<Buffer>& buffer, Format format, uint32 offset) {
  record({"IASetIndexBuffer", {buffer.get()}, {Number(format), offset}});
}

// Kept apart from the log, so the current topology can be read without searching the calls.
void FakeContext::iaSetPrimitiveTopology(Topology topology) {
  record({"IASetPrimitiveTopology", {}, {static_cast<int64>(topology)}});
  topology_ = topology;
}

void FakeContext::vsSetShader(const Ref<VertexShader>& shader) {
  record({"VSSetShader", {shader.get()}, {}});
  vs_ = shader;
}
void FakeContext::psSetShader(const Ref<PixelShader>& shader) {
  record({"PSSetShader", {shader.get()}, {}});
  ps_ = shader;
}

namespace {
// Stores the bindings and builds the log entry in one pass, so the two cannot disagree on order. A
// null array unbinds the whole range.
template <class T>
FakeCall slotsCall(const char* name, Ref<T>* slots, uint32 capacity, uint32 start, uint32 count, const Ref<T>* values) {
  FakeCall c{name, {}, {start, count}};
  for (uint32 i = 0; i < count; ++i) {
    const Ref<T> v = values ? values[i] : nullptr;
    c.objects.push_back(v.get());
    // Slots past the capacity are logged but not stored: with a capacity of 16, a start of 15 and
    // a count of 2, both objects are in the log and just the first is bound.
    if (start + i < capacity) slots[start + i] = v;
  }
  return c;
}
} // namespace

void FakeContext::vsSetConstantBuffers(uint32 s, uint32 n, const Ref<Buffer>* b) {
  record(slotsCall("VSSetConstantBuffers", constantBuffers_[0], ConstantBufferSlots, s, n, b));
}
void FakeContext::psSetConstantBuffers(uint32 s, uint32 n, const Ref<Buffer>* b) {
  record(slotsCall("PSSetConstantBuffers", constantBuffers_[1], ConstantBufferSlots, s, n, b));
}
void FakeContext::vsSetShaderResources(uint32 s, uint32 n, const Ref<ShaderResourceView>* v) {
  record(slotsCall("VSSetShaderResources", views_[0], ShaderResourceSlots, s, n, v));
}
void FakeContext::psSetShaderResources(uint32 s, uint32 n, const Ref<ShaderResourceView>* v) {
  record(slotsCall("PSSetShaderResources", views_[1], ShaderResourceSlots, s, n, v));
}
void FakeContext::vsSetSamplers(uint32 s, uint32 n, const Ref<SamplerState>* v) {
  record(slotsCall("VSSetSamplers", samplers_[0], SamplerSlots, s, n, v));
}
void FakeContext::psSetSamplers(uint32 s, uint32 n, const Ref<SamplerState>* v) {
  record(slotsCall("PSSetSamplers", samplers_[1], SamplerSlots, s, n, v));
}

void FakeContext::omSetRenderTargets(uint32 count, const Ref<RenderTargetView>* views,
                                     const Ref<DepthStencilView>& depthStencil) {
  FakeCall c{"OMSetRenderTargets", {}, {count}};
  for (uint32 i = 0; i < RenderTargetSlots; ++i) {
    // Setting targets replaces the whole set, so slots from count on are emptied too; otherwise an
    // earlier target would still seem bound.
    rtvs_[i] = i < count && views ? views[i] : nullptr;
    if (i < count) c.objects.push_back(rtvs_[i].get());
  }
  dsv_ = depthStencil;
  // The depth view comes last in the object list, even when null, so with a count of 2 it is at
  // index 2.
  c.objects.push_back(depthStencil.get());
  record(std::move(c));
}

void FakeContext::omSetBlendState(const Ref<BlendState>& state, const float* factor, uint32 sampleMask) {
  FakeCall c{"OMSetBlendState", {state.get()}, {sampleMask}};
  // Stored in thousandths since the log holds integers: 0.5 becomes 500. A missing factor means 1
  // in every channel, hence 1000.
  for (int i = 0; i < 4; ++i) c.values.push_back(factor ? static_cast<int64>(factor[i] * 1000) : 1000);
  record(std::move(c));
  blend_ = state;
}

void FakeContext::omSetDepthStencilState(const Ref<DepthStencilState>& state, uint32 stencilRef) {
  record({"OMSetDepthStencilState", {state.get()}, {stencilRef}});
  depthStencil_ = state;
  stencilRef_ = stencilRef;
}

void FakeContext::rsSetState(const Ref<RasterizerState>& state) {
  record({"RSSetState", {state.get()}, {}});
  rasterizer_ = state;
}

// The count is logged as given, but just the first viewport is kept and logged, its values cut to
// integers. A depth range of 0 to 0.5 thus reads 0 and 0 in the log, while viewport_ holds the
// exact numbers.
void FakeContext::rsSetViewports(uint32 count, const Viewport* viewports) {
  FakeCall c{"RSSetViewports", {}, {count}};
  if (count > 0 && viewports) {
    viewport_ = viewports[0];
    for (float f : {viewports[0].topLeftX, viewports[0].topLeftY, viewports[0].width, viewports[0].height,
                    viewports[0].minDepth, viewports[0].maxDepth})
      c.values.push_back(static_cast<int64>(f));
  }
  record(std::move(c));
}

void FakeContext::rsSetScissorRects(uint32 count, const ScissorRect* rects) {
  FakeCall c{"RSSetScissorRects", {}, {count}};
  // A count of 0 or a null pointer leaves the previous rectangle in place.
  if (count > 0 && rects) {
    scissor_ = rects[0];
    c.values.insert(c.values.end(), {rects[0].left, rects[0].top, rects[0].right, rects[0].bottom});
  }
  record(std::move(c));
}

void FakeContext::clearRenderTargetView(const Ref<RenderTargetView>& view, const float color[4]) {
  record({"ClearRenderTargetView",
          {view.get()},
          {static_cast<int64>(color[0] * 1000), static_cast<int64>(color[1] * 1000),
           static_cast<int64>(color[2] * 1000), static_cast<int64>(color[3] * 1000)}});
  if (!view) return;
  auto* tex = asTexture(view->resource().get());
  if (!tex) return;
  // Nothing is written in this mode, so the stored texels no longer match what a real clear would
  // have left. Marking the texture unreadable makes reads fail instead of returning old data.
  if (device_.recordOnly()) {
    tex->readable = false;
    return;
  }
  // The view's format decides the encoding, not the texture's, so clearing through an sRGB view
  // stores sRGB values.
  const std::vector<uint8> texel = colorTexel(view->desc().format, color);
  fill(*tex, view->desc().mipSlice, wholeLevel(*tex, view->desc().mipSlice), texel.data(), texel.size());
}

void FakeContext::clearDepthStencilView(const Ref<DepthStencilView>& view, uint32 clearFlags, float depth,
                                        uint8 stencil) {
  record({"ClearDepthStencilView", {view.get()}, {clearFlags, static_cast<int64>(depth * 1000), stencil}});
  if (!view) return;
  auto* tex = asTexture(view->resource().get());
  if (!tex) return;
  if (device_.recordOnly()) {
    tex->readable = false;
    return;
  }
  // A full clear is the rectangle clear with one rectangle that covers the view's level.
  const ScissorRect whole = wholeLevel(*tex, view->desc().mipSlice);
  clearDepthStencil(*tex, view->desc().mipSlice, clearFlags, depth, stencil, &whole, 1);
}

// Recorded with the rectangles' count and the first rectangle.
bool FakeContext::clearColorRects(const Ref<RenderTargetView>& view, const float color[4], const ScissorRect* rects,
                                  uint32 count) {
  // Reads the first rectangle and, below, the view without a test, so the caller must pass at
  // least one rectangle and a view that is not null.
  record(
      {"ClearRenderTargetViewRects",
       {view.get()},
       {static_cast<int64>(color[0] * 1000), static_cast<int64>(color[1] * 1000), static_cast<int64>(color[2] * 1000),
        static_cast<int64>(color[3] * 1000), count, rects[0].left, rects[0].top, rects[0].right, rects[0].bottom}});
  auto* tex = asTexture(view->resource().get());
  if (!tex) return false;
  // Texels the fake does not hold stay as unreadable as they were.
  if (device_.recordOnly()) return true;
  const std::vector<uint8> texel = colorTexel(view->desc().format, color);
  // The rectangles must already be clipped to the level. Where they overlap the order does not
  // matter, as all get the same texel.
  for (uint32 i = 0; i < count; ++i) fill(*tex, view->desc().mipSlice, rects[i], texel.data(), texel.size());
  return true;
}

bool FakeContext::clearDepthStencilRects(const Ref<DepthStencilView>& view, uint32 clearFlags, float depth,
                                         uint8 stencil, const ScissorRect* rects, uint32 count) {
  record({"ClearDepthStencilViewRects",
          {view.get()},
          {clearFlags, static_cast<int64>(depth * 1000), stencil, count, rects[0].left, rects[0].top, rects[0].right,
           rects[0].bottom}});
  auto* tex = asTexture(view->resource().get());
  if (!tex) return false;
  // Reports success without touching the texels or the readable flag, as the colour version does.
  if (device_.recordOnly()) return true;
  clearDepthStencil(*tex, view->desc().mipSlice, clearFlags, depth, stencil, rects, count);
  return true;
}

// This and the other draw calls are log entries alone: no vertex is read and no target changes.
void FakeContext::draw(uint32 vertexCount, uint32 startVertex) { record({"Draw", {}, {vertexCount, startVertex}}); }
void FakeContext::drawIndexed(uint32 indexCount, uint32 startIndex, int32 baseVertex) {
  record({"DrawIndexed", {}, {indexCount, startIndex, baseVertex}});
}
void FakeContext::drawInstanced(uint32 vertexCountPerInstance, uint32 instanceCount, uint32 startVertex,
                                uint32 startInstance) {
  record({"DrawInstanced", {}, {vertexCountPerInstance, instanceCount, startVertex, startInstance}});
}
void FakeContext::drawIndexedInstanced(uint32 indexCountPerInstance, uint32 instanceCount, uint32 startIndex,
                                       int32 baseVertex, uint32 startInstance) {
  record({"DrawIndexedInstanced", {}, {indexCountPerInstance, instanceCount, startIndex, baseVertex, startInstance}});
}

// Hands out a pointer straight into the resource's bytes, so writes take effect at once and unmap
// has nothing to copy back. The result is zeroed before the checks, so a failed map leaves a null
// pointer.
Result FakeContext::map(Resource* resource, uint32 subresource, MapType type, uint32 flags, MappedSubresource* mapped) {
  record({"Map", {resource}, {subresource, static_cast<int64>(type), flags}});
  if (!mapped) return Result::InvalidArg;
  *mapped = {};
  // An injected failure comes before the checks on the resource, so it applies to whatever is
  // being mapped.
  if (Failed(mapResult)) return mapResult;
  // Busy matters just to callers that asked not to wait; for others the map goes on as if the wait
  // had ended.
  if ((flags & MapFlagDoNotWait) && std::find(busy_.begin(), busy_.end(), resource) != busy_.end())
    return Result::WasStillDrawing;
  if (FakeBuffer* buf = asBuffer(resource)) {
    const Usage u = buf->desc().usage;
    if (buf->mapped || subresource != 0) return Result::InvalidArg;
    // A dynamic buffer can be written by discarding or by promising not to overwrite, and by no
    // other type. Both hand out the same bytes with the old contents still in them.
    if (u == Usage::Dynamic && type != MapType::WriteDiscard && type != MapType::WriteNoOverwrite)
      return Result::InvalidArg;
    if (u != Usage::Dynamic && u != Usage::Staging) return Result::InvalidArg;
    buf->mapped = true;
    mapped->data = buf->bytes.data();
    mapped->rowPitch = mapped->depthPitch = buf->desc().byteWidth;
    return Result::Ok;
  }
  FakeTexture* tex = asTexture(resource);
  // A null resource ends here, since neither cast accepts it. The subresource is the mip level.
  if (!tex || tex->mapped || subresource >= tex->desc().mipLevels) return Result::InvalidArg;
  const Usage u = tex->desc().usage;
  const bool reading = type == MapType::Read || type == MapType::ReadWrite;
  if (u != Usage::Staging && u != Usage::Dynamic) return Result::InvalidArg;
  if (reading && !(tex->desc().cpuAccessFlags & CpuAccess::Read)) return Result::InvalidArg;
  // The access flags would allow this read, but a record-only clear or a copy from such a texture
  // left the contents unknown, which is told apart from a bad argument by InvalidCall.
  if (reading && !tex->readable) return Result::InvalidCall;
  if (!reading && !(tex->desc().cpuAccessFlags & CpuAccess::Write)) return Result::InvalidArg;
  tex->mapped = true;
  mapped->data = tex->levels[subresource].data();
  mapped->rowPitch = tex->pitches[subresource];
  // With one slice per level, the depth pitch is the size of the whole level: row pitch times
  // height.
  mapped->depthPitch = static_cast<uint32>(tex->levels[subresource].size());
  return Result::Ok;
}

void FakeContext::unmap(Resource* resource, uint32 subresource) {
  record({"Unmap", {resource}, {subresource}});
  // At most one of the two casts succeeds. Unmapping what is not mapped changes nothing.
  if (FakeBuffer* buf = asBuffer(resource)) buf->mapped = false;
  if (FakeTexture* tex = asTexture(resource)) tex->mapped = false;
}

void FakeContext::updateSubresource(Resource* resource, uint32 subresource, const Box* box, const void* data,
                                    uint32 rowPitch, uint32) {
  record({"UpdateSubresource", {resource}, {subresource, rowPitch}});
  if (!data) return;
  if (FakeBuffer* buf = asBuffer(resource)) {
    // For a buffer the box is a byte range, from left up to but not including right: 16 to 48
    // writes 32 bytes. Without one the whole buffer is written.
    const uint32 left = box ? box->left : 0, right = box ? box->right : buf->desc().byteWidth;
    if (right > left && right <= buf->bytes.size()) std::memcpy(buf->bytes.data() + left, data, right - left);
    return;
  }
  FakeTexture* tex = asTexture(resource);
  if (!tex || subresource >= tex->levels.size()) return;
  Box b{0, 0, 0, tex->width(subresource), tex->height(subresource), 1};
  if (box) b = *box;
  // The box is checked as a whole before the first copy, so a bad one is dropped without a partial
  // write. The test also keeps the unsigned widths below from wrapping.
  if (b.right > tex->width(subresource) || b.bottom > tex->height(subresource) || b.right <= b.left ||
      b.bottom <= b.top)
    return;
  // A full write of the sole level replaces every texel, so the contents are known again. With a
  // box or with more levels, some texels would still be unknown.
  if (!box && tex->levels.size() == 1) tex->readable = true;
  const uint32 bpp = BytesPerPixel(tex->desc().format);
  // The data starts at the box's top left corner, not the texture's: with a top of 2, row 2 of the
  // texture is read from row 0 of the source.
  for (uint32 y = b.top; y < b.bottom; ++y)
    std::memcpy(tex->levels[subresource].data() + static_cast<size_t>(y) * tex->pitches[subresource] + b.left * bpp,
                static_cast<const uint8*>(data) + static_cast<size_t>(y - b.top) * rowPitch,
                static_cast<size_t>(b.right - b.left) * bpp);
}

void FakeContext::copyResource(Resource* destination, Resource* source) {
  record({"CopyResource", {destination, source}, {}});
  if (FakeBuffer* d = asBuffer(destination)) {
    FakeBuffer* s = asBuffer(source);
    // Buffers of different sizes are left alone instead of being copied in part.
    if (s && s->bytes.size() == d->bytes.size()) d->bytes = s->bytes;
    return;
  }
  FakeTexture* d = asTexture(destination);
  FakeTexture* s = asTexture(source);
  // The layouts must match in size, level count and bytes per texel; the formats themselves may
  // differ, as the bytes are copied without conversion.
  if (!d || !s || d == s || d->desc().width != s->desc().width || d->desc().height != s->desc().height ||
      d->levels.size() != s->levels.size() || BytesPerPixel(d->desc().format) != BytesPerPixel(s->desc().format))
    return;
  // Unknown contents stay unknown through a copy, and a good source makes an unreadable
  // destination readable again, because every level is replaced.
  d->readable = s->readable;
  if (!s->readable) return;
  const uint32 bpp = BytesPerPixel(d->desc().format);
  // Copied by rows since the two textures may have been made under different row alignments.
  for (size_t level = 0; level < d->levels.size(); ++level)
    for (uint32 y = 0; y < d->height(static_cast<uint32>(level)); ++y)
      std::memcpy(d->levels[level].data() + static_cast<size_t>(y) * d->pitches[level],
                  s->levels[level].data() + static_cast<size_t>(y) * s->pitches[level],
                  static_cast<size_t>(d->width(static_cast<uint32>(level))) * bpp);
}

void FakeContext::copySubresourceRegion(Resource* destination, uint32 dstSub, uint32 x, uint32 y, uint32 z,
                                        Resource* source, uint32 srcSub, const Box* sourceBox) {
  FakeCall c{"CopySubresourceRegion", {destination, source}, {dstSub, x, y, z, srcSub}};
  // The box is appended when there is one, so the log entry has 5 values without it and 11 with
  // it.
  if (sourceBox)
    c.values.insert(c.values.end(), {sourceBox->left, sourceBox->top, sourceBox->front, sourceBox->right,
                                     sourceBox->bottom, sourceBox->back});
  record(std::move(c));
  // Texels move between textures alone; for buffers the call is just logged.
  FakeTexture* d = asTexture(destination);
  FakeTexture* s = asTexture(source);
  if (!d || !s || dstSub >= d->levels.size() || srcSub >= s->levels.size()) return;
  Box b{0, 0, 0, s->width(srcSub), s->height(srcSub), 1};
  if (sourceBox) b = *sourceBox;
  if (b.right > s->width(srcSub) || b.bottom > s->height(srcSub) || b.right <= b.left || b.bottom <= b.top) return;
  // Nothing is clipped: a region that does not fit the destination level is dropped whole.
  if (x + (b.right - b.left) > d->width(dstSub) || y + (b.bottom - b.top) > d->height(dstSub)) return;
  // Readability is kept per texture, so taking even a small region from an unreadable source makes
  // all of the destination unreadable. A readable source does not restore it, as the other texels
  // stay unknown.
  if (!s->readable) {
    d->readable = false;
    return;
  }
  const uint32 bpp = BytesPerPixel(d->desc().format);
  // Row 0 of the loop takes the source's row b.top to the destination's row y, so the box
  // positions the source and x and y the destination.
  for (uint32 row = 0; row < b.bottom - b.top; ++row)
    std::memcpy(d->levels[dstSub].data() + static_cast<size_t>(y + row) * d->pitches[dstSub] + x * bpp,
                s->levels[srcSub].data() + static_cast<size_t>(b.top + row) * s->pitches[srcSub] + b.left * bpp,
                static_cast<size_t>(b.right - b.left) * bpp);
}

void FakeContext::flush() { record({"Flush", {}, {}}); }

// ---- swap chain ----

FakeSwapChain::FakeSwapChain(FakeDevice& device, const SwapChainDesc& desc) : device_(device), desc_(desc) {
  resizeBuffers(desc.bufferCount, desc.width, desc.height, desc.format, desc.flags);
  clearCalls();
}

Result FakeSwapChain::getBuffer(uint32 index, Ref<Texture2D>* buffer) {
  record({"GetBuffer", {}, {index}});
  // Index 0 is the one buffer there is, whatever count was asked for. The reference given out must
  // be dropped before the next resize.
  if (!buffer || index != 0 || !buffer_) return Result::InvalidArg;
  *buffer = buffer_;
  return Result::Ok;
}

Result FakeSwapChain::present(uint32 syncInterval, uint32 flags) {
  record({"Present", {}, {syncInterval, flags}});
  // Nothing is shown or swapped; a test sets the result to imitate an occluded window or a lost
  // device.
  return presentResult;
}

Result FakeSwapChain::resizeBuffers(uint32 bufferCount, uint32 width, uint32 height, Format format, uint32 flags) {
  record({"ResizeBuffers", {}, {bufferCount, width, height, Number(format), flags}});
  if (Failed(resizeResult)) return resizeResult;
  // The chain holds one reference itself, so a count above 1 means that a caller, or a view of the
  // buffer, still holds it. The resize is refused and the old buffer and description stay.
  if (buffer_ && buffer_.use_count() > 1) return Result::InvalidCall;
  Texture2DDesc td;
  // There is no window to measure, so a size of 0 becomes 8 instead of the window's own size.
  td.width = width ? width : 8;
  td.height = height ? height : 8;
  // Unknown keeps the current format, which is why desc_ is updated below after each resize.
  td.format = format != Format::Unknown ? format : desc_.format;
  td.bindFlags = BindFlag::RenderTarget | BindFlag::ShaderResource;
  // A new texture starts zeroed and readable, so nothing of the old image survives a resize.
  auto tex = std::make_shared<FakeTexture>(td, std::max(device_.backend().rowAlignment, 1u));
  buffer_ = std::move(tex);
  desc_.width = td.width;
  desc_.height = td.height;
  desc_.format = td.format;
  return Result::Ok;
}

Result FakeSwapChain::resizeTarget(uint32 width, uint32 height) {
  record({"ResizeTarget", {}, {width, height}});
  // Shares the injected result with resizeBuffers and leaves the buffer's size alone.
  return resizeResult;
}

Result FakeSwapChain::setFullscreenState(bool fullscreen) {
  record({"SetFullscreenState", {}, {fullscreen ? 1 : 0}});
  return Result::Ok;
}

} // namespace tlv::gpu
