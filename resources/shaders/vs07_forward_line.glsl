#version 450
// Lines: the position through the view-projection, the colour raised to 2.2.
//! stage vertex
//! input POSITION 0 0 6
//! input COLOR 0 7 28
//! cbuffer 0 0
//! outputs 0
layout(location = 0) in vec3 POSITION;
layout(location = 7) in vec4 COLOR;

//! include common/forward_vs.glsl
//! include common/gamma.glsl

out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) out vec4 vColor;

void main() {
  gl_Position = g_viewProjectionMatrix * vec4(POSITION, 1.0);
  vColor = vec4(toLinear(COLOR.rgb), COLOR.a);
}
