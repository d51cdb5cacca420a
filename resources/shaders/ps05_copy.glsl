#version 450
// Copy: the texel's colour, opaque.
//! stage pixel
//! texture 0 0 2d 16
//! outputs 1
layout(binding = 16) uniform sampler2D texture0;
layout(location = 0) in vec2 vTexcoord;
layout(location = 0) out vec4 outColor;

void main() { outColor = vec4(texture(texture0, vTexcoord).rgb, 1.0); }
