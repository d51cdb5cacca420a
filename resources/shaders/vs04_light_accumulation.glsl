#version 450
// The lighting triangle: the corners of the full-screen triangle and, per corner, the
// world-space view ray at view depth 1.
//! stage vertex
//! cbuffer 0 0
//! outputs 0
layout(std140, binding = 0) uniform vscbLightAccumulation {
  mat4 g_viewMatrix;
  float g_tanHalfFOV;
  float g_viewAspect;
};
out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) out vec2 vTexcoord;
layout(location = 1) out vec3 vViewRay;

void main() {
  const float a = float(gl_VertexID >> 1);
  const float b = float(gl_VertexID & 1);
  const vec2 corner = vec2(4.0 * a - 1.0, 4.0 * b - 1.0);
  gl_Position = vec4(corner, 0.0, 1.0);
  vTexcoord = vec2(2.0 * a, 1.0 - 2.0 * b);
  // Column i of the GLSL matrix is row i of the CPU's.
  const vec4 v = vec4(corner.x * g_tanHalfFOV * g_viewAspect, corner.y * g_tanHalfFOV, 1.0, 1.0);
  vViewRay = vec3(dot(g_viewMatrix[0], v), dot(g_viewMatrix[1], v), dot(g_viewMatrix[2], v));
}
