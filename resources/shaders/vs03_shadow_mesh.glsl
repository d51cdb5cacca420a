#version 450
// Meshes into the shadow map: the position through the instance and the light's matrix, passed on.
//! stage vertex
//! input POSITION 0 0 6
//! input NORMAL 0 1 6
//! input TEXCOORD 0 2 16
//! input MATRIX 0 3 2
//! input MATRIX 1 4 2
//! input MATRIX 2 5 2
//! input MATRIX 3 6 2
//! input COLOR 0 7 2
//! cbuffer 0 0
//! outputs 0
//! include common/mesh_inputs.glsl

out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) out vec4 vPosition;

void main() {
  const mat4 world = mat4(MATRIX0, MATRIX1, MATRIX2, MATRIX3);
  gl_Position = g_viewProjectionMatrix * (world * vec4(POSITION, 1.0));
  vPosition = gl_Position;
}
