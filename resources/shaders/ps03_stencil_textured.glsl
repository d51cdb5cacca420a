#version 450
// 2D textured into depth or stencil only: texels with alpha below 0.5 are discarded.
//! stage pixel
//! texture 0 0 2d 16
//! outputs 0
layout(binding = 16) uniform sampler2D texture0;
layout(location = 0) in vec2 vTexcoord;

void main() {
  if (texture(texture0, vTexcoord).a < 0.5) discard;
}
