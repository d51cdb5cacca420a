#pragma once
// The optional run-time compiler of shader source files: the system's shader compiler library
// and its cross-compiler to GLSL, opened by soname. Without them only compiled containers load.
#include <memory>

#include "core/String.hpp"
#include "graphics/Shader.hpp"
#include "io/ByteArray.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

class ShaderCompiler {
public:
  // Opens the libraries; loaded() tells the outcome.
  ShaderCompiler();
  ~ShaderCompiler();
  ShaderCompiler(const ShaderCompiler&) = delete;
  ShaderCompiler& operator=(const ShaderCompiler&) = delete;

  // Whether the library could be opened at all, and whether its compile entry was found.
  bool loaded() const noexcept;
  bool canCompile() const noexcept;

  // Compiles an HLSL source file (includes relative to it) into a shader container. The
  // compiler's messages go to standard error. False on failure.
  bool compileFile(const FilePath& path, ByteArray& bytecode, ShaderStage stage, const std::string& entryPoint,
                   uint32 flags) const;

  // Test seam: while set, the libraries count as missing.
  static void ForceMissing(bool missing);

private:
  struct Library;
  std::unique_ptr<Library> library_;
};

} // namespace tlv
