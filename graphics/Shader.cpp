/*
 * Gives vertex and pixel shaders and constant buffers a lifetime tied to their copies. A path
 * constructor turns a file into bytecode, either read as it stands or compiled, and the shader
 * component returns an id that goes into a shared holder; the last copy to go releases it. The
 * component is looked up again on each use, so a missing engine yields id 0, null or false.
 * Constant buffers declare a size with init(), and the GPU buffer is made when create(),
 * getBuffer() or update() first needs it.
 */
#include "graphics/Shader.hpp"

#include <cstring>

#include "graphics/CD3D11Shader.hpp"
#include "io/BinaryReader.hpp"
#include "platform/gpu/ShaderContainer.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace detail {

// The component may already be gone when a late copy dies, for instance at shutdown; then there is
// nothing to give the id back to.
template <ShaderStage Stage>
ShaderIdHolder<Stage>::~ShaderIdHolder() {
  ITalvoShader* shaders = TalvoEngine::GetShader();
  if (!shaders) return;
  if constexpr (Stage == ShaderStage::VS)
    shaders->releaseVS(id_);
  else
    shaders->releasePS(id_);
}

// The destructor body is defined here and the header declares both instances extern, so another
// stage value would need its own line in both places.
template class ShaderIdHolder<ShaderStage::VS>;
template class ShaderIdHolder<ShaderStage::PS>;

bool compileShaderFile(const FilePath& path, ByteArray& bytecode, ShaderStage stage, uint32 flags) {
  ITalvoShader* shaders = TalvoEngine::GetShader();
  return shaders && shaders->CompileShader(path, bytecode, stage, stage == ShaderStage::VS ? u"VS" : u"PS", flags);
}

} // namespace detail

namespace {

// D3DCOMPILE_ENABLE_STRICTNESS | D3DCOMPILE_OPTIMIZATION_LEVEL3 | D3DCOMPILE_WARNINGS_ARE_ERRORS
constexpr uint32 kCompileFlags = 0x48800;

// The id of a shader made from a path: a container is taken whole, anything else is compiled.
template <class Create>
uint32 shaderFromPath(const FilePath& path, ShaderStage stage, bool preload, Create create) {
  // Id 0 is the empty shader, so each failure on the way returns 0.
  ITalvoShader* shaders = TalvoEngine::GetShader();
  if (!shaders) return 0;
  ByteArray bytecode;
  {
    // The block ends the reader's life before the shader is created.
    BinaryReader reader(path);
    uint8 magic[4];
    // Peeking leaves the position at the start, so readAll() below still gets the container with
    // its magic. A file under 4 bytes fails here.
    if (!reader.isOpened() || reader.lookahead(magic, 4) < 4) return 0;
    if (gpu::HasShaderContainerMagic(magic, 4)) {
      bytecode = reader.readAll();
    } else {
      // The compiler gets the path and not this reader, so the file is let go first.
      reader.close();
      if (!detail::compileShaderFile(path, bytecode, stage, kCompileFlags)) return 0;
    }
  }
  return create(*shaders, bytecode, preload);
}

// Constant buffers live on the shader component's device.
gpu::Device* engineDevice() {
  ITalvoShader* shaders = TalvoEngine::GetShader();
  return shaders ? shaders->getDevice() : nullptr;
}

} // namespace

// An empty shader still has a holder, one with id 0.
VertexShader::VertexShader() : handle_(std::make_shared<detail::ShaderIdHolder<ShaderStage::VS>>(0)) {}

VertexShader::VertexShader(const FilePath& path, bool preload)
    : handle_(std::make_shared<detail::ShaderIdHolder<ShaderStage::VS>>(shaderFromPath(
          path, ShaderStage::VS, preload, [](ITalvoShader& s, ByteArray& b, bool p) { return s.createVS(b, p); }))) {}

// A moved-from shader has a null handle and therefore counts as empty.
uint32 VertexShader::id() const noexcept { return handle_ ? handle_->id() : 0; }

const D3D11VertexShader* VertexShader::getData() const {
  ITalvoShader* shaders = TalvoEngine::GetShader();
  return shaders ? shaders->getVSData(id()) : nullptr;
}

// Drops this object's share only: other copies keep their holder and id, and the id goes back now
// if this was the last one.
void VertexShader::release() { handle_ = std::make_shared<detail::ShaderIdHolder<ShaderStage::VS>>(0); }

PixelShader::PixelShader() : handle_(std::make_shared<detail::ShaderIdHolder<ShaderStage::PS>>(0)) {}

PixelShader::PixelShader(const FilePath& path, bool preload)
    : handle_(std::make_shared<detail::ShaderIdHolder<ShaderStage::PS>>(shaderFromPath(
          path, ShaderStage::PS, preload, [](ITalvoShader& s, ByteArray& b, bool p) { return s.createPS(b, p); }))) {}

uint32 PixelShader::id() const noexcept { return handle_ ? handle_->id() : 0; }

const D3D11PixelShader* PixelShader::getData() const {
  ITalvoShader* shaders = TalvoEngine::GetShader();
  return shaders ? shaders->getPSData(id()) : nullptr;
}

void PixelShader::release() { handle_ = std::make_shared<detail::ShaderIdHolder<ShaderStage::PS>>(0); }

ConstantBufferBase::ConstantBufferBase() : detail_(std::make_shared<ConstantBufferDetail>()) {}

// Records the size for create() to use, shared with the other copies. 65536 passes; 65537 returns
// false and leaves the old size.
bool ConstantBufferBase::init(uint32 size) {
  if (size > MaxSize) return false;
  detail_->size = size;
  return true;
}

bool ConstantBufferBase::create() {
  // Repeated calls are cheap: once a buffer exists, it is kept.
  if (detail_->buffer) return true;
  if (detail_->size == 0) return false;
  gpu::Device* device = engineDevice();
  if (!device) return false;
  gpu::BufferDesc desc;
  desc.byteWidth = detail_->size;
  // Dynamic usage with CPU write access is what lets update() map the buffer with WriteDiscard.
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = gpu::BindFlag::ConstantBuffer;
  desc.cpuAccessFlags = gpu::CpuAccess::Write;
  desc.miscFlags = 0;
  desc.structureByteStride = 0;
  return gpu::Succeeded(device->createBuffer(desc, nullptr, &detail_->buffer)) && detail_->buffer;
}

const gpu::Ref<gpu::Buffer>* ConstantBufferBase::getBuffer() { return create() ? &detail_->buffer : nullptr; }

bool ConstantBufferBase::update(const void* data, uint32 size) {
  // create() comes first so that an update works without an earlier explicit create().
  if (!create() || size != detail_->size) return false;
  gpu::Device* device = engineDevice();
  if (!device) return false;
  gpu::Context& context = device->immediateContext();
  gpu::MappedSubresource mapped;
  // WriteDiscard gives up the old content, which is why a partial update is refused above.
  if (gpu::Failed(context.map(detail_->buffer.get(), 0, gpu::MapType::WriteDiscard, 0, &mapped))) return false;
  std::memcpy(mapped.data, data, size);
  context.unmap(detail_->buffer.get(), 0);
  return true;
}

} // namespace tlv
