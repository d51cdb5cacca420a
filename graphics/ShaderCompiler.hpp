#pragma once
// The run-time compiler of HLSL source files into shader containers (the GPU layer's HLSL compiler
// over the engine's readers). Its errors and warnings go to standard error, the debugger output.
#include <memory>
#include <string>

#include "core/String.hpp"
#include "graphics/Shader.hpp"
#include "io/ByteArray.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

namespace gpu {
class HlslCompiler;
}

class ShaderCompiler {
public:
  // Brings the compiler up; loaded() and canCompile() tell the outcome.
  ShaderCompiler();
  ~ShaderCompiler();
  ShaderCompiler(const ShaderCompiler&) = delete;
  ShaderCompiler& operator=(const ShaderCompiler&) = delete;

  // Whether the compiler is there at all, and whether it could start.
  bool loaded() const noexcept;
  bool canCompile() const noexcept;

  // Compiles an HLSL source file (includes relative to it) for "vs_4_0" or "ps_4_0" into a shader
  // container. Of the flags, D3DCOMPILE_WARNINGS_ARE_ERRORS (0x40000) changes the outcome. False on
  // failure, with the bytecode unchanged.
  bool compileFile(const FilePath& path, ByteArray& bytecode, ShaderStage stage, const std::string& entryPoint,
                   uint32 flags) const;

  // Test seam: while set, compilers made afterwards count as missing.
  static void ForceMissing(bool missing);

private:
  std::unique_ptr<gpu::HlslCompiler> compiler_;
};

} // namespace tlv
