#pragma once
// HLSL source compiled into the shader container: glslang's HLSL front end makes SPIR-V, and
// SPIRV-Cross writes that as GLSL 4.50 bound the way the built-in programs are.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/ShaderContainer.hpp"

namespace tlv::gpu {

// The text of an included file, named by the path the compiler resolved; false when it cannot be read.
using IncludeReader = std::function<bool(const std::string& path, std::string& text)>;

struct HlslSource {
  std::string path; // names the source in messages; "#include" resolves beside the including file
  std::string text;
  ShaderStage stage = ShaderStage::Vertex;
  std::string entryPoint;
  bool warningsAreErrors = false;
  IncludeReader readInclude;
};

struct HlslOutput {
  std::vector<uint8> container; // empty when the source does not compile
  std::string messages;         // the compiler's errors and warnings, a line each
};

// Bindings, as in every built-in program: constant-buffer slot n (register bn) at uniform-block
// binding n in the vertex stage and 16 + n in the pixel stage; texture slot t (register tn) at unit t
// or 16 + t, paired with the sampler slot it is sampled through. Vertex inputs sit at the engine's
// location of their semantic (FixedInputLocation), other semantics from location 8 on; the outputs
// of a vertex program and the inputs of a pixel program take locations in declaration order.
class HlslCompiler {
public:
  // Brings up the compiler's process-wide state, held while the object lives.
  HlslCompiler();
  ~HlslCompiler();
  HlslCompiler(const HlslCompiler&) = delete;
  HlslCompiler& operator=(const HlslCompiler&) = delete;

  // False when the compiler could not start; every compilation then fails.
  bool ready() const noexcept { return ready_; }
  HlslOutput compile(const HlslSource& source) const;

private:
  bool ready_ = false;
};

// The location every vertex program of the engine reads a semantic at: POSITION 0, NORMAL 1,
// TEXCOORD 2, MATRIX 0 to 3 at 3 to 6, COLOR 7 (index 0 unless named); -1 for any other.
int FixedInputLocation(std::string_view semantic, uint32 index);

} // namespace tlv::gpu
