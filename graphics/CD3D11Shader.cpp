/*
 * Keeps vertex and pixel shaders as bytecode records in two tables addressed by id, and binds them
 * to the device context. Creating a shader reads its bytes into a record; the device object is
 * made on first use, or at once when preloading. Binding looks the record up, obtains the object
 * and remembers the id so that a repeated bind costs nothing. `init` supplies the device and
 * context, fills the lists of built-in shaders and puts the context and the remembered ids into
 * the same empty state.
 */
#include "graphics/CD3D11Shader.hpp"

#include "core/TextConversion.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/D3D11Device.hpp"
#include "graphics/ShaderCompiler.hpp"
#include "io/INIReader.hpp"
#include "services/ITalvoConfig.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/LogOnceID.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

void fail(const char16_t* text) { Logger::Write(LogLevel::Fail, String(text)); }

// Reads the reader's bytes from its position; empty when there are none.
ByteArray readBytecode(IReader& reader) {
  const int64 size = reader.size();
  if (size <= 0) return {};
  Array<Byte> bytes(static_cast<size_t>(size));
  // The buffer is sized for the whole reader, but fewer bytes may arrive, so it is cut to the
  // count returned: a size of 1000 with 800 bytes read leaves 800. Without the cut, trailing zeros
  // would be taken for bytecode.
  const int64 got = reader.read(bytes.data(), size);
  if (got <= 0) return {};
  bytes.resize(static_cast<size_t>(got));
  return ByteArray(std::move(bytes));
}

bool preloadSetting() {
  ITalvoConfig* config = TalvoEngine::GetConfig();
  if (!config) return false;
  return config->getINI().getOptionalBool(u"D3D11.bPreloadShader").value_or(false);
}

} // namespace

gpu::VertexShader* D3D11VertexShader::get(gpu::Device* device) {
  // Creation happens once and later calls return the stored object. After a failure, or with a
  // null device, the reference stays empty, so the next call tries again while the message is
  // logged only once.
  if (!shader) {
    if (!device ||
        gpu::Failed(device->createVertexShader(bytecode.data(), static_cast<size_t>(bytecode.size()), &shader))) {
      shader.reset();
      Logger::WriteOnce(LogLevel::Fail, u"頂点シェーダの作成に失敗しました。", LogOnceID::ShaderVertexObjectFailed);
    }
  }
  return shader.get();
}

gpu::PixelShader* D3D11PixelShader::get(gpu::Device* device) {
  if (!shader) {
    if (!device ||
        gpu::Failed(device->createPixelShader(bytecode.data(), static_cast<size_t>(bytecode.size()), &shader))) {
      shader.reset();
      Logger::WriteOnce(LogLevel::Fail, u"ピクセルシェーダの作成に失敗しました。", LogOnceID::ShaderPixelObjectFailed);
    }
  }
  return shader.get();
}

CD3D11Shader::CD3D11Shader() : vertexShaders_(u"VertexShader"), pixelShaders_(u"PixelShader") {}

CD3D11Shader::~CD3D11Shader() {
  // The built-in handles go before the tables in which their ids are looked up.
  builtinPS_.clear();
  builtinVS_.clear();
  pixelShaders_.clear();
  vertexShaders_.clear();
  compiler_.reset();
}

bool CD3D11Shader::init() {
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  D3D11Device* device = graphics ? graphics->getDevice() : nullptr;
  gpu::Device* gpuDevice = device ? device->getDevice() : nullptr;
  if (!gpuDevice) return true; // no device: every shader stays empty
  return init(*gpuDevice, preloadSetting());
}

bool CD3D11Shader::init(gpu::Device& device, bool preload) {
  device_ = &device;
  context_ = &device.immediateContext();

  compiler_ = std::make_unique<ShaderCompiler>();
  // A missing compiler does not make `init` fail, because ready-made bytecode needs none; only
  // `CompileShader` depends on it.
  if (!compiler_->loaded())
    Logger::Write(LogLevel::Info, u"engine/dll(x86)/D3D/d3dcompiler_47.dll は使用しません。");
  else if (compiler_->canCompile())
    Logger::Write(LogLevel::Info, u"d3dcompiler_47.dll をロードしました。");
  else
    Logger::Write(LogLevel::Error, u"D3DCompileFromFile() が見つかりませんでした。");

  // Cleared first so that a second `init` does not append duplicates. List position must equal the
  // number's offset: index 3 is the shader named "/64703" here and "/64803" in the pixel list.
  builtinVS_.clear();
  builtinPS_.clear();
  for (uint32 n = 0; n < BuiltinVS::Count; ++n) builtinVS_.emplace_back(Format(u"/", 64700 + n), preload);
  for (uint32 n = 0; n < BuiltinPS::Count; ++n) builtinPS_.emplace_back(Format(u"/", 64800 + n), preload);

  vertexShaders_.setNullData(std::make_shared<D3D11VertexShader>());
  pixelShaders_.setNullData(std::make_shared<D3D11PixelShader>());

  // Unbinding both stages makes the context agree with the zeroed ids below; otherwise `setVS` and
  // `setPS` could skip a bind that is needed.
  context_->vsSetShader(nullptr);
  context_->psSetShader(nullptr);
  currentVS_ = 0;
  currentPS_ = 0;
  return true;
}

