/*
 * Compiles HLSL text, read through the engine's readers, into a shader container. The constructor
 * makes the GPU layer's compiler unless it is forced missing, and compileFile() needs it to be
 * ready. Includes come back through a callback that uses the same text reader.
 */
#include "graphics/ShaderCompiler.hpp"

#include <atomic>
#include <cstdio>

#include "core/TextConversion.hpp"
#include "io/BinaryReader.hpp"
#include "platform/gpu/HlslCompiler.hpp"

namespace tlv {

namespace {

// Read by the constructor alone, so a change does not touch compilers that already exist.
std::atomic<bool> forcedMissing{false};

constexpr uint32 kWarningsAreErrors = 0x40000;

// The text of a file or an embedded resource; false when it cannot be read.
bool readText(const FilePath& path, std::string& text) {
  BinaryReader reader(path);
  if (!reader.isOpened()) return false;
  const ByteArray bytes = reader.readAll();
  text.assign(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.size()));
  return true;
}

} // namespace

ShaderCompiler::ShaderCompiler() {
  if (!forcedMissing) compiler_ = std::make_unique<gpu::HlslCompiler>();
}

// Defined here because the header only forward-declares the type that the unique_ptr must delete.
ShaderCompiler::~ShaderCompiler() = default;

bool ShaderCompiler::loaded() const noexcept { return compiler_ != nullptr; }

bool ShaderCompiler::canCompile() const noexcept { return compiler_ && compiler_->ready(); }

bool ShaderCompiler::compileFile(const FilePath& path, ByteArray& bytecode, ShaderStage stage,
                                 const std::string& entryPoint, uint32 flags) const {
  if (!canCompile()) return false;
  gpu::HlslSource source;
  source.path = ToUTF8(path);
  if (!readText(path, source.text)) return false;
  source.stage = stage == ShaderStage::VS ? gpu::ShaderStage::Vertex : gpu::ShaderStage::Pixel;
  source.entryPoint = entryPoint;
  source.warningsAreErrors = (flags & kWarningsAreErrors) != 0;
  // A missing include is the compiler's error, not a reader's.
  source.readInclude = [](const std::string& file, std::string& text) {
    const FilePath include = FromUTF8(file);
    // These checks turn a missing file or a directory into a plain false before a reader is
    // opened.
    return FileSystem::Exists(include) && !FileSystem::IsDirectory(include) && readText(include, text);
  };
  const gpu::HlslOutput out = compiler_->compile(source);
  // Messages alone do not mean failure: warnings can be printed while a container is still
  // produced.
  if (!out.messages.empty()) std::fputs(out.messages.c_str(), stderr);
  if (out.container.empty()) return false;
  // The caller's bytecode is assigned only at this point, so each earlier return leaves it as it
  // was.
  bytecode = ByteArray(out.container.data(), out.container.size());
  return true;
}

void ShaderCompiler::ForceMissing(bool missing) { forcedMissing = missing; }

} // namespace tlv
