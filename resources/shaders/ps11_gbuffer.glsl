#version 450
// G-buffer, untextured: the instance colour, the distance and the normal.
//! stage pixel
//! cbuffer 0 16
//! outputs 3
//! include common/gbuffer_ps.glsl

void main() { writeGBuffer(vColor); }
