#version 450
// One triangle over the whole target from the vertex id (3 vertices, no vertex buffer);
// texcoord 0..1 over the target, v downwards.
//! stage vertex
//! outputs 0
out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) out vec2 vTexcoord;
layout(location = 1) out vec4 vColor;

void main() {
  const float x = float(gl_VertexID >> 1);
  const float y = float(gl_VertexID & 1);
  gl_Position = vec4(4.0 * x - 1.0, 4.0 * y - 1.0, 0.0, 1.0);
  vTexcoord = vec2(2.0 * x, 1.0 - 2.0 * y);
  vColor = vec4(1.0);
}
