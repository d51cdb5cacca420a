#version 450
// The shadow map: depth only.
//! stage pixel
//! outputs 0
layout(location = 0) in vec4 vPosition;

void main() {}
