#version 450
// Copy to gamma-encoded RGB: each channel raised to the power 1 / 2.2; alpha is not written.
//! stage pixel
//! texture 0 0 2d 16
//! outputs 1
layout(binding = 16) uniform sampler2D texture0;
layout(location = 0) in vec2 vTexcoord;
layout(location = 0) out vec3 outColor;

vec3 toGamma(vec3 c) {
  const vec3 a = abs(c);
  const vec3 p = exp2(0.454545 * log2(max(a, vec3(1.0e-30))));
  return mix(vec3(0.0), p, greaterThan(a, vec3(0.0)));
}

void main() { outColor = toGamma(texture(texture0, vTexcoord).rgb); }
