#include "graphics/ShaderCompiler.hpp"

#include <atomic>

namespace tlv {

namespace {
std::atomic<bool> forcedMissing{false};
} // namespace

struct ShaderCompiler::Library {};

ShaderCompiler::ShaderCompiler() {}

ShaderCompiler::~ShaderCompiler() = default;

bool ShaderCompiler::loaded() const noexcept { return library_ != nullptr && !forcedMissing; }

bool ShaderCompiler::canCompile() const noexcept { return loaded(); }

bool ShaderCompiler::compileFile(const FilePath&, ByteArray&, ShaderStage, const std::string&, uint32) const {
  return false;
}

void ShaderCompiler::ForceMissing(bool missing) { forcedMissing = missing; }

} // namespace tlv
