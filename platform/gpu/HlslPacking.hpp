#pragma once
// Constant buffers of compiled HLSL laid out as HLSL packs them, where glslang's SPIR-V places some
// members as a GLSL block would; such a buffer is then read in GLSL as an array of registers.
#include <spirv_cross/spirv_cross_c.h>

#include <map>
#include <string>
#include <vector>

#include "core/Types.hpp"

namespace glslang {
class TIntermediate;
}

namespace tlv::gpu {

// The packoffset placements of each constant buffer's members, by buffer name: a byte offset, or
// -1 for a member placed by the packing rules.
using ExplicitOffsets = std::map<std::string, std::vector<int>>;
ExplicitOffsets CollectExplicitOffsets(const glslang::TIntermediate& intermediate);

// HLSL's rules: 16-byte registers; a scalar or vector at the next multiple of 4 bytes unless it
// would cross into the next register, then at that register; arrays, matrices and structures
// start a register, each array element and each matrix row or column takes one, and the next
// member may use the rest of the last.
class HlslPacking {
public:
  HlslPacking(spvc_compiler compiler, const ExplicitOffsets& explicitOffsets)
      : compiler_(compiler), explicit_(explicitOffsets) {}

  enum class Outcome { Unchanged, Registers, Refused };
  // Writes HLSL's offsets and strides into the decorations of the buffer variable's block.
  // Unchanged: a GLSL block reads them as they are. Registers: a std140 block cannot, and the
  // block is flattened into an array of registers named RegisterArrayName(binding) (to be
  // declared with DeclareRegisters). Refused: HLSL's layout cannot be read in GLSL; the error
  // says why.
  Outcome pack(spvc_variable_id variable, spvc_type_id block, uint32 binding, std::string& error);

private:
  struct Laid {
    uint32 size = 0;     // as HLSL packs it
    uint32 size140 = 0;  // as a std140 block holds it
    bool std140 = true;  // HLSL's offsets are std140's
    bool moved = false;  // an offset or stride was not HLSL's
    uint32 kinds = 0;    // bits of the scalar kinds inside
    std::string refused; // why HLSL's layout cannot be expressed; empty when it can
  };
  struct Member {
    uint32 size = 0, size140 = 0, align140 = 4;
    bool startsRegister = false;
  };
  Laid layStruct(spvc_type_id id, const std::vector<int>* explicitOffsets);
  // What a member's type is inside (a structure's layout) and how it is placed.
  Laid layMember(spvc_type_id owner, unsigned index, Member& m);

  spvc_compiler compiler_;
  const ExplicitOffsets& explicit_;
  std::map<spvc_type_id, Laid> structs_;
};

// The name a flattened buffer at a binding gets.
std::string RegisterArrayName(uint32 binding);
// Turns the plain uniform array that SPIR-V Cross declares for a flattened buffer into a std140
// uniform block at the binding holding that array; false when the declaration is not there.
bool DeclareRegisters(std::string& glsl, uint32 binding);

} // namespace tlv::gpu