bool CD3D11Shader::CompileShader(const FilePath& path, ByteArray& bytecode, ShaderStage stage, const String& entryPoint,
                                 uint32 flags) {
  if (!compiler_ || !compiler_->canCompile()) {
    Logger::Write(LogLevel::Error, u"d3dcompiler_47.dll をロードしていないので、シェーダをコンパイルできません。");
    return false;
  }
  // The entry point is narrowed because the Direct3D compiler takes it as a `char` string, unlike
  // the file path.
  if (!compiler_->compileFile(path, bytecode, stage, Narrow(entryPoint), flags)) {
    Logger::Write(LogLevel::Fail,
                  Format(u"CompileShader() シェーダファイル \"", path, u"\" のコンパイルに失敗しました。"));
    return false;
  }
  return true;
}

uint32 CD3D11Shader::createVS(IReader& reader, bool preload) {
  if (!reader.isOpened()) {
    fail(u"空の reader から VertexShader を作成することはできません。");
    return 0;
  }
  auto record = std::make_shared<D3D11VertexShader>();
  record->bytecode = readBytecode(reader);
  // With preloading, bytecode the device rejects fails here and gives id 0. Without it, the record
  // still gets an id and the failure shows at the first bind.
  if (record->bytecode.size() == 0 || (preload && !record->get(device_))) {
    fail(u"VertexShader の作成に失敗しました。");
    return 0;
  }
  return vertexShaders_.add(std::move(record));
}

// Same steps as `createVS` but with a separate table, so a vertex and a pixel shader may have the
// same id.
uint32 CD3D11Shader::createPS(IReader& reader, bool preload) {
  if (!reader.isOpened()) {
    fail(u"空の reader から PixelShader を作成することはできません。");
    return 0;
  }
  auto record = std::make_shared<D3D11PixelShader>();
  record->bytecode = readBytecode(reader);
  if (record->bytecode.size() == 0 || (preload && !record->get(device_))) {
    fail(u"PixelShader の作成に失敗しました。");
    return 0;
  }
  return pixelShaders_.add(std::move(record));
}

void CD3D11Shader::releaseVS(uint32 id) {
  // Id 0 and unknown ids return early, so the profiler hears only of records actually erased.
  if (id == 0 || !vertexShaders_.get(id)) return;
  vertexShaders_.erase(id);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetReleased();
}

void CD3D11Shader::releasePS(uint32 id) {
  if (id == 0 || !pixelShaders_.get(id)) return;
  pixelShaders_.erase(id);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetReleased();
}

// The raw pointer does not keep the record alive; do not hold it across `releaseVS`.
const D3D11VertexShader* CD3D11Shader::getVSData(uint32 id) { return vertexShaders_.get(id).get(); }

const D3D11PixelShader* CD3D11Shader::getPSData(uint32 id) { return pixelShaders_.get(id).get(); }

const VertexShader& CD3D11Shader::getBuiltinVS(uint32 index) {
  // Static so that a reference can be returned for an index out of range, including any index
  // before `init` has filled the list.
  static const VertexShader empty;
  return index < builtinVS_.size() ? builtinVS_[index] : empty;
}

const PixelShader& CD3D11Shader::getBuiltinPS(uint32 index) {
  static const PixelShader empty;
  return index < builtinPS_.size() ? builtinPS_[index] : empty;
}

void CD3D11Shader::setVS(uint32 id) {
  if (id == currentVS_ || !context_) return;
  const auto record = vertexShaders_.get(id);
  // An unknown id leaves the previous shader bound and remembered.
  if (!record) return;
  // Called for its effect of creating the object; if that fails, the next line binds null.
  record->get(device_);
  context_->vsSetShader(record->shader);
  currentVS_ = id;
}

void CD3D11Shader::setPS(uint32 id) {
  if (id == currentPS_ || !context_) return;
  const auto record = pixelShaders_.get(id);
  if (!record) return;
  record->get(device_);
  context_->psSetShader(record->shader);
  currentPS_ = id;
}

void CD3D11Shader::setBuiltinVS(uint32 index) { setVS(getBuiltinVS(index).id()); }

void CD3D11Shader::setBuiltinPS(uint32 index) { setPS(getBuiltinPS(index).id()); }

void CD3D11Shader::setConstantBuffer(ShaderStage stage, uint32 slot, ConstantBufferBase& buffer) {
  if (!context_) return;
  // With no buffer, the address of an empty reference is passed instead of a null array, so the
  // slot is cleared. Any stage other than VS goes to the pixel stage.
  const gpu::Ref<gpu::Buffer>* stored = buffer.getBuffer();
  const gpu::Ref<gpu::Buffer> none;
  if (stage == ShaderStage::VS)
    context_->vsSetConstantBuffers(slot, 1, stored ? stored : &none);
  else
    context_->psSetConstantBuffers(slot, 1, stored ? stored : &none);
}

} // namespace tlv
