#version 450
// Particles: the instance's world position and its colour raised to 2.2, unlit.
//! stage vertex
//! input POSITION 0 0 6
//! input TEXCOORD 0 2 16
//! input MATRIX 0 3 2
//! input MATRIX 1 4 2
//! input MATRIX 2 5 2
//! input MATRIX 3 6 2
//! input COLOR 0 7 2
//! cbuffer 0 0
//! outputs 0
layout(location = 0) in vec3 POSITION;
layout(location = 2) in vec2 TEXCOORD;
layout(location = 3) in vec4 MATRIX0;
layout(location = 4) in vec4 MATRIX1;
layout(location = 5) in vec4 MATRIX2;
layout(location = 6) in vec4 MATRIX3;
layout(location = 7) in vec4 COLOR;

//! include common/forward_vs.glsl
//! include common/gamma.glsl

out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) out vec3 vWorldPosition;
layout(location = 1) out vec4 vColor;
layout(location = 2) out vec2 vTexcoord;

void main() {
  const vec4 w = mat4(MATRIX0, MATRIX1, MATRIX2, MATRIX3) * vec4(POSITION, 1.0);
  gl_Position = g_viewProjectionMatrix * w;
  vWorldPosition = w.xyz;
  vColor = vec4(toLinear(COLOR.rgb), COLOR.a);
  vTexcoord = TEXCOORD;
}
