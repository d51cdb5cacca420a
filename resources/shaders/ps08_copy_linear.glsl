#version 450
// Copy to linear: the texel's colour with each channel raised to the power 2.2, opaque.
//! stage pixel
//! texture 0 0 2d 16
//! outputs 1
layout(binding = 16) uniform sampler2D texture0;
layout(location = 0) in vec2 vTexcoord;
layout(location = 0) out vec4 outColor;

// |c| to the power 2.2 as exp2(2.2 log2 |c|); 0 stays 0 (log2 of 0 is not finite).
vec3 toLinear(vec3 c) {
  const vec3 a = abs(c);
  const vec3 p = exp2(2.2 * log2(max(a, vec3(1.0e-30))));
  return mix(vec3(0.0), p, greaterThan(a, vec3(0.0)));
}

void main() { outColor = vec4(toLinear(texture(texture0, vTexcoord).rgb), 1.0); }
