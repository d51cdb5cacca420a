#version 450
// 2D shapes into depth or stencil only: no output.
//! stage pixel
//! outputs 0
void main() {}
