/*
 * Turns a shader container's bytes into a ShaderContainer and back. Reading goes through a
 * bounds-checked cursor that only moves forward, so the reader must take the fields in the order
 * in which the writer puts them. One bad field rejects the whole buffer, so a caller gets either a
 * complete container or none. The limits on counts, slots and units are applied on reading; the
 * writer emits the values it is given.
 */
#include "platform/gpu/ShaderContainer.hpp"

#include <cstring>

#include "platform/gpu/Formats.hpp"

namespace tlv::gpu {

namespace {

constexpr char kMagic[4] = {'T', 'L', 'S', 'H'};
constexpr uint32 kMaxEntries = 64;
constexpr uint32 kMaxUnit = 96;
constexpr uint32 kMaxSource = 16u << 20;

// Each read either succeeds whole and advances, or returns false and leaves the position alone. It
// borrows the bytes, which must outlive it.
class Cursor {
public:
  Cursor(const uint8* data, size_t size) : p_(data), end_(data + size) {}
  bool u8(uint8& v) {
    if (end_ - p_ < 1) return false;
    v = *p_++;
    return true;
  }
  bool u32(uint32& v) {
    if (end_ - p_ < 4) return false;
    // Built from single bytes, so neither the host's byte order nor alignment matters: 01 02 00 00
    // reads as 513.
    v = static_cast<uint32>(p_[0]) | static_cast<uint32>(p_[1]) << 8 | static_cast<uint32>(p_[2]) << 16 |
        static_cast<uint32>(p_[3]) << 24;
    p_ += 4;
    return true;
  }
  bool bytes(std::string& s, size_t n) {
    // Compares lengths instead of forming p_ + n, which for a large n would point outside the
    // buffer.
    if (static_cast<size_t>(end_ - p_) < n) return false;
    s.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return true;
  }
  bool atEnd() const { return p_ == end_; }

private:
  const uint8* p_;
  const uint8* end_;
};

void put32(std::vector<uint8>& out, uint32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8>(v >> (8 * i)));
}

} // namespace

bool HasShaderContainerMagic(const void* data, size_t size) {
  return data && size >= 4 && std::memcmp(data, kMagic, 4) == 0;
}

std::optional<ShaderContainer> ParseShaderContainer(const void* data, size_t size) {
  if (!HasShaderContainerMagic(data, size)) return std::nullopt;
  // The magic check has established size >= 4, so the subtraction cannot wrap.
  Cursor c(static_cast<const uint8*>(data) + 4, size - 4);
  ShaderContainer out;
  uint32 version = 0, stage = 0, n = 0;
  if (!c.u32(version) || version != ShaderContainer::Version) return std::nullopt;
  // Checked before the cast, so that no value outside the enum enters it.
  if (!c.u32(stage) || stage > 1) return std::nullopt;
  out.stage = static_cast<ShaderStage>(stage);

  // Capping the count first bounds the loop and the vector, whatever number the data claims.
  if (!c.u32(n) || n > kMaxEntries) return std::nullopt;
  for (uint32 i = 0; i < n; ++i) {
    ShaderInput in;
    uint8 length = 0;
    if (!c.u8(length) || length == 0 || !c.bytes(in.semantic, length)) return std::nullopt;
    // Printable ASCII without the space. The cast keeps bytes above 0x7F from comparing as
    // negative where char is signed.
    for (char ch : in.semantic)
      if (static_cast<unsigned char>(ch) < 0x21 || static_cast<unsigned char>(ch) > 0x7E) return std::nullopt;
    uint32 format = 0;
    if (!c.u32(in.semanticIndex) || !c.u32(in.location) || !c.u32(format)) return std::nullopt;
    if (in.location >= 16) return std::nullopt;
    const auto known = FormatOfNumber(format);
    if (!known) return std::nullopt;
    in.format = *known;
    out.inputs.push_back(std::move(in));
  }
  if (!c.u32(n) || n > kMaxEntries) return std::nullopt;
  for (uint32 i = 0; i < n; ++i) {
    ConstantBufferBinding b;
    if (!c.u32(b.slot) || !c.u32(b.binding)) return std::nullopt;
    if (b.slot >= ConstantBufferSlots || b.binding >= kMaxUnit) return std::nullopt;
    out.constantBuffers.push_back(b);
  }
  if (!c.u32(n) || n > kMaxEntries) return std::nullopt;
  for (uint32 i = 0; i < n; ++i) {
    TextureBinding t;
    uint32 kind = 0;
    if (!c.u32(t.textureSlot) || !c.u32(t.samplerSlot) || !c.u32(kind) || !c.u32(t.unit)) return std::nullopt;
    if (t.textureSlot >= ShaderResourceSlots || t.samplerSlot >= SamplerSlots || kind > 2 || t.unit >= kMaxUnit)
      return std::nullopt;
    t.kind = static_cast<TextureKind>(kind);
    out.textures.push_back(t);
  }
  if (!c.u32(out.outputCount) || out.outputCount > RenderTargetSlots) return std::nullopt;
  if (!c.u32(n) || n > kMaxSource || !c.bytes(out.source, n)) return std::nullopt;
  // Trailing bytes make the container malformed, so the source must end exactly at the end of the
  // data.
  if (!c.atEnd()) return std::nullopt;
  // A zero byte would end the source early for a reader that takes it as a C string.
  if (out.source.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

std::vector<uint8> WriteShaderContainer(const ShaderContainer& container) {
  std::vector<uint8> out(kMagic, kMagic + 4);
  put32(out, ShaderContainer::Version);
  put32(out, static_cast<uint32>(container.stage));
  put32(out, static_cast<uint32>(container.inputs.size()));
  for (const auto& in : container.inputs) {
    out.push_back(static_cast<uint8>(in.semantic.size()));
    out.insert(out.end(), in.semantic.begin(), in.semantic.end());
    put32(out, in.semanticIndex);
    put32(out, in.location);
    put32(out, Number(in.format));
  }
  put32(out, static_cast<uint32>(container.constantBuffers.size()));
  for (const auto& b : container.constantBuffers) {
    put32(out, b.slot);
    put32(out, b.binding);
  }
  put32(out, static_cast<uint32>(container.textures.size()));
  for (const auto& t : container.textures) {
    put32(out, t.textureSlot);
    put32(out, t.samplerSlot);
    put32(out, static_cast<uint32>(t.kind));
    put32(out, t.unit);
  }
  put32(out, container.outputCount);
  put32(out, static_cast<uint32>(container.source.size()));
  out.insert(out.end(), container.source.begin(), container.source.end());
  return out;
}

} // namespace tlv::gpu
