/*
 * Makes constant buffers readable in GLSL at the byte offsets HLSL gives them. It walks each
 * block's members with two cursors, one following HLSL's register packing and one std140, and
 * writes the HLSL offsets and strides into the SPIR-V. Where both layouts agree the block stays a
 * block; where they differ, a buffer of one component type is flattened into an array of 16-byte
 * registers. Offsets set by hand are gathered earlier from glslang's tree and override the
 * computed ones. After the GLSL is written, DeclareRegisters must be run for each flattened buffer
 * to give it back its binding.
 */
#include "platform/gpu/HlslPacking.hpp"

#include <glslang/MachineIndependent/localintermediate.h>

#include <algorithm>

namespace tlv::gpu {

namespace {

constexpr uint32 kRegister = 16;

// Integer arithmetic: 20 rounded up to 16 gives 32, and 16 stays 16. The step must not be 0.
constexpr uint32 roundUp(uint32 n, uint32 to) { return (n + to - 1) / to * to; }

// One bit per component type, so that the kinds of nested members can be merged with "or"; a float
// and an int member give 3, which equals no single kind.
enum Kind : uint32 { Float = 1, Int = 2, Uint = 4 };

std::string nameOf(spvc_compiler compiler, spvc_type_id owner, unsigned index) {
  const char* name = spvc_compiler_get_member_name(compiler, owner, index);
  return name && *name ? name : "member " + std::to_string(index);
}

} // namespace

// Maps a block's type name to one offset per member, for blocks where at least one was set by
// hand. pack looks the block up by the same name.
ExplicitOffsets CollectExplicitOffsets(const glslang::TIntermediate& intermediate) {
  ExplicitOffsets out;
  glslang::TIntermAggregate* root = intermediate.getTreeRoot() ? intermediate.getTreeRoot()->getAsAggregate() : nullptr;
  if (!root) return out;
  for (auto* node : root->getSequence()) {
    glslang::TIntermAggregate* objects = node->getAsAggregate();
    if (!objects || objects->getOp() != glslang::EOpLinkerObjects) continue;
    for (auto* object : objects->getSequence()) {
      const glslang::TIntermSymbol* symbol = object->getAsSymbolNode();
      if (!symbol) continue;
      const glslang::TType& type = symbol->getType();
      if (type.getBasicType() != glslang::EbtBlock || type.getQualifier().storage != glslang::EvqUniform) continue;
      std::vector<int> offsets;
      bool any = false;
      for (const glslang::TTypeLoc& member : *type.getStruct()) {
        const glslang::TQualifier& q = member.type->getQualifier();
        // -1 holds the place of a member without an offset, so that positions keep matching member
        // indices.
        offsets.push_back(q.hasOffset() ? q.layoutOffset : -1);
        any |= q.hasOffset();
      }
      if (any) out[type.getTypeName().c_str()] = std::move(offsets);
    }
  }
  return out;
}

// Lays out one buffer and decides how the GLSL reads it. Unchanged means that it stays a block,
// though its offsets may have been corrected. The error is set only for Refused.
HlslPacking::Outcome HlslPacking::pack(spvc_variable_id variable, spvc_type_id block, uint32 binding,
                                       std::string& error) {
  const char* raw = spvc_compiler_get_name(compiler_, block);
  const std::string name = raw ? raw : "";
  const auto found = explicit_.find(name);
  const Laid laid = layStruct(block, found == explicit_.end() ? nullptr : &found->second);
  const std::string buffer = "constant buffer '" + name + "'";
  if (!laid.refused.empty()) {
    error = buffer + ": " + laid.refused;
    return Outcome::Refused;
  }
  if (laid.std140) return Outcome::Unchanged;
  // A std140 block cannot hold HLSL's layout; an array of registers of one kind can. Of mixed
  // kinds, a layout glslang gave already is left to the block's explicit offsets.
  if (laid.kinds != Float && laid.kinds != Int && laid.kinds != Uint) {
    if (!laid.moved) return Outcome::Unchanged;
    error = buffer + " is packed by HLSL where a GLSL block cannot read it, and it mixes float and integer "
                     "members, which one array of registers cannot hold";
    return Outcome::Refused;
  }
  // The name must be set before the GLSL is written, because DeclareRegisters finds the array by
  // it.
  spvc_compiler_set_name(compiler_, block, RegisterArrayName(binding).c_str());
  if (spvc_compiler_flatten_buffer_block(compiler_, variable) != SPVC_SUCCESS) {
    error = buffer + " cannot be read as an array of registers";
    return Outcome::Refused;
  }
  return Outcome::Registers;
}

// Places the members in order and returns the sizes under both layouts. Results are cached by type
// only without explicit offsets, since those belong to a single block.
HlslPacking::Laid HlslPacking::layStruct(spvc_type_id id, const std::vector<int>* explicitOffsets) {
  if (!explicitOffsets)
    if (const auto it = structs_.find(id); it != structs_.end()) return it->second;
  Laid laid;
  const spvc_type type = spvc_compiler_get_type_handle(compiler_, id);
  uint32 cursor = 0, cursor140 = 0;
  for (unsigned i = 0; i < spvc_type_get_num_member_types(type); ++i) {
    Member m;
    const Laid inner = layMember(id, i, m);
    if (!inner.refused.empty()) {
      laid.refused = inner.refused;
      break;
    }
    // HLSL packs tightly but lets no vector cross a register: after a float3 a float goes to 12,
    // while a float2 would cover 12 to 19 and moves to 16. The size test keeps an empty member
    // from wrapping below zero.
    uint32 offset = roundUp(cursor, m.startsRegister ? kRegister : 4);
    if (!m.startsRegister && m.size > 0 && offset / kRegister != (offset + m.size - 1) / kRegister)
      offset = roundUp(cursor, kRegister);
    if (explicitOffsets && i < explicitOffsets->size() && (*explicitOffsets)[i] >= 0)
      offset = static_cast<uint32>((*explicitOffsets)[i]);
    if (spvc_compiler_get_member_decoration(compiler_, id, i, SpvDecorationOffset) != offset) {
      spvc_compiler_set_member_decoration(compiler_, id, i, SpvDecorationOffset, offset);
      laid.moved = true;
    }
    // The std140 cursor runs on its own, so one difference marks the struct. After float a[2] a
    // float sits at 20 in HLSL but at 32 in std140.
    const uint32 offset140 = roundUp(cursor140, m.align140);
    laid.std140 &= inner.std140 && offset == offset140;
    laid.moved |= inner.moved;
    laid.kinds |= inner.kinds;
    cursor = offset + m.size;
    cursor140 = offset140 + m.size140;
    // Offsets set by hand can run backwards, so the size is the furthest end reached, not the last
    // one.
    laid.size = std::max(laid.size, cursor);
  }
  // std140 pads a struct to whole registers. The HLSL size stays unpadded, so a following float
  // can use the rest of the last register.
  laid.size140 = roundUp(cursor140, kRegister);
  if (!explicitOffsets) structs_[id] = laid;
  return laid;
}

// Measures one member for layStruct: m receives its sizes and alignment, the result its kinds and
// whether anything moved or was refused.
HlslPacking::Laid HlslPacking::layMember(spvc_type_id owner, unsigned index, Member& m) {
  Laid laid;
  const spvc_type_id typeId = spvc_type_get_member_type(spvc_compiler_get_type_handle(compiler_, owner), index);
  const spvc_type type = spvc_compiler_get_type_handle(compiler_, typeId);
  const spvc_basetype base = spvc_type_get_basetype(type);
  std::string member = nameOf(compiler_, owner, index);
  member.insert(member.begin(), '\'');
  member.push_back('\'');
  // One element, without the array dimensions.
  uint32 element = 0, element140 = 0;
  if (base == SPVC_BASETYPE_STRUCT) {
    laid = layStruct(spvc_type_get_base_type_id(type), nullptr);
    if (!laid.refused.empty()) return laid;
    element = laid.size;
    element140 = laid.size140;
    m.startsRegister = true;
    m.align140 = kRegister;
  } else {
    if (spvc_type_get_bit_width(type) != 32 ||
        (base != SPVC_BASETYPE_FP32 && base != SPVC_BASETYPE_INT32 && base != SPVC_BASETYPE_UINT32)) {
      laid.refused = member + " is of a type other than 32-bit float, int, uint or bool";
      return laid;
    }
    laid.kinds = base == SPVC_BASETYPE_FP32 ? Float : base == SPVC_BASETYPE_INT32 ? Int : Uint;
    const uint32 rows = spvc_type_get_vector_size(type), columns = spvc_type_get_columns(type);
    if (columns > 1) {
      // A row-major matrix keeps each row in a register, a column-major one each column.
      const bool rowMajor = spvc_compiler_has_member_decoration(compiler_, owner, index, SpvDecorationRowMajor);
      const uint32 registers = rowMajor ? rows : columns, used = rowMajor ? columns : rows;
      // The last register counts only as far as it is used. With 3 rows and 4 columns, row-major
      // takes 2 × 16 + 16 = 48 bytes and column-major 3 × 16 + 12 = 60, against 64 in std140.
      element = (registers - 1) * kRegister + used * 4;
      element140 = registers * kRegister;
      if (spvc_compiler_get_member_decoration(compiler_, owner, index, SpvDecorationMatrixStride) != kRegister) {
        spvc_compiler_set_member_decoration(compiler_, owner, index, SpvDecorationMatrixStride, kRegister);
        laid.moved = true;
      }
      m.startsRegister = true;
      m.align140 = kRegister;
    } else {
      element = element140 = rows * 4;
      // std140 aligns a three-component vector like a four-component one, although its size stays
      // 12.
      m.align140 = rows == 1 ? 4 : rows == 2 ? 8 : kRegister;
    }
  }
  const unsigned dimensions = spvc_type_get_num_array_dimensions(type);
  if (dimensions == 0) {
    m.size = element;
    m.size140 = element140;
    return laid;
  }
  // count is the number of elements over all dimensions, inner the number in one outermost
  // element. For float a[2][3] they are 6 and 3, so the outer stride is 16 × 3 = 48.
  uint32 count = 1, inner = 1;
  for (unsigned d = 0; d < dimensions; ++d) {
    if (!spvc_type_array_dimension_is_literal(type, d)) {
      laid.refused = member + " is an array whose length is not a literal";
      return laid;
    }
    const uint32 length = spvc_type_get_array_dimension(type, d);
    count *= length;
    if (d + 1 < dimensions) inner *= length; // the last dimension is the outermost
  }
  if (dimensions > 1 && base == SPVC_BASETYPE_STRUCT && !laid.std140) {
    // The strides of the inner dimensions are out of reach here.
    laid.refused = member + " is an array of arrays of a structure that HLSL packs otherwise than a GLSL block";
    return laid;
  }
  // Both put each element in registers of its own; HLSL leaves the last one's rest to what follows.
  const uint32 stride = roundUp(element, kRegister);
  if (spvc_compiler_get_decoration(compiler_, typeId, SpvDecorationArrayStride) != stride * inner) {
    spvc_compiler_set_decoration(compiler_, typeId, SpvDecorationArrayStride, stride * inner);
    laid.moved = true;
  }
  // Three floats take 2 × 16 + 4 = 36 bytes in HLSL and 48 in std140. The test for 0 keeps count -
  // 1 from wrapping.
  m.size = count == 0 ? 0 : (count - 1) * stride + element;
  m.size140 = count * roundUp(element140, kRegister);
  m.startsRegister = true;
  m.align140 = kRegister;
  return laid;
}

// pack and DeclareRegisters both take the name from here, so the two cannot drift apart.
std::string RegisterArrayName(uint32 binding) { return "tlv_registers" + std::to_string(binding); }

// Replaces the bare array declaration with a std140 block at the binding. The block has no
// instance name, so the array keeps its global name and its uses in the shader need no change.
// Returns false when no such declaration is found.
bool DeclareRegisters(std::string& glsl, uint32 binding) {
  const std::string name = RegisterArrayName(binding);
  for (const char* type : {"vec4", "ivec4", "uvec4"}) {
    // The bracket ends the name, so that binding 1 does not match the array of binding 16.
    const std::string plain = std::string("uniform ") + type + " " + name + "[";
    const size_t at = glsl.find(plain);
    // Accepts a declaration only at the start of a line.
    if (at == std::string::npos || (at > 0 && glsl[at - 1] != '\n')) continue;
    const size_t end = glsl.find(";", at);
    if (end == std::string::npos) return false;
    // Skips the eight characters of "uniform " and stops before the semicolon.
    const std::string array = glsl.substr(at + 8, end - at - 8); // "vec4 name[n]"
    glsl.replace(at, end + 1 - at,
                 "layout(binding = " + std::to_string(binding) + ", std140) uniform " + name + "_block\n{\n    " +
                     array + ";\n};");
    return true;
  }
  return false;
}

} // namespace tlv::gpu
