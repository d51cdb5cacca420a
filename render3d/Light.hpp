#pragma once
// The scene settings the 3D renderers record: tlv::Light, tlv::Fog, and tlv::Particle, the
// element of a particle draw.
#include "core/Color.hpp"
#include "core/Float4.hpp"
#include "core/Vec3.hpp"

namespace tlv {

struct Light {
  ColorF diffuse{0, 0, 0, 0};
  Vec3 attenuation;
  Vec3 direction;
  Vec3 position;
  int32 type = 0; // 0 off, 1 directional, any other point

  bool operator==(const Light&) const noexcept = default;
};

struct Fog {
  ColorF color{0, 0, 0, 1};
  double params[4] = {};
  int32 mode = 0;

  bool operator==(const Fog&) const noexcept = default;
};

struct Particle {
  Float4 position; // w used as is
  Float2 size;     // width, height
  alignas(16) Float4 color;
};

static_assert(sizeof(Particle) == 48);

} // namespace tlv
