/*
 * Checks creation descriptions before an object is made from them, and fills in what a description
 * leaves to defaults. The small predicates test one enum or group of fields, and the public
 * functions combine them, returning InvalidArg at the first rule broken. Three kinds of result go
 * beyond a yes or no: the resolved view descriptions, the mip count written back into a texture's
 * description, and the vertex attributes matched to a parsed vertex shader. No state is kept
 * between calls, so they may run in any order.
 */
#include "platform/gpu/Validation.hpp"

#include <algorithm>

#include "platform/gpu/Formats.hpp"
#include "platform/gpu/ShaderContainer.hpp"

namespace tlv::gpu {

namespace {

// The numbers 12 and 13 lie inside the range but name no factor, so the range test alone would let
// them through.
bool validBlend(Blend b) { return b >= Blend::Zero && b <= Blend::InvSrc1Alpha && Number(b) != 12 && Number(b) != 13; }
// The factors that read a colour's separate channels; validateTarget bars them from the alpha
// equation.
bool colorFactor(Blend b) {
  return b == Blend::SrcColor || b == Blend::InvSrcColor || b == Blend::DestColor || b == Blend::InvDestColor ||
         b == Blend::Src1Color || b == Blend::InvSrc1Color;
}
bool validBlendOp(BlendOp op) { return op >= BlendOp::Add && op <= BlendOp::Max; }
bool validComparison(Comparison c) { return c >= Comparison::Never && c <= Comparison::Always; }
bool validStencilOp(StencilOp op) { return op >= StencilOp::Keep && op <= StencilOp::Decr; }
bool validAddress(AddressMode a) { return a >= AddressMode::Wrap && a <= AddressMode::MirrorOnce; }

// Splits the number into the low seven bits, which must be one of the listed combinations, and a
// reduction part above them. 0x95 splits into 0x80 and 0x15 and passes; 0x54 is refused because
// 0x54 is not in the list.
bool validFilter(Filter filter) {
  const uint32 f = Number(filter);
  const uint32 reduction = f & ~0x7Fu;
  if (reduction != 0 && reduction != 0x80 && reduction != 0x100 && reduction != 0x180) return false;
  switch (f & 0x7Fu) {
  case 0x00:
  case 0x01:
  case 0x04:
  case 0x05:
  case 0x10:
  case 0x11:
  case 0x14:
  case 0x15:
  case 0x55: return true;
  default: return false;
  }
}

// The factors and operations are checked even where blending is off for the target, so a disabled
// target still needs valid enum values.
Result validateTarget(const RenderTargetBlendDesc& rt) {
  if (!validBlend(rt.srcBlend) || !validBlend(rt.destBlend) || !validBlend(rt.srcBlendAlpha) ||
      !validBlend(rt.destBlendAlpha))
    return Result::InvalidArg;
  if (colorFactor(rt.srcBlendAlpha) || colorFactor(rt.destBlendAlpha)) return Result::InvalidArg;
  if (!validBlendOp(rt.blendOp) || !validBlendOp(rt.blendOpAlpha)) return Result::InvalidArg;
  if (rt.renderTargetWriteMask > 0xF) return Result::InvalidArg;
  return Result::Ok;
}

Result validateFace(const DepthStencilOpDesc& f) {
  if (!validStencilOp(f.stencilFailOp) || !validStencilOp(f.stencilDepthFailOp) || !validStencilOp(f.stencilPassOp) ||
      !validComparison(f.stencilFunc))
    return Result::InvalidArg;
  return Result::Ok;
}

enum class ComponentClass { Float, Uint, Sint };

// Kinds other than Uint and Sint count as Float, normalised formats included, since a shader reads
// those as floating point.
ComponentClass classOf(const FormatInfo& f) {
  if (f.kind == FormatKind::Uint) return ComponentClass::Uint;
  if (f.kind == FormatKind::Sint) return ComponentClass::Sint;
  return ComponentClass::Float;
}

// Compares without regard to ASCII case and without the locale. Both names must end together:
// "POS" against "POSITION" leaves the loop at i = 3, where a has ended and b has not.
bool sameSemantic(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return a[i] == 0 && i == b.size();
}

} // namespace

// Works in two passes: the first checks the elements and resolves their offsets, the second walks
// the shader's inputs and finds the element that feeds each. The bytecode has to parse as a vertex
// shader even when count is 0.
Result ValidateInputLayout(const InputElementDesc* elements, uint32 count, const void* vsBytecode, size_t vsSize,
                           std::vector<VertexAttribute>* attributes) {
  if (count > 32 || (count > 0 && !elements)) return Result::InvalidArg;
  const auto vs = ParseShaderContainer(vsBytecode, vsSize);
  if (!vs || vs->stage != ShaderStage::Vertex) return Result::InvalidArg;

  std::vector<uint32> offsets(count);
  // The end of the latest element in each slot, where an appended one goes. Each slot counts on
  // its own, starting at 0.
  uint32 nextOffset[VertexBufferSlots] = {};
  for (uint32 i = 0; i < count; ++i) {
    const InputElementDesc& e = elements[i];
    const FormatInfo* info = FindFormat(e.format);
    if (!e.semanticName || !e.semanticName[0] || !info || !info->vertex) return Result::InvalidArg;
    if (e.inputSlot >= VertexBufferSlots ||
        (e.inputSlotClass != InputClass::PerVertex && e.inputSlotClass != InputClass::PerInstance))
      return Result::InvalidArg;
    if (e.inputSlotClass == InputClass::PerVertex && e.instanceDataStepRate != 0) return Result::InvalidArg;
    // Two elements of the same semantic and index would make the match in the second pass
    // ambiguous.
    for (uint32 j = 0; j < i; ++j)
      if (elements[j].semanticIndex == e.semanticIndex && sameSemantic(e.semanticName, elements[j].semanticName))
        return Result::InvalidArg;
    // An explicit offset moves the append position too. In one slot, a 12-byte element appended
    // first gets 0 and the next gets 12; an 8-byte element placed at 32 sends the following one to
    // 40.
    offsets[i] = e.alignedByteOffset == AppendAlignedElement ? nextOffset[e.inputSlot] : e.alignedByteOffset;
    nextOffset[e.inputSlot] = offsets[i] + info->bytesPerPixel;
  }

  std::vector<VertexAttribute> out;
  for (const ShaderInput& in : vs->inputs) {
    const FormatInfo* wanted = FindFormat(in.format);
    if (!wanted) return Result::InvalidArg;
    bool found = false;
    for (uint32 i = 0; i < count && !found; ++i) {
      const InputElementDesc& e = elements[i];
      if (e.semanticIndex != in.semanticIndex || !sameSemantic(e.semanticName, in.semantic)) continue;
      // The lookup can be dereferenced here because the first pass refused elements of unknown
      // format.
      if (classOf(*FindFormat(e.format)) != classOf(*wanted)) return Result::InvalidArg;
      // A divisor of 0 already means per vertex, so a per-instance step rate of 0, one element for
      // all instances, becomes the largest int32 instead.
      const uint32 divisor = e.inputSlotClass != InputClass::PerInstance ? 0u
                             : e.instanceDataStepRate == 0               ? 0x7FFFFFFFu
                                                                         : e.instanceDataStepRate;
      out.push_back({in.location, e.format, e.inputSlot, offsets[i], divisor});
      found = true;
    }
    if (!found) return Result::InvalidArg;
  }
  // Written on success only, so a failed check leaves the caller's vector as it was. A null
  // pointer asks for the check alone.
  if (attributes) *attributes = std::move(out);
  return Result::Ok;
}

Result ValidateBlendDesc(const BlendDesc& desc) {
  // Without independent blending the first target's description stands for all, and the other
  // seven are not looked at.
  const uint32 count = desc.independentBlendEnable ? 8 : 1;
  for (uint32 i = 0; i < count; ++i)
    if (Failed(validateTarget(desc.renderTarget[i]))) return Result::InvalidArg;
  return Result::Ok;
}

Result ValidateRasterizerDesc(const RasterizerDesc& desc) {
  if (desc.fillMode != FillMode::Wireframe && desc.fillMode != FillMode::Solid) return Result::InvalidArg;
  if (desc.cullMode < CullMode::None || desc.cullMode > CullMode::Back) return Result::InvalidArg;
  return Result::Ok;
}

Result ValidateDepthStencilDesc(const DepthStencilDesc& desc) {
  if (desc.depthWriteMask > DepthWrite::All) return Result::InvalidArg;
  if (!validComparison(desc.depthFunc)) return Result::InvalidArg;
  if (Failed(validateFace(desc.frontFace)) || Failed(validateFace(desc.backFace))) return Result::InvalidArg;
  return Result::Ok;
}

// Defaults are taken from the texture, but a given desc replaces them as a whole: its fields are
// not merged with the texture's. `resolved` must not be null and is left alone on failure.
Result ResolveRenderTargetViewDesc(const Texture2DDesc& texture, const RenderTargetViewDesc* desc,
                                   RenderTargetViewDesc* resolved) {
  if (!(texture.bindFlags & BindFlag::RenderTarget)) return Result::InvalidArg;
  RenderTargetViewDesc d;
  d.format = texture.format;
  d.viewDimension = texture.sampleDesc.count > 1 ? RtvDimension::Texture2DMS : RtvDimension::Texture2D;
  if (desc) d = *desc;
  // A multisampled view needs a multisampled texture and the reverse; comparing the two truth
  // values covers both mismatches.
  if ((d.viewDimension == RtvDimension::Texture2DMS) != (texture.sampleDesc.count > 1)) return Result::InvalidArg;
  *resolved = d;
  return Result::Ok;
}

Result ResolveDepthStencilViewDesc(const Texture2DDesc& texture, const DepthStencilViewDesc* desc,
                                   DepthStencilViewDesc* resolved) {
  if (!(texture.bindFlags & BindFlag::DepthStencil)) return Result::InvalidArg;
  DepthStencilViewDesc d;
  d.format = texture.format;
  d.viewDimension = texture.sampleDesc.count > 1 ? DsvDimension::Texture2DMS : DsvDimension::Texture2D;
  if (desc) d = *desc;
  const FormatInfo* info = FindFormat(d.format);
  // The default takes the texture's own format, so a texture of kind DepthTypeless needs a desc
  // that names a depth format.
  if (!info || info->kind != FormatKind::Depth) return Result::InvalidArg;
  if ((d.viewDimension == DsvDimension::Texture2DMS) != (texture.sampleDesc.count > 1)) return Result::InvalidArg;
  *resolved = d;
  return Result::Ok;
}

Result ValidateSamplerDesc(const SamplerDesc& desc) {
  if (!validFilter(desc.filter)) return Result::InvalidArg;
  if (!validAddress(desc.addressU) || !validAddress(desc.addressV) || !validAddress(desc.addressW))
    return Result::InvalidArg;
  if (desc.maxAnisotropy > 16) return Result::InvalidArg;
  if ((Number(desc.filter) & FilterBit::Anisotropic) && desc.maxAnisotropy < 1) return Result::InvalidArg;
  if (!validComparison(desc.comparisonFunc)) return Result::InvalidArg;
  // NaN is the one value that differs from itself, so this refuses NaN in either bound.
  if (desc.minLOD != desc.minLOD || desc.maxLOD != desc.maxLOD) return Result::InvalidArg;
  return Result::Ok;
}

// The description is changed in place: a mip count of 0 is filled in early because later checks
// compare against the real count. It can therefore come back changed even when a later check
// fails.
Result ValidateTexture2DDesc(Texture2DDesc& desc, const SubresourceData* initialData) {
  const FormatInfo* info = FindFormat(desc.format);
  if (!info) return Result::InvalidArg;
  if (!info->texture && info->kind != FormatKind::Depth) return Result::InvalidArg;
  if (desc.width < 1 || desc.height < 1 || desc.width > 16384 || desc.height > 16384) return Result::InvalidArg;
  if (desc.arraySize != 1) return Result::InvalidArg;
  const uint32 full = FullMipCount(desc.width, desc.height);
  if (desc.mipLevels == 0) desc.mipLevels = full;
  if (desc.mipLevels > full) return Result::InvalidArg;
  if (desc.sampleDesc.count < 1) return Result::InvalidArg;
  // Multisampled textures have a single level and stay with default usage, so they are not mapped.
  if (desc.sampleDesc.count > 1 && (desc.mipLevels != 1 || desc.usage != Usage::Default)) return Result::InvalidArg;
  if (desc.sampleDesc.count == 1 && desc.sampleDesc.quality != 0) return Result::InvalidArg;
  if ((desc.bindFlags & BindFlag::RenderTarget) && !info->renderTarget) return Result::InvalidArg;
  const bool depth = info->kind == FormatKind::Depth || info->kind == FormatKind::DepthTypeless;
  if ((desc.bindFlags & BindFlag::DepthStencil) && !depth) return Result::InvalidArg;
  if ((desc.bindFlags & BindFlag::DepthStencil) && (desc.bindFlags & BindFlag::RenderTarget)) return Result::InvalidArg;
  // Just the typed depth kind is barred from shader reads; a texture to be used both as depth and
  // as shader input has to be created with a DepthTypeless format.
  if (info->kind == FormatKind::Depth && (desc.bindFlags & BindFlag::ShaderResource)) return Result::InvalidArg;
  if (desc.bindFlags & (BindFlag::VertexBuffer | BindFlag::IndexBuffer | BindFlag::ConstantBuffer))
    return Result::InvalidArg;
  // Usage decides which CPU access and bindings go together: immutable data must arrive at
  // creation, dynamic is write-only, and staging takes no binding at all.
  switch (desc.usage) {
  case Usage::Immutable:
    if (!initialData || desc.cpuAccessFlags != 0) return Result::InvalidArg;
    if (desc.bindFlags & (BindFlag::RenderTarget | BindFlag::DepthStencil)) return Result::InvalidArg;
    break;
  case Usage::Default:
    if (desc.cpuAccessFlags != 0) return Result::InvalidArg;
    break;
  case Usage::Dynamic:
    if (desc.cpuAccessFlags != CpuAccess::Write || desc.mipLevels != 1) return Result::InvalidArg;
    if (desc.bindFlags & (BindFlag::RenderTarget | BindFlag::DepthStencil)) return Result::InvalidArg;
    break;
  case Usage::Staging:
    if (desc.bindFlags != 0 || desc.cpuAccessFlags == 0) return Result::InvalidArg;
    if (desc.cpuAccessFlags & ~(CpuAccess::Read | CpuAccess::Write)) return Result::InvalidArg;
    break;
  default: return Result::InvalidArg;
  }
  if (depth && initialData) return Result::InvalidArg;
  if (initialData) {
    // initialData is read as an array with one entry per level, so it must hold mipLevels entries.
    for (uint32 level = 0; level < desc.mipLevels; ++level) {
      // Halved per level and held at 1: a width of 5 gives 5, 2, 1.
      const uint32 w = std::max(desc.width >> level, 1u);
      if (!initialData[level].sysMem || initialData[level].sysMemPitch < w * info->bytesPerPixel)
        return Result::InvalidArg;
    }
  }
  return Result::Ok;
}

Result ValidateBufferDesc(const BufferDesc& desc, const SubresourceData* initialData) {
  if (desc.byteWidth == 0) return Result::InvalidArg;
  if (desc.bindFlags & (BindFlag::RenderTarget | BindFlag::DepthStencil)) return Result::InvalidArg;
  if (desc.bindFlags & BindFlag::ConstantBuffer) {
    // Constant buffers come in whole 16-byte registers, at most 4096 of them, and may have no
    // other binding.
    if (desc.byteWidth % 16 != 0 || desc.byteWidth > 65536) return Result::InvalidArg;
    if (desc.bindFlags != BindFlag::ConstantBuffer) return Result::InvalidArg;
  }
  switch (desc.usage) {
  case Usage::Immutable:
    if (!initialData || !initialData->sysMem || desc.cpuAccessFlags != 0) return Result::InvalidArg;
    break;
  case Usage::Default:
    if (desc.cpuAccessFlags != 0) return Result::InvalidArg;
    break;
  case Usage::Dynamic:
    if (desc.cpuAccessFlags != CpuAccess::Write) return Result::InvalidArg;
    break;
  case Usage::Staging:
    if (desc.bindFlags != 0 || desc.cpuAccessFlags == 0) return Result::InvalidArg;
    break;
  default: return Result::InvalidArg;
  }
  // Immutable buffers were checked above; this covers the other usages, where the data is optional
  // but must point somewhere if given.
  if (initialData && !initialData->sysMem) return Result::InvalidArg;
  return Result::Ok;
}

} // namespace tlv::gpu
