#version 450
// Forward untextured: the interpolated colour, fogged.
//! stage pixel
//! cbuffer 0 16
//! outputs 1
layout(location = 0) in vec3 vWorldPosition;
layout(location = 1) in vec4 vColor;
layout(location = 0) out vec4 outColor;

//! include common/forward_mesh.glsl

void main() { outColor = vec4(fogged(vColor.rgb, vWorldPosition), vColor.a); }
