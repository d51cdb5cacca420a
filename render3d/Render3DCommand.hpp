#pragma once
// tlv::Render3DCommand: one recorded command of a 3D renderer's list: four payload words and the
// command type; each list defines its own type numbers.
#include "core/Float4.hpp"
#include "core/Types.hpp"

namespace tlv {

struct Render3DCommand {
  uint32 p0 = 0;
  uint32 p1 = 0;
  uint32 p2 = 0;
  uint32 p3 = 0;
  uint32 type = 0;

  constexpr bool operator==(const Render3DCommand&) const noexcept = default;
};

static_assert(sizeof(Render3DCommand) == 20);

// One 16-byte vector of a list's constant data.
struct alignas(16) ConstantVector {
  Float4 value;
};

// The batch commands every 3D list shares: the start of an instance batch and of a line batch.
namespace Render3DBatch {
constexpr uint32 Instances = 1;
constexpr uint32 Lines = 2;
} // namespace Render3DBatch

} // namespace tlv
