#version 450
// G-buffer, textured: texels of alpha below 0.5 leave no trace; the texel times the colour.
//! stage pixel
//! cbuffer 0 16
//! texture 0 0 2d 16
//! outputs 3
layout(binding = 16) uniform sampler2D texture0;
layout(location = 3) in vec2 vTexcoord;
//! include common/gbuffer_ps.glsl

void main() {
  const vec4 t = texture(texture0, vTexcoord);
  if (t.a < 0.5) discard;
  writeGBuffer(t * vColor);
}
