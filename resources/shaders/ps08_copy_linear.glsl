#version 450
// Copy to linear: the texel's colour with each channel raised to the power 2.2, opaque.
//! stage pixel
//! texture 0 0 2d 16
//! outputs 1
layout(binding = 16) uniform sampler2D texture0;
layout(location = 0) in vec2 vTexcoord;
layout(location = 0) out vec4 outColor;

//! include common/gamma.glsl

void main() { outColor = vec4(toLinear(texture(texture0, vTexcoord).rgb), 1.0); }
