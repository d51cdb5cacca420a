#version 450
// Forward lines: the interpolated colour, no fog.
//! stage pixel
//! outputs 1
layout(location = 0) in vec4 vColor;
layout(location = 0) out vec4 outColor;

void main() { outColor = vColor; }
