#version 450
// 2D shapes: the vertex colour.
//! stage pixel
//! outputs 1
layout(location = 1) in vec4 vColor;
layout(location = 0) out vec4 outColor;

void main() { outColor = vColor; }
