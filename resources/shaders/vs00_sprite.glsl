#version 450
// 2D sprite and shape vertices: the pixel position through the renderer's transform rows. The
// inputs sit at the locations every vertex program reads their semantics at.
//! stage vertex
//! input POSITION 0 0 16
//! input TEXCOORD 0 2 16
//! input COLOR 0 7 2
//! cbuffer 0 0
//! outputs 0
layout(location = 0) in vec2 POSITION;
layout(location = 2) in vec2 TEXCOORD;
layout(location = 7) in vec4 COLOR;

// Row 0: x factor (xy) and translation (zw); row 1: y factor (xy), depth (z) and w (w).
layout(std140, binding = 0) uniform vscbSprite { vec4 g_transform[2]; };

out gl_PerVertex { vec4 gl_Position; };
layout(location = 0) out vec2 vTexcoord;
layout(location = 1) out vec4 vColor;

void main() {
  const vec4 t0 = g_transform[0];
  const vec4 t1 = g_transform[1];
  gl_Position = vec4(POSITION.x * t0.xy + POSITION.y * t1.xy + t0.zw, t1.zw);
  vTexcoord = TEXCOORD;
  vColor = COLOR;
}
