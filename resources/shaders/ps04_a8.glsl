#version 450
// 2D glyphs from an A8 texture: the vertex colour with the texel's alpha.
//! stage pixel
//! texture 0 0 2d 16
//! outputs 1
layout(binding = 16) uniform sampler2D texture0;
layout(location = 0) in vec2 vTexcoord;
layout(location = 1) in vec4 vColor;
layout(location = 0) out vec4 outColor;

void main() { outColor = vec4(vColor.rgb, texture(texture0, vTexcoord).a * vColor.a); }
